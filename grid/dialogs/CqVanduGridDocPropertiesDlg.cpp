// The grid properties dialog: the property list's values into the members on opening, the
// members back into the list on OK (a value is written when the list had its code or it is not
// the default), and the samples that show font, colours and grid lines.
#include "grid/dialogs/CqVanduGridDocPropertiesDlg.h"

#include "app/CqVanduAgentPickDlg.h"
#include "app/CqVanduApp.h"
#include "core/services/CqVanduAgent.h"
#include "core/values/value_codes.h"
#include "grid/grid_lists.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

long BgrOf(const QColor& c) {
    return static_cast<long>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QString Css(long bgr) {
    return gridlists::ColorOf(bgr).name();
}

CqVanduAgent* FindLoadedAgent(const std::string& name) {
    CqVanduApp* app = theApp();
    return app && !name.empty() ? app->FindAgent(name, true) : nullptr;
}

QSpinBox* Spin(QWidget* parent, const char* name, int max) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, max);
    return spin;
}

QCheckBox* Check(QWidget* parent, const QString& text, const char* name) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A field's label: its mnemonic moves to the field (without a buddy the ampersand is painted).
QLabel* LabelFor(const QString& text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

} // namespace

CqVanduGridDocPropertiesDlg::CqVanduGridDocPropertiesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridProperties"));
    setWindowTitle(tr("Grid Properties"));

    auto* size = new QGroupBox(tr("Size"), this);
    m_pColumns = Spin(size, "columns1272", 0x7FFF);
    m_pRows = Spin(size, "rows1267", 0x7FFFFFFF);
    m_pWidth = Spin(size, "width1275", 0x800);
    auto* sizeForm = new QGridLayout(size);
    sizeForm->addWidget(LabelFor(tr("&Columns:"), m_pColumns), 0, 0);
    sizeForm->addWidget(m_pColumns, 0, 1);
    sizeForm->addWidget(LabelFor(tr("&Rows:"), m_pRows), 1, 0);
    sizeForm->addWidget(m_pRows, 1, 1);
    sizeForm->addWidget(LabelFor(tr("Default &Width:"), m_pWidth), 2, 0);
    sizeForm->addWidget(m_pWidth, 2, 1);

    auto* text = new QGroupBox(tr("Text"), this);
    m_pDisplayText = Check(text, tr("Always Show Text Values"), "displayText1113");
    m_pFontFace = new QLineEdit(text);
    m_pFontFace->setObjectName(QStringLiteral("font1268"));
    m_pFontFace->setReadOnly(true);
    auto* fontButton = new QPushButton(QStringLiteral("..."), text);
    fontButton->setObjectName(QStringLiteral("font1271"));
    m_pSample = new QLabel(tr("Sample"), text);
    m_pSample->setObjectName(QStringLiteral("sample1558"));
    m_pSample->setAutoFillBackground(true);
    m_pSample->setMinimumWidth(120);
    auto* textButton = new QPushButton(tr("T&ext..."), text);
    auto* backButton = new QPushButton(tr("&Back..."), text);
    auto* textForm = new QGridLayout(text);
    textForm->addWidget(LabelFor(tr("&Data:"), m_pDisplayText), 0, 0);
    textForm->addWidget(m_pDisplayText, 0, 1, 1, 3);
    textForm->addWidget(LabelFor(tr("&Font:"), m_pFontFace), 1, 0);
    textForm->addWidget(m_pFontFace, 1, 1, 1, 2);
    textForm->addWidget(fontButton, 1, 3);
    textForm->addWidget(new QLabel(tr("Color:"), text), 2, 0);
    textForm->addWidget(m_pSample, 2, 1);
    textForm->addWidget(textButton, 2, 2);
    textForm->addWidget(backButton, 2, 3);

    auto* grid = new QGroupBox(tr("Grid"), this);
    m_pWatermark = Check(grid, tr("Water&mark"), "watermark1072");
    m_pFocus = Check(grid, tr("Foc&us rect"), "focus1075");
    m_pHorizontal = Check(grid, tr("Hori&zontal"), "horizontal1073");
    m_pVertical = Check(grid, tr("&Vertical"), "vertical1074");
    m_pBorderLabel = new QLabel(tr("B&order Color:"), grid);
    m_pBorderSample = new QLabel(grid);
    m_pBorderSample->setObjectName(QStringLiteral("borderSample1059"));
    m_pBorderSample->setAutoFillBackground(true);
    m_pBorderSample->setMinimumWidth(100);
    m_pBorderButton = new QPushButton(QStringLiteral("..."), grid);
    m_pBorderButton->setObjectName(QStringLiteral("border1039"));
    m_pBorderLabel->setBuddy(m_pBorderButton);
    auto* gridForm = new QGridLayout(grid);
    gridForm->addWidget(m_pWatermark, 0, 0);
    gridForm->addWidget(m_pFocus, 0, 1);
    gridForm->addWidget(m_pHorizontal, 1, 0);
    gridForm->addWidget(m_pVertical, 1, 1);
    gridForm->addWidget(m_pBorderLabel, 2, 0);
    gridForm->addWidget(m_pBorderSample, 2, 1);
    gridForm->addWidget(m_pBorderButton, 2, 2);

    auto* agentButton = new QPushButton(tr("&Agent..."), this);
    agentButton->setObjectName(QStringLiteral("agent1549"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(agentButton);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(size);
    layout->addWidget(text);
    layout->addWidget(grid);
    layout->addLayout(bottom);

    connect(fontButton, &QPushButton::clicked, this, &CqVanduGridDocPropertiesDlg::OnFont);
    connect(textButton, &QPushButton::clicked, this, [this] { OnColour(&m_crText); });
    connect(backButton, &QPushButton::clicked, this, [this] { OnColour(&m_crBackground); });
    connect(m_pBorderButton, &QPushButton::clicked, this, [this] { OnColour(&m_crBorder); });
    for (QCheckBox* box : {m_pHorizontal, m_pVertical})
        connect(box, &QCheckBox::toggled, this, [this] {
            ReadControls();
            RefreshControls();
        });
    connect(agentButton, &QPushButton::clicked, this, &CqVanduGridDocPropertiesDlg::OnAgent);
    connect(buttons, &QDialogButtonBox::accepted, this, &CqVanduGridDocPropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CqVanduGridDocPropertiesDlg::reject);
}

CqVanduGridDocPropertiesDlg::~CqVanduGridDocPropertiesDlg() = default;

const char* CqVanduGridDocPropertiesDlg::BorderSample(bool horizontal, bool vertical) {
    if (horizontal && vertical) return "|__|__|__|";
    if (vertical) return "__________";
    if (horizontal) return "|  |  |  |";
    return "";
}

void CqVanduGridDocPropertiesDlg::showEvent(QShowEvent* event) {
    LoadMembers();
    m_sOpeningAgent = m_sAgent;
    RefreshControls();
    QDialog::showEvent(event);
}

void CqVanduGridDocPropertiesDlg::LoadMembers() {
    const resbuf* p = m_rbProperties.getrb();
    const QPalette palette = QApplication::palette();
    m_nColumns = static_cast<int>(gridlists::CodeInt(p, gridcode::NumCols, 26));
    m_nRows = static_cast<int>(gridlists::CodeInt(p, gridcode::NumRows, 100));
    m_sFontFace = rbfindcode(p, gridcode::Font) ? gridlists::CodeText(p, gridcode::Font) : "Arial";
    m_nFontHeight = static_cast<int>(gridlists::CodeInt(p, gridcode::FontHeight, 16));
    m_nFontWeight = static_cast<int>(gridlists::CodeInt(p, gridcode::FontWeight, 500));
    m_bItalic = gridlists::CodeInt(p, gridcode::FontItalic, 0) != 0;
    m_crBackground =
        gridlists::CodeInt(p, gridcode::Background, BgrOf(palette.color(QPalette::Base)));
    m_crText = gridlists::CodeInt(p, gridcode::TextColor, BgrOf(palette.color(QPalette::Text)));
    m_nWidth = static_cast<int>(gridlists::CodeInt(p, gridcode::Width, 75));
    m_bWatermark = gridlists::CodeInt(p, gridcode::Watermark, 1) != 0;
    m_bFocus = gridlists::CodeInt(p, gridcode::Focus, 1) != 0;
    const long style = gridlists::CodeInt(p, gridcode::BorderStyle, 0);
    m_bHorizontal = (style & 8) != 0;
    m_bVertical = (style & 4) != 0;
    m_crBorder = gridlists::CodeInt(p, gridcode::BorderColor, 0);
    m_bDisplayText = gridlists::CodeInt(p, gridcode::DisplayText, 0) != 0;
    // A pending change of agent, even to none, stands for the agent the grid will have.
    const bool switching = rbfindcode(p, gridcode::NewAgent) != nullptr;
    m_sAgent = gridlists::CodeText(p, switching ? gridcode::NewAgent : gridcode::Agent);
}

void CqVanduGridDocPropertiesDlg::ReadControls() {
    m_nColumns = m_pColumns->value();
    m_nRows = m_pRows->value();
    m_nWidth = m_pWidth->value();
    m_bDisplayText = m_pDisplayText->isChecked();
    m_bWatermark = m_pWatermark->isChecked();
    m_bFocus = m_pFocus->isChecked();
    m_bHorizontal = m_pHorizontal->isChecked();
    m_bVertical = m_pVertical->isChecked();
}

void CqVanduGridDocPropertiesDlg::RefreshControls() {
    const bool lines = m_bHorizontal || m_bVertical;
    m_pBorderButton->setEnabled(lines);
    m_pBorderSample->setEnabled(lines);
    m_pBorderLabel->setEnabled(lines);
    const bool sizeFree = m_sAgent.empty() || m_sAgent == m_sOpeningAgent;
    m_pRows->setEnabled(sizeFree);
    m_pColumns->setEnabled(sizeFree);
    m_pBorderSample->setText(QString::fromLatin1(BorderSample(m_bHorizontal, m_bVertical)));
    QString caption = tr("Grid Properties");
    if (CqVanduAgent* agent = FindLoadedAgent(m_sAgent))
        caption += QStringLiteral(" (") + QString::fromStdString(agent->GetName()) + ")";
    setWindowTitle(caption);

    QFont sample(QString::fromStdString(m_sFontFace));
    sample.setPixelSize(std::max(1, m_nFontHeight));
    sample.setWeight(static_cast<QFont::Weight>(std::clamp(m_nFontWeight, 100, 900)));
    sample.setItalic(m_bItalic);
    m_pSample->setFont(sample);
    m_pSample->setStyleSheet(
        QStringLiteral("background:%1;color:%2").arg(Css(m_crBackground), Css(m_crText)));
    m_pBorderSample->setStyleSheet(
        QStringLiteral("background:%1;color:%2").arg(Css(m_crBackground), Css(m_crBorder)));

    const QSignalBlocker b1(m_pHorizontal), b2(m_pVertical);
    m_pColumns->setValue(m_nColumns);
    m_pRows->setValue(m_nRows);
    m_pWidth->setValue(m_nWidth);
    m_pFontFace->setText(QString::fromStdString(m_sFontFace));
    m_pDisplayText->setChecked(m_bDisplayText);
    m_pWatermark->setChecked(m_bWatermark);
    m_pFocus->setChecked(m_bFocus);
    m_pHorizontal->setChecked(m_bHorizontal);
    m_pVertical->setChecked(m_bVertical);
}

void CqVanduGridDocPropertiesDlg::OnFont() {
    ReadControls();
    QFont start(QString::fromStdString(m_sFontFace.substr(0, 31)));
    start.setPixelSize(std::max(1, m_nFontHeight));
    start.setWeight(static_cast<QFont::Weight>(std::clamp(m_nFontWeight, 100, 900)));
    start.setItalic(m_bItalic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, this);
    if (!ok) return;
    m_sFontFace = chosen.family().toStdString();
    if (chosen.pixelSize() > 0) m_nFontHeight = chosen.pixelSize();
    m_nFontWeight = chosen.weight();
    m_bItalic = chosen.italic();
    RefreshControls();
}

void CqVanduGridDocPropertiesDlg::OnColour(long* colour) {
    ReadControls();
    const QColor chosen = QColorDialog::getColor(gridlists::ColorOf(*colour), this);
    if (!chosen.isValid()) return;
    *colour = BgrOf(chosen);
    RefreshControls();
}

// A new grid takes its agent at once; an open grid changes it with its next File Open, which
// the choice dialog's note says.
void CqVanduGridDocPropertiesDlg::OnAgent() {
    ReadControls();
    CqVanduAgentPickDlg pick(this);
    pick.m_pAgent = FindLoadedAgent(m_sAgent);
    pick.m_bHideNote = m_bNewGrid;
    if (pick.exec() != QDialog::Accepted) return;
    m_sAgent = pick.m_pAgent ? pick.m_pAgent->GetRuntimeClass()->m_lpszClassName : "";
    RefreshControls();
}

void CqVanduGridDocPropertiesDlg::accept() {
    ReadControls();
    if (m_nWidth < 1) m_nWidth = 75;
    QRb& p = m_rbProperties;
    auto put = [&p](short code, const QRb& value, bool differs) {
        if (rbfindcode(p.getrb(), code) || differs) p.set(value, code);
    };
    put(gridcode::NumCols, QRb(m_nColumns), m_nColumns != 26);
    put(gridcode::NumRows, QRb(m_nRows), m_nRows != 100);
    put(gridcode::Font, QRb(m_sFontFace), m_sFontFace != "Arial");
    put(gridcode::FontHeight, QRb(static_cast<short>(m_nFontHeight)), m_nFontHeight != 16);
    put(gridcode::FontWeight, QRb(static_cast<short>(m_nFontWeight)), m_nFontWeight != 500);
    put(gridcode::FontItalic, QRb(static_cast<short>(m_bItalic)), m_bItalic);
    put(gridcode::Background, QRb(static_cast<int>(m_crBackground)), m_crBackground != 0xFFFFFF);
    put(gridcode::TextColor, QRb(static_cast<int>(m_crText)), m_crText != 0);
    put(gridcode::Width, QRb(static_cast<short>(m_nWidth)), m_nWidth != 75);
    put(gridcode::Watermark, QRb(static_cast<short>(m_bWatermark)), !m_bWatermark);
    put(gridcode::Focus, QRb(static_cast<short>(m_bFocus)), !m_bFocus);
    put(gridcode::DisplayText, QRb(static_cast<short>(m_bDisplayText)), m_bDisplayText);
    const short style = static_cast<short>((m_bHorizontal ? 8 : 0) + (m_bVertical ? 4 : 0));
    put(gridcode::BorderStyle, QRb(style), style != 0);
    put(gridcode::BorderColor, QRb(static_cast<int>(m_crBorder)), m_crBorder != 0);
    if (m_sAgent != gridlists::CodeText(p.getrb(), gridcode::Agent))
        p.set(QRb(m_sAgent), gridcode::NewAgent);
    else
        p.del(gridcode::NewAgent);
    QDialog::accept();
}
