// The editor options dialog and the editor's Options operation that runs it.
#include "script/editor/CJxEditorOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

QColor ToQColor(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Each colour item is a filled swatch inside the item's frame.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        const QRect swatch = option.rect.adjusted(3, 3, -3, -3);
        painter->fillRect(swatch, ToQColor(COLORREF(index.data(Qt::UserRole).toUInt())));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {80, option.fontMetrics.height() + 4};
    }
};

} // namespace

const std::vector<COLORREF>& CJxEditorOptionsDlg::Palette() {
    // The system's twenty default palette entries (0x00BBGGRR).
    static const std::vector<COLORREF> palette{0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
                                               0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
                                               0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00,
                                               0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return palette;
}

int CJxEditorOptionsDlg::NearestPaletteIndex(COLORREF colour) {
    auto channel = [](COLORREF c, int shift) { return int((c >> shift) & 0xFF); };
    int best = 0;
    long bestDistance = -1;
    const auto& palette = Palette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        long d = 0;
        for (int shift : {0, 8, 16}) {
            const long diff = channel(colour, shift) - channel(palette[i], shift);
            d += diff * diff;
        }
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

CJxEditorOptionsDlg::CJxEditorOptionsDlg(QWidget* parent, int pixelsPerInch)
    : QDialog(parent), ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96) {
    setWindowTitle(tr("Script Editor Options"));
    auto* grid = new QGridLayout(this);

    auto* tabLabel = new QLabel(tr("&Tab Width:"), this);
    tabWidth_ = new QSpinBox(this);
    tabWidth_->setObjectName("tabWidth");
    tabWidth_->setRange(1, 20);
    tabLabel->setBuddy(tabWidth_);
    autoIndent_ = new QCheckBox(tr("&Auto Indent"), this);
    autoIndent_->setObjectName("autoIndent");
    keywordCase_ = new QCheckBox(tr("&Keyword Case"), this);
    keywordCase_->setObjectName("keywordCase");
    syntaxColoring_ = new QCheckBox(tr("&Syntax Coloring"), this);
    syntaxColoring_->setObjectName("syntaxColoring");
    fontButton_ = new QPushButton(tr("&Font..."), this);
    fontButton_->setObjectName("fontButton");
    fontText_ = new QLabel(this);
    fontText_->setObjectName("fontText");

    auto* colours = new QGroupBox(tr("Colors"), this);
    auto* colourGrid = new QGridLayout(colours);
    categories_ = new QListWidget(colours);
    categories_->setObjectName("categories");
    for (int n = 0; n < kJxColourCategoryCount; ++n)
        categories_->addItem(tr(JxColourCategoryName(n)));
    colour_ = new QComboBox(colours);
    colour_->setObjectName("colour");
    colour_->setItemDelegate(new SwatchDelegate(colour_));
    for (COLORREF c : Palette()) {
        QPixmap swatch(48, 12);
        swatch.fill(ToQColor(c));
        colour_->addItem(QIcon(swatch), QString(), uint(c));
    }
    colour_->setIconSize(QSize(48, 12));
    bold_ = new QCheckBox(tr("&Bold"), colours);
    bold_->setObjectName("bold");
    italic_ = new QCheckBox(tr("&Italic"), colours);
    italic_->setObjectName("italic");
    colourGrid->addWidget(categories_, 0, 0, 4, 1);
    colourGrid->addWidget(colour_, 0, 1);
    colourGrid->addWidget(bold_, 1, 1);
    colourGrid->addWidget(italic_, 2, 1);

    message_ = new QLabel(this);
    message_->setObjectName("message");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    grid->addWidget(tabLabel, 0, 0);
    grid->addWidget(tabWidth_, 0, 1);
    grid->addWidget(autoIndent_, 1, 0, 1, 2);
    grid->addWidget(syntaxColoring_, 2, 0, 1, 2);
    grid->addWidget(keywordCase_, 3, 0, 1, 2);
    grid->addWidget(fontButton_, 4, 0);
    grid->addWidget(fontText_, 4, 1);
    grid->addWidget(colours, 0, 2, 5, 1);
    grid->addWidget(message_, 5, 0, 1, 3);
    grid->addWidget(buttons, 6, 0, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &CJxEditorOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CJxEditorOptionsDlg::reject);
    connect(categories_, &QListWidget::currentRowChanged, this,
            [this](int row) { SelectCategory(row); });
    connect(colour_, qOverload<int>(&QComboBox::activated), this,
            [this](int item) { ChooseColour(item); });
    connect(bold_, &QCheckBox::clicked, this, [this](bool on) {
        const int row = categories_->currentRow();
        if (row >= 0) colors[std::size_t(row)].bold = on;
    });
    connect(italic_, &QCheckBox::clicked, this, [this](bool on) {
        const int row = categories_->currentRow();
        if (row >= 0) colors[std::size_t(row)].italic = on;
    });
    connect(syntaxColoring_, &QCheckBox::clicked, this, [this] { SyncKeywordCase(); });
    connect(fontButton_, &QPushButton::clicked, this, [this] { ChooseFont(); });
    InitControls();
}

void CJxEditorOptionsDlg::LoadFrom(const CJxEditCtrl& editor) {
    tabSize = editor.TabSize();
    autoIndent = editor.autoIndent;
    keywordCase = editor.keywordCase;
    syntaxColoring = editor.syntaxColoring;
    faceName = editor.FontFace();
    height = editor.FontHeight();
    colors = editor.colors;
    InitControls();
}

void CJxEditorOptionsDlg::InitControls() {
    tabWidth_->setValue(std::clamp(tabSize, 1, 20));
    autoIndent_->setChecked(autoIndent);
    keywordCase_->setChecked(keywordCase);
    syntaxColoring_->setChecked(syntaxColoring);
    categories_->setCurrentRow(0);
    SelectCategory(0);
    SyncKeywordCase();
    fontText_->setText(QString::fromStdString(FontText()));
}

std::string CJxEditorOptionsDlg::FontText() const {
    const int points = int(std::lround(double(-height) * 72.0 / ppi_));
    return faceName + ", " + std::to_string(points) + " pt";
}

void CJxEditorOptionsDlg::SelectCategory(int index) {
    if (index < 0 || index >= kJxColourCategoryCount) return;
    const JxColourEntry& e = colors[std::size_t(index)];
    bold_->setChecked(e.bold);
    italic_->setChecked(e.italic);
    colour_->setCurrentIndex(NearestPaletteIndex(e.color));
}

void CJxEditorOptionsDlg::ChooseColour(int item) {
    const int row = categories_->currentRow();
    if (row < 0 || item < 0 || item >= int(Palette().size())) return;
    colors[std::size_t(row)].color = Palette()[std::size_t(item)];
}

void CJxEditorOptionsDlg::SyncKeywordCase() {
    keywordCase_->setEnabled(syntaxColoring_->isChecked());
}

void CJxEditorOptionsDlg::ChooseFont() {
    QFont initial(QString::fromStdString(faceName));
    initial.setPixelSize(std::max(1, std::abs(height)));
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, initial, this, tr("Font"), QFontDialog::MonospacedFonts);
    if (ok) {
        faceName = chosen.family().toStdString();
        const int pixels = chosen.pixelSize() > 0
                               ? chosen.pixelSize()
                               : int(std::lround(chosen.pointSizeF() * ppi_ / 72.0));
        height = -std::max(1, pixels);
    }
    fontText_->setText(QString::fromStdString(FontText()));
}

void CJxEditorOptionsDlg::accept() {
    bool ok = false;
    const int value = tabWidth_->text().trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 20) {
        validation_ = tr("Please enter an integer between 1 and 20.");
        message_->setText(validation_);
        tabWidth_->setFocus();
        return;
    }
    validation_.clear();
    tabSize = value;
    autoIndent = autoIndent_->isChecked();
    keywordCase = keywordCase_->isChecked();
    syntaxColoring = syntaxColoring_->isChecked();
    QDialog::accept();
}

void CJxEditorOptionsDlg::ApplyTo(CJxEditCtrl& editor) const {
    editor.autoIndent = autoIndent;
    editor.keywordCase = keywordCase;
    editor.syntaxColoring = syntaxColoring;
    editor.colors = colors;
    editor.LockRedraw();
    // SetFont re-applies the tab stops with the size it finds, so the new size goes first.
    editor.SetTabSize(tabSize);
    editor.SetFont(faceName.c_str(), height);
    editor.ReformatAll();
    editor.UnlockRedraw();
}

bool CJxEditCtrl::OptionsDialog() {
    CJxEditorOptionsDlg dialog(nullptr, model_.Registry().PixelsPerInch());
    dialog.LoadFrom(*this);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.ApplyTo(*this);
    return true;
}
