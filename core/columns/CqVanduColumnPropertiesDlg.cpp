// The column properties dialog, its advanced page and the column pick dialog (see
// CqVanduColumnPropertiesDlg.h). Controls sit where the dialog templates put them, in dialog
// units scaled to the font.
#include "core/columns/CqVanduColumnPropertiesDlg.h"

#include "core/columns/column_pick_model.h"
#include "core/columns/column_types.h"
#include "core/services/messages.h"
#include "platform/fw/message_box.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// Dialog units to pixels.
QRect Dlu(int x, int y, int w, int h) {
    // Each of the four values is scaled and cut to a whole pixel on its own: (3, 6, 174, 135)
    // gives x 5, y 10, width 304, height 236. A right edge can therefore fall a pixel short of the
    // scaled sum of x and w.
    const double sx = 1.75, sy = 1.75;
    return QRect(int(x * sx), int(y * sy), int(w * sx), int(h * sy));
}

// Both directions are UTF-8: the Pull methods go back with toStdString(), so a text survives the
// trip from model to field and back.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Asked at the moment of the click and handed on as a bool, so the handlers and the model never
// look at the keyboard themselves.
bool ShiftHeld() {
    return QApplication::keyboardModifiers() & Qt::ShiftModifier;
}

// Red sits in the lowest byte, then green, then blue: 0x0080FF is red 255, green 128, blue 0. The
// top byte is ignored.
QColor FromColorRef(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
// The inverse of FromColorRef; any alpha of the color is dropped and the top byte stays 0.
std::uint32_t ToColorRef(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

QLabel* Static(QWidget* parent, const char* text, int x, int y, int w, int h) {
    // A label shows no mnemonic without a buddy: the ampersand would show as such.
    auto* l = new QLabel(QString::fromLatin1(text).remove(QLatin1Char('&')), parent);
    // Six units of extra room for the text. "Column:" at x 189 with w 33 so reaches unit 228, over
    // the field that starts at 225; the field is created after the label and therefore lies on
    // top.
    l->setGeometry(Dlu(x, y, w + 6, h));
    return l;
}

// The provider type field: a one-line field into which a type name is typed, until the dialog
// is given the provider's types and turns it into a drop-down list (zomgDrop).
class ProviderTypeCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Switches painting, popup and editor placement together between plain field and list. It
    // starts false and makeDropDown sets it; nothing here sets it back.
    bool dropDown = false;
    // Without a list the popup request is swallowed, so that neither a click nor a key opens an
    // empty list.
    void showPopup() override {
        if (dropDown) QComboBox::showPopup();
    }
    // The number of rows comes from a row height of font height plus 4: a 16 pixel font gives 200
    // / 20 = 10 rows. Both std::max calls keep the divisor and the result at 1 or more.
    void makeDropDown() {
        dropDown = true;
        // The list reaches about 200 pixels below the field.
        setMaxVisibleItems(std::max(1, 200 / std::max(1, fontMetrics().height() + 4)));
        // The combo box puts its editor back beside the arrow.
        QResizeEvent same(size(), size());
        // The size has not changed, so Qt would send no resize event by itself; the base class is
        // called directly with equal old and new sizes to make it lay out the editor again.
        QComboBox::resizeEvent(&same);
        update();
    }

protected:
    // Without a list the field is drawn, and typed into, as a line edit across its whole width.
    void paintEvent(QPaintEvent* event) override {
        if (dropDown) return QComboBox::paintEvent(event);
        QPainter painter(this);
        QStyleOptionFrame frame;
        // Takes over the widget's rectangle, palette and state (enabled, focus), so the panel
        // looks like that of a real line edit in the same state.
        frame.initFrom(this);
        // initFrom leaves the line width at 0, and with that the common styles draw the panel
        // without its frame.
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    }
    // The base class goes first because it places the editor beside the arrow; fitEditor then
    // stretches it over the whole field. In the other order the stretched geometry would be lost.
    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        fitEditor();
    }
    // Fitted once more on showing, after the base class, so the editor has its full width whatever
    // placed it since the last resize.
    void showEvent(QShowEvent* event) override {
        QComboBox::showEvent(event);
        fitEditor();
    }

private:
    // Leaves the editor alone once there is a list, or when the combo is not editable and has
    // none. Otherwise the margin is the frame width plus 1: with a frame of 1, a field of 100 by
    // 21 pixels gets an editor of 96 by 17.
    void fitEditor() {
        if (dropDown || !lineEdit()) return;
        const int margin = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 1;
        lineEdit()->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    }
};

// Up and Down in a field step it as its spin buttons do.
class StepKeys : public QObject {
public:
    // The parent owns the filter. Given the watched field as parent, as BuildControls does, the
    // filter and its stored function go away together with the field.
    StepKeys(QObject* parent, std::function<void(int)> step)
        : QObject(parent), m_step(std::move(step)) {}
    // Returning true eats the key press, so the field does not act on Up or Down as well. Other
    // keys, and the release of these two, pass through. A key held down repeats its press and so
    // steps repeatedly.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                m_step(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> m_step;
};

// The control id in decimal becomes the object name, by which the advanced page's enable() finds
// its buttons again. Auto-default is switched off because a dialog would otherwise let Return
// press whichever button has the focus, instead of the one marked as default.
QPushButton* Button(QWidget* parent, int id, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::number(id));
    b->setGeometry(Dlu(x, y, w, h));
    b->setAutoDefault(false);
    return b;
}

// Ids without a widget in the map are passed over, and a widget whose id the model does not
// mention keeps its state. The widgets in the map must not be null.
void ApplyEnabling(const CqVanduEnabling& e, const std::map<int, QWidget*>& controls) {
    for (auto [id, on] : e) {
        const auto it = controls.find(id);
        if (it != controls.end()) it->second->setEnabled(on);
    }
}

} // namespace

// ---- Advanced page -----------------------------------------------------------------------

CqVanduColumnPropertiesAdvancedDlg::CqVanduColumnPropertiesAdvancedDlg(
    CqVanduColumnPropertiesModel& owner, QWidget* parent)
    : QDialog(parent), m_owner(owner) {
    // A first title; enable() replaces it with the model's caption whenever the page is shown. The
    // page keeps no values of its own: they live in m_owner.m_adv, so the model has to stay alive
    // while the page is in use.
    setWindowTitle(QStringLiteral("Advanced Column Data Properties"));
    setFixedSize(Dlu(0, 0, 181, 215).size());
    (new QGroupBox(QStringLiteral("Column"), this))->setGeometry(Dlu(3, 6, 174, 135));
    (new QGroupBox(QStringLiteral("Query"), this))->setGeometry(Dlu(3, 143, 174, 43));
    // Push and Pull look the fields up in m_edits by id with operator[], which makes a null entry
    // for an unknown id. An id added to their tables therefore needs a field made here.
    const auto edit = [this](int id, int x, int y, int w, int h) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setGeometry(Dlu(x, y, w, h));
        m_edits[id] = e;
    };
    Static(this, "Ordinal:", 12, 18, 30, 12);
    edit(colctl::Ordinal, 57, 18, 54, 12);
    auto* reset = Button(this, colctl::Reset, "&Reset", 114, 18, 27, 12);
    auto* none = Button(this, colctl::None, "&None", 144, 18, 27, 12);
    Static(this, "&Precision:", 12, 33, 33, 12);
    edit(colctl::Precision, 57, 33, 114, 12);
    Static(this, "Sca&le:", 12, 48, 30, 12);
    edit(colctl::Scale, 57, 48, 114, 12);
    // This check box and the Default one stand where the other rows have a label. They are kept as
    // members because m_edits holds the line edits alone.
    m_parent = new QCheckBox(QStringLiteral("Parent:"), this);
    m_parent->setObjectName(QString::number(colctl::ParentCheck));
    m_parent->setGeometry(Dlu(12, 63, 39, 12));
    edit(colctl::Parent, 57, 63, 114, 12);
    m_default = new QCheckBox(QStringLiteral("Default:"), this);
    m_default->setObjectName(QString::number(colctl::DefaultCheck));
    m_default->setGeometry(Dlu(12, 79, 39, 12));
    edit(colctl::Default, 57, 79, 114, 12);
    Static(this, "Constraint:", 12, 93, 42, 12);
    edit(colctl::Constraint, 57, 93, 114, 12);
    Static(this, "Description:", 12, 109, 42, 12);
    edit(colctl::Description, 57, 109, 114, 12);
    Static(this, "&Flags:", 12, 125, 39, 9);
    edit(colctl::Flags, 57, 122, 96, 12);
    auto* flags = Button(this, colctl::FlagsPick, "...", 156, 122, 15, 12);
    Static(this, "Base Table:", 9, 156, 42, 12);
    edit(colctl::BaseTable, 57, 153, 114, 12);
    Static(this, "Base Column:", 9, 171, 42, 12);
    edit(colctl::BaseColumn, 57, 168, 114, 12);
    Button(this, colctl::Help, "Help", 8, 196, 50, 12);
    auto* ok = Button(this, colctl::OK, "OK", 65, 196, 50, 12);
    ok->setDefault(true);
    auto* cancel = Button(this, colctl::Cancel, "Cancel", 122, 196, 50, 12);

    connect(reset, &QPushButton::clicked, this, [this] { OnBnClickedButtonReset(ShiftHeld()); });
    connect(none, &QPushButton::clicked, this, [this] { OnBnClickedButtonNone(ShiftHeld()); });
    // clicked comes from the user and not from setChecked, so the check marks that Push sets do
    // not call the handler.
    connect(m_parent, &QCheckBox::clicked, this, [this] { OnBnClickedCheck(); });
    connect(m_default, &QCheckBox::clicked, this, [this] { OnBnClickedCheck(); });
    connect(flags, &QPushButton::clicked, this, [this] { OnBnClickedButtonFlags(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs at every show, unlike in the main dialog: one page object is opened again and again, and
// each time it must display what m_adv holds by then.
void CqVanduColumnPropertiesAdvancedDlg::showEvent(QShowEvent* event) {
    OnInitDialog();
    QDialog::showEvent(event);
}

// Needs no guard against feedback as the main dialog's Push does, since no handler is connected to
// the text changes of these fields.
void CqVanduColumnPropertiesAdvancedDlg::Push() {
    const CqVanduAdvancedTexts& a = m_owner.m_adv;
    const std::pair<int, const std::string*> texts[] = {{colctl::Ordinal, &a.sOrdinal},
                                                        {colctl::Precision, &a.sPrecision},
                                                        {colctl::Scale, &a.sScale},
                                                        {colctl::Parent, &a.sParent},
                                                        {colctl::Default, &a.sDefault},
                                                        {colctl::Constraint, &a.sConstraint},
                                                        {colctl::Description, &a.sDescription},
                                                        {colctl::Flags, &a.sFlags},
                                                        {colctl::BaseTable, &a.sBaseTable},
                                                        {colctl::BaseColumn, &a.sBaseColumn}};
    for (auto [id, text] : texts)
        m_edits[id]->setText(Q(*text));
    m_parent->setChecked(a.bParent);
    m_default->setChecked(a.bDefault);
}

// Every handler that lets the model change the texts calls this first; without it, what the user
// has typed since the last Pull would be overwritten by the following Push.
void CqVanduColumnPropertiesAdvancedDlg::Pull() {
    CqVanduAdvancedTexts& a = m_owner.m_adv;
    const std::pair<int, std::string*> texts[] = {{colctl::Ordinal, &a.sOrdinal},
                                                  {colctl::Precision, &a.sPrecision},
                                                  {colctl::Scale, &a.sScale},
                                                  {colctl::Parent, &a.sParent},
                                                  {colctl::Default, &a.sDefault},
                                                  {colctl::Constraint, &a.sConstraint},
                                                  {colctl::Description, &a.sDescription},
                                                  {colctl::Flags, &a.sFlags},
                                                  {colctl::BaseTable, &a.sBaseTable},
                                                  {colctl::BaseColumn, &a.sBaseColumn}};
    for (auto [id, text] : texts)
        *text = m_edits[id]->text().toStdString();
    a.bParent = m_parent->isChecked();
    a.bDefault = m_default->isChecked();
}

void CqVanduColumnPropertiesAdvancedDlg::enable() {
    setWindowTitle(Q(m_owner.AdvancedCaption()));
    // A copy, so the check boxes and buttons join the map for this call and m_edits stays a map of
    // line edits.
    std::map<int, QWidget*> controls(m_edits.begin(), m_edits.end());
    controls[colctl::ParentCheck] = m_parent;
    controls[colctl::DefaultCheck] = m_default;
    // The search starts at this page, so its own OK button is found although the main dialog has
    // one with the same object name.
    for (int id : {colctl::Reset, colctl::None, colctl::OK})
        controls[id] = findChild<QWidget*>(QString::number(id));
    ApplyEnabling(m_owner.enableAdvanced(), controls);
}

// The two check marks are derived from the texts: Parent is set when its text reads as a number
// other than 0, Default when its text is not empty. This has to precede enable(), which asks the
// model, and Push, which shows the marks.
void CqVanduColumnPropertiesAdvancedDlg::OnInitDialog() {
    m_owner.m_adv.bParent = coltext::ReadLong(m_owner.m_adv.sParent) != 0;
    m_owner.m_adv.bDefault = !m_owner.m_adv.sDefault.empty();
    enable();
    Push();
}

void CqVanduColumnPropertiesAdvancedDlg::OnBnClickedButtonReset(bool shift) {
    Pull();
    // Reset and None share one model method; the first argument tells them apart (false here, true
    // for None) and the second passes on the Shift key.
    m_owner.AdvancedReset(false, shift);
    enable();
    Push();
}

void CqVanduColumnPropertiesAdvancedDlg::OnBnClickedButtonNone(bool shift) {
    Pull();
    m_owner.AdvancedReset(true, shift);
    enable();
    Push();
}

// Nothing is pushed back: the model has just been filled from the controls, and a click on a check
// changes the caption and the enabling, not the texts.
void CqVanduColumnPropertiesAdvancedDlg::OnBnClickedCheck() {
    Pull();
    enable();
}

void CqVanduColumnPropertiesAdvancedDlg::OnBnClickedButtonFlags() {
    Pull();
    // The field holds the flags as hexadecimal text; the picker starts from the number read from
    // it and writes its choice back through the pointer.
    DBCOLUMNFLAGS flags = coltext::ReadHex(m_owner.m_adv.sFlags);
    // The model is told of the flags only when the picker returns true. If either call says no,
    // the field keeps the typed text.
    if (ColumnTypes().pickFlags(&flags) && m_owner.AdvancedFlagsPicked(flags))
        m_edits[colctl::Flags]->setText(Q(m_owner.m_adv.sFlags));
}

// AdvancedOK is the model's sign that the page was confirmed, because OnBnClickedButtonAdvanced
// does not look at the result of exec(). Cancel goes straight to reject and does not call it.
void CqVanduColumnPropertiesAdvancedDlg::OnOK() {
    Pull();
    m_owner.AdvancedOK();
    accept();
}

// ---- The dialog --------------------------------------------------------------------------

CqVanduColumnPropertiesDlg::CqVanduColumnPropertiesDlg(QWidget* parent, CqVanduAgent* agent,
                                                       bool bRequireColumn, bool bReadOnly,
                                                       bool bDataOnly, const QRbl* prblTypes)
    : QDialog(parent), m_pAgent(agent), m_model(bRequireColumn, bReadOnly, bDataOnly, prblTypes),
      m_listModel(m_model) {
    // The palette's window text and base colors are put into the model before clear(), so that
    // they are in place when it runs.
    m_model.m_crSystemText = ToColorRef(palette().color(QPalette::WindowText));
    m_model.m_crSystemBack = ToColorRef(palette().color(QPalette::Base));
    m_model.clear();
    BuildControls();
}

CqVanduColumnPropertiesDlg::~CqVanduColumnPropertiesDlg() = default;

// textEdited is sent for typing and not for setText, so Push does not set it off. Each keystroke
// goes to the model through Pull. The entry in m_controls is what Push and Pull later cast back to
// QLineEdit, so their ids must be made here.
QLineEdit* CqVanduColumnPropertiesDlg::Edit(int id, int x, int y, int w, int h, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setGeometry(Dlu(x, y, w, h));
    m_controls[id] = e;
    connect(e, &QLineEdit::textEdited, this, [this] { Pull(); });
    return e;
}

void CqVanduColumnPropertiesDlg::BuildControls() {
    setWindowTitle(QStringLiteral("Column Properties"));
    setFixedSize(Dlu(0, 0, 361, 223).size());
    Edit(colctl::TableName, 6, 9, 72, 15, this);
    m_list = new CqVanduGridColumnListCtrl(m_listModel, this);
    m_list->setGeometry(Dlu(6, 27, 171, 168));
    m_controls[colctl::List] = m_list;
    // Never shown; it marks the place of the tool bar. OnInitDialog repeats the same rectangle, so
    // the two must be changed together.
    auto* placeholder = new QLabel(this);
    placeholder->setObjectName(QString::number(colctl::Placeholder));
    placeholder->setGeometry(Dlu(84, 9, 93, 15));
    placeholder->hide();

    (new QGroupBox(QStringLiteral("Grid"), this))->setGeometry(Dlu(183, 6, 171, 90));
    Static(this, "Column:", 189, 18, 33, 12);
    m_number = Edit(colctl::Number, 225, 18, 57, 12, this);
    // Push writes the position of the selected column here, counted from 1; Pull does not read it
    // back.
    m_number->setReadOnly(true);
    auto* prev = Button(this, colctl::Prev, "Pre&v", 287, 18, 30, 12);
    auto* next = Button(this, colctl::Next, "Ne&xt", 317, 18, 30, 12);
    m_controls[colctl::Prev] = prev;
    m_controls[colctl::Next] = next;
    Static(this, "N&ame:", 189, 33, 33, 12);
    QLineEdit* name = Edit(colctl::Name, 225, 33, 122, 12, this);
    Static(this, "&Width:", 190, 48, 33, 12);
    QLineEdit* width = Edit(colctl::Width, 226, 48, 46, 12, this);
    // Digits only; "<default>" is the text the dialog itself shows for no width.
    width->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*|<default>")), width));
    // The two arrow buttons sit in one plain widget, registered under a single id. Disabling it
    // disables both, as Qt passes the state on to children.
    auto* spin = new QWidget(this);
    spin->setObjectName(QString::number(colctl::Spin));
    spin->setGeometry(Dlu(272, 48, 11, 12));
    m_controls[colctl::Spin] = spin;
    auto* up = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("up"));
    auto* down = new QToolButton(spin);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("down"));
    up->setGeometry(0, 0, spin->width(), spin->height() / 2);
    // The lower button takes what integer halving leaves over: of 21 pixels the upper gets 10 and
    // the lower 11, so no gap remains.
    down->setGeometry(0, spin->height() / 2, spin->width(), spin->height() - spin->height() / 2);
    m_hidden = new QCheckBox(QStringLiteral("&Hidden"), this);
    m_hidden->setObjectName(QString::number(colctl::Hidden));
    m_hidden->setGeometry(Dlu(288, 48, 57, 12));
    m_controls[colctl::Hidden] = m_hidden;
    Static(this, "Color:", 189, 63, 33, 12);
    m_sample = new QLabel(QStringLiteral("Sample"), this);
    m_sample->setObjectName(QString::number(colctl::Sample));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the label would not paint the window color that Push puts into its palette, and
    // the chosen background would not show.
    m_sample->setAutoFillBackground(true);
    m_sample->setGeometry(Dlu(225, 63, 57, 12));
    m_controls[colctl::Sample] = m_sample;
    auto* textColor = Button(this, colctl::Text, "T&ext...", 287, 63, 30, 12);
    auto* backColor = Button(this, colctl::Back, "&Back...", 317, 63, 30, 12);
    m_controls[colctl::Text] = textColor;
    m_controls[colctl::Back] = backColor;
    Static(this, "&Formula:", 189, 78, 33, 12);
    m_formulaType = new QComboBox(this);
    m_formulaType->setObjectName(QString::number(colctl::FormulaType));
    m_formulaType->setGeometry(Dlu(225, 78, 57, 12));
    // The order is part of the data: the index of the entry is m_nFormulaType, with 0 for no
    // formula, 1 for "Global" and so on to 4. Push, Pull and WriteNote rely on it.
    for (const char* t : {"<none>", "Global", "Column", "Cell", "Eval"})
        m_formulaType->addItem(QString::fromLatin1(t));
    m_controls[colctl::FormulaType] = m_formulaType;
    // Several lines: Return starts a new line of the formula instead of pressing OK.
    m_formula = new QPlainTextEdit(this);
    m_formula->setObjectName(QString::number(colctl::Formula));
    m_formula->setGeometry(Dlu(287, 78, 60, 12));
    // Tab moves on to the next control as in the other fields, instead of putting a tab character
    // into the formula.
    m_formula->setTabChangesFocus(true);
    m_formula->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The field is just 21 pixels high, so scroll bars would cover the one line that is visible.
    // The small document margin below serves the same end.
    m_formula->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formula->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formula->document()->setDocumentMargin(1);
    m_controls[colctl::Formula] = m_formula;

    (new QGroupBox(QStringLiteral("Data"), this))->setGeometry(Dlu(183, 102, 171, 93));
    Static(this, "Na&me:", 189, 117, 30, 9);
    Edit(colctl::DataName, 225, 114, 123, 12, this);
    Static(this, "&Type:", 189, 132, 30, 9);
    Edit(colctl::Type, 225, 129, 105, 12, this);
    auto* dataType = Button(this, colctl::DataType, "...", 333, 129, 15, 12);
    Static(this, "Si&ze:", 189, 147, 30, 9);
    Edit(colctl::Size, 225, 144, 123, 12, this);
    Static(this, "Provider:", 189, 159, 27, 12);
    m_typeName = new ProviderTypeCombo(this);
    m_typeName->setObjectName(QString::number(colctl::TypeName));
    // This creates the line edit that fitEditor stretches; until then that method has nothing to
    // place.
    m_typeName->setEditable(true);
    m_typeName->setGeometry(Dlu(225, 159, 123, 12));
    m_controls[colctl::TypeName] = m_typeName;
    m_writeNote = new QLabel(this);
    m_writeNote->setObjectName(QStringLiteral("WriteNote"));
    m_writeNote->setWordWrap(true);
    m_writeNote->setGeometry(Dlu(6, 198, 171, 24));
    auto* advanced = Button(this, colctl::Advanced, "A&dvanced...", 298, 177, 50, 12);
    m_controls[colctl::Advanced] = advanced;
    Button(this, colctl::Help, "Help", 183, 204, 50, 12);
    auto* ok = Button(this, colctl::OK, "OK", 249, 204, 50, 12);
    ok->setDefault(true);
    m_controls[colctl::OK] = ok;
    auto* cancel = Button(this, colctl::Cancel, "Cancel", 303, 204, 50, 12);

    // Made once and reused for every opening. It works on the same model as this dialog, so
    // nothing has to be copied between them.
    m_advanced = new CqVanduColumnPropertiesAdvancedDlg(m_model, this);

    // A change reported by the list is already in the model, which makes the fields the stale
    // side: they are filled from it and not read.
    m_list->onChanged = [this] { Push(); };
    connect(prev, &QPushButton::clicked, this, [this] { OnBnClickedButtonPrevious(); });
    connect(next, &QPushButton::clicked, this, [this] { OnBnClickedButtonNext(); });
    // Sent on Return and when the field loses the focus. Pull comes first so that SetSelected
    // works with the typed name; the list and the fields are then redrawn from what the model made
    // of it.
    connect(name, &QLineEdit::editingFinished, this, [this] {
        if (m_pushing) return;
        Pull();
        m_model.SetSelected(-2);
        m_list->Refresh();
        Push();
    });
    connect(m_hidden, &QCheckBox::clicked, this, [this] {
        Pull();
        m_model.SetSelected(-2);
        Push();
    });
    // activated is sent for a choice by the user and not for setCurrentIndex, so Push can set the
    // index without ending up here.
    connect(m_formulaType, &QComboBox::activated, this, [this] {
        Pull();
        m_model.SetSelected(-2);
        m_list->Refresh();
        Push();
    });
    connect(m_typeName, &QComboBox::activated, this,
            [this](int index) { OnCbnSelchangeComboTypename(index); });
    // Unlike activated, this signal also comes when the program changes the text, as Push does
    // with setEditText, hence the test of m_pushing.
    connect(m_typeName, &QComboBox::editTextChanged, this, [this] {
        if (!m_pushing) Pull();
    });
    // Pull first, so that a width just typed is the starting point. The model may handle the step
    // itself; if it returns false, the width moves by delta within 0 to 999, so a step up from 999
    // stays at 999 and one down from 0 stays at 0.
    const auto step = [this, width](int delta) {
        Pull();
        const int position = static_cast<int>(coltext::ReadLong(m_model.m_sWidth));
        if (!m_model.DeltaposWidth(position, delta))
            m_model.m_sWidth = std::to_string(std::clamp(position + delta, 0, 999));
        width->setText(Q(m_model.m_sWidth));
    };
    connect(up, &QToolButton::clicked, this, [step] { step(1); });
    connect(down, &QToolButton::clicked, this, [step] { step(-1); });
    // The same step serves both arrow buttons and the Up and Down keys. The filter is a child of
    // the field it watches, which keeps the captured pointer valid as long as the filter exists.
    width->installEventFilter(new StepKeys(width, step));
    // Also sent when Push replaces the formula; Pull then returns at once because m_pushing is
    // set.
    connect(m_formula, &QPlainTextEdit::textChanged, this, [this] { Pull(); });
    connect(textColor, &QPushButton::clicked, this, [this] { OnBnClickedButtonColor(true); });
    connect(backColor, &QPushButton::clicked, this, [this] { OnBnClickedButtonColor(false); });
    connect(dataType, &QPushButton::clicked, this, [this] { OnBnClickedButtonDatatype(); });
    connect(advanced, &QPushButton::clicked, this, [this] { OnBnClickedButtonAdvanced(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Filled on the first show only, so hiding and showing the dialog again adds no second tool bar
// and keeps what was entered.
void CqVanduColumnPropertiesDlg::showEvent(QShowEvent* event) {
    if (!m_initialized) OnInitDialog();
    QDialog::showEvent(event);
}

// accept() and reject() both end here, so the initial column is forgotten whichever way the dialog
// is closed.
void CqVanduColumnPropertiesDlg::done(int result) {
    m_model.m_nInitialColumn = -1;
    QDialog::done(result);
}

void CqVanduColumnPropertiesDlg::OnInitDialog() {
    m_initialized = true;
    if (!m_model.m_bReadOnly) {
        m_toolBar = new QToolBar(this);
        m_toolBar->setObjectName(QString::number(0xE800));
        struct Tool {
            int id;
            const char* icon;
            QStyle::StandardPixmap fallback;
            const char* tip;
        } tools[] = {
            {CqVanduGridColumnListCtrl::kNewTextColumn, "document-new", QStyle::SP_FileIcon,
             "New Column"},
            {CqVanduGridColumnListCtrl::kNewDataColumn, "list-add", QStyle::SP_DriveHDIcon,
             "Data Column"},
            {CqVanduGridColumnListCtrl::kNewFormulaColumn, "accessories-calculator",
             QStyle::SP_ComputerIcon, "Formula Column"},
            {CqVanduGridColumnListCtrl::kDelete, "edit-delete", QStyle::SP_TrashIcon, "Erase"},
            {CqVanduGridColumnListCtrl::kMoveDown, "go-down", QStyle::SP_ArrowDown, "Move Down"},
            {CqVanduGridColumnListCtrl::kMoveUp, "go-up", QStyle::SP_ArrowUp, "Up"}};
        m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const Tool& t : tools) {
            const QIcon icon =
                QIcon::fromTheme(QString::fromLatin1(t.icon), style()->standardIcon(t.fallback));
            QAction* a = m_toolBar->addAction(icon, QString::fromLatin1(t.tip));
            a->setToolTip(QString::fromLatin1(t.tip));
            a->setObjectName(QString::number(t.id));
            // A copy for the lambda: t refers to an entry of a local array that is gone by the
            // time the action is triggered.
            const int id = t.id;
            connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
        m_toolBar->setIconSize(QSize(16, 16));
        // Gives the tool bar its final size, which the move below needs for aligning it at the
        // right and bottom.
        m_toolBar->adjustSize();
        // The tool bar ends where the placeholder ends.
        const QRect place = Dlu(84, 9, 93, 15);
        // QRect's right() and bottom() are the last pixels inside, hence the + 1. The place spans
        // x 147 to 308 and y 15 to 40; a tool bar of 150 by 24 goes to (159, 17) and ends on the
        // same last pixels.
        m_toolBar->move(place.right() - m_toolBar->width() + 1,
                        place.bottom() - m_toolBar->height() + 1);
        // The tool bar is created while the dialog is already being shown, and a child added that
        // late stays hidden unless shown explicitly.
        m_toolBar->show();
    }
    // Without provider types the field remains a plain one to type into.
    if (m_model.m_prblTypes) {
        // Filling the editable combo changes its text; that is no edit, and reading the still
        // empty controls back then would wipe the caller's table name.
        m_pushing = true;
        zomgDrop(m_typeName);
        for (const std::string& entry :
             CqVanduColumnPropertiesModel::ProviderTypeEntries(*m_model.m_prblTypes))
            m_typeName->addItem(Q(entry));
        m_pushing = false;
    }
    // Decided once, from the name the caller set before showing the dialog. A hidden field still
    // takes part in Push and Pull.
    m_controls[colctl::TableName]->setVisible(!m_model.m_sTableName.empty());
    // Initialize comes first because the selection is read from the model right after it. The
    // controls are filled last, and no Pull may come before that Push, as they are still empty.
    m_model.Initialize();
    m_listModel.SelectColumn(m_model.m_nSelected);
    m_list->Refresh();
    Push();
}

namespace {

// What Write Data does with the selected column: a data column (one with a data name) goes to
// the table, formula results and all; any other column stays in the grid.
std::string WriteNote(const CqVanduColumnPropertiesModel& m) {
    // With no column selected the note stays empty.
    if (m.m_nSelected < 0) return {};
    const bool formula = m.m_nFormulaType > 0; // the name field alone proposes a name
    // The data name alone decides whether the column is written; the formula type only changes the
    // wording. Type "Global" (1) with a data name gives the first text, the same column without
    // one the third.
    if (!m.m_sDataName.empty())
        return formula ? "A data column: Write Data writes its formula's results to the table "
                         "(adding the column there when the table has none)."
                       : "A data column: Write Data writes it to the table (adding the column "
                         "there when the table has none).";
    return formula ? "A formula column: it is computed in the grid; Write Data does not write "
                     "it to the table."
                   : "Not a data column: Write Data does not write it to the table.";
}

} // namespace

// The guard spans the whole method because some setters send change signals at once. Without it,
// setPlainText would run Pull while the data fields below still show the previous column, and
// their old texts would overwrite the model's new ones.
void CqVanduColumnPropertiesDlg::Push() {
    m_pushing = true;
    const CqVanduColumnPropertiesModel& m = m_model;
    const auto set = [this](int id, const std::string& text) {
        static_cast<QLineEdit*>(m_controls[id])->setText(Q(text));
    };
    set(colctl::TableName, m.m_sTableName);
    set(colctl::Number, m.m_nSelected >= 0 ? std::to_string(m.m_nSelected + 1) : "");
    set(colctl::Name, m.m_sName);
    set(colctl::Width, m.m_sWidth);
    // Replaced only when different: setPlainText moves the cursor to the start and drops the undo
    // history, which would disturb typing in the field.
    if (m_formula->toPlainText() != Q(m.m_sFormula)) m_formula->setPlainText(Q(m.m_sFormula));
    set(colctl::DataName, m.m_sDataName);
    set(colctl::Type, m.m_sType);
    set(colctl::Size, m.m_sSize);
    m_hidden->setChecked(m.m_bHidden);
    m_formulaType->setCurrentIndex(m.m_nFormulaType);
    m_typeName->setEditText(Q(m.m_sTypeName));
    QPalette p = m_sample->palette();
    p.setColor(QPalette::Window, FromColorRef(m.m_crBack));
    p.setColor(QPalette::WindowText, FromColorRef(m.m_crText));
    m_sample->setPalette(p);
    // The note and the enabling come from the same model state as the fields above, so they change
    // with the selection.
    m_writeNote->setText(Q(WriteNote(m)));
    ApplyEnabling(m.enable(), m_controls);
    setWindowTitle(Q(m.Caption()));
    m_pushing = false;
}

// Reads all editable fields at once, whichever of them changed. Colors are not read here, as
// OnBnClickedButtonColor gives them to the model directly, and the advanced texts have their own
// Pull on their page.
void CqVanduColumnPropertiesDlg::Pull() {
    if (m_pushing) return;
    const auto get = [this](int id) {
        return static_cast<QLineEdit*>(m_controls[id])->text().toStdString();
    };
    m_model.m_sTableName = get(colctl::TableName);
    m_model.m_sName = get(colctl::Name);
    m_model.m_sWidth = get(colctl::Width);
    m_model.m_sFormula = m_formula->toPlainText().toStdString();
    m_model.m_sDataName = get(colctl::DataName);
    m_model.m_sType = get(colctl::Type);
    m_model.m_sSize = get(colctl::Size);
    m_model.m_bHidden = m_hidden->isChecked();
    m_model.m_nFormulaType = m_formulaType->currentIndex();
    m_model.m_sTypeName = m_typeName->currentText().toStdString();
}

bool CqVanduColumnPropertiesDlg::OnCommand(int id) {
    // With data columns only, the two other kinds of new column are refused with a message. The
    // result is true all the same, since the command has been dealt with.
    if (m_model.m_bDataOnly && (id == CqVanduGridColumnListCtrl::kNewTextColumn ||
                                id == CqVanduGridColumnListCtrl::kNewFormulaColumn)) {
        PrintError("Only Data columns may be added.");
        return true;
    }
    // The list may change the selection or the columns, so the fields are saved to the model
    // beforehand.
    Pull();
    return m_list->OnCommand(id);
}

void CqVanduColumnPropertiesDlg::OnBnClickedButtonNext() {
    const int i = m_listModel.GetSelectedIndex();
    // Stops at the last column without wrapping: with 3 columns, index 1 goes on to 2, and at 2
    // nothing happens. With nothing selected the index is below 0 and the button does nothing.
    if (i >= 0 && i + 1 < m_model.ColumnCount()) {
        Pull();
        m_listModel.SelectColumn(i + 1);
        m_list->Refresh();
        Push();
    }
}

void CqVanduColumnPropertiesDlg::OnBnClickedButtonPrevious() {
    const int i = m_listModel.GetSelectedIndex();
    // False both for the first column (0) and for no selection, so there is no step below 0. Pull
    // has to come before SelectColumn, as the fields still belong to the old column.
    if (i > 0) {
        Pull();
        m_listModel.SelectColumn(i - 1);
        m_list->Refresh();
        Push();
    }
}

void CqVanduColumnPropertiesDlg::zomgDrop(QComboBox* combo) {
    // A dynamic_cast because ProviderTypeCombo has no Q_OBJECT of its own, which qobject_cast
    // would need. Any other combo gives null and is left as it is, as is a field that already has
    // its list.
    auto* field = dynamic_cast<ProviderTypeCombo*>(combo);
    if (!field || field->dropDown) return;
    field->makeDropDown();
}

void CqVanduColumnPropertiesDlg::OnCbnSelchangeComboTypename(int index) {
    Pull();
    // The index counts the entries in the order ProviderTypeEntries returned them, so the list
    // must not be sorted or filtered. It comes after Pull so that what the model sets for the type
    // is not overwritten by the old field texts.
    m_model.SelectProviderType(index);
    Push();
}

void CqVanduColumnPropertiesDlg::OnBnClickedButtonDatatype() {
    Pull();
    if (m_model.m_nSelected < 0) return;
    // The typed name gives the picker its starting type. If the picker is cancelled, the column
    // and the fields stay as they are.
    DBTYPE type = ColumnTypes().typeOfName(m_model.m_sType.c_str());
    if (!ColumnTypes().pickType(&type)) return;
    if (m_model.ChooseDataType(static_cast<int>(type), ShiftHeld())) m_list->Refresh();
    Push();
}

void CqVanduColumnPropertiesDlg::OnBnClickedButtonAdvanced() {
    if (m_model.m_nSelected < 0) return;
    Pull();
    m_model.SetSelected(-2);
    // Blocks until the page is closed. AdvancedClosed follows after OK and Cancel alike, and Push
    // then shows whatever has changed in the model.
    m_advanced->exec();
    m_model.AdvancedClosed();
    Push();
    m_list->setFocus();
}

void CqVanduColumnPropertiesDlg::OnBnClickedButtonColor(bool text) {
    Pull();
    const QColor chosen =
        QColorDialog::getColor(FromColorRef(text ? m_model.m_crText : m_model.m_crBack), this);
    // A cancelled color dialog returns an invalid color, and the column keeps the one it had.
    if (!chosen.isValid()) return;
    m_model.ChooseColor(text, ToColorRef(chosen));
    Push();
}

// The model decides: Accept closes the dialog, Refused shows its message, and AskOrdinals puts a
// question whose answer goes back to the model, which may then still let the dialog close.
void CqVanduColumnPropertiesDlg::OnOK() {
    Pull();
    std::string message;
    switch (m_model.OnOK(&message)) {
    case CqVanduColumnPropertiesModel::OkResult::Accept:
        accept();
        return;
    case CqVanduColumnPropertiesModel::OkResult::Refused:
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        break;
    case CqVanduColumnPropertiesModel::OkResult::AskOrdinals:
        if (m_model.OrdinalsAnswer(AfxMessageBox(message, MB_YESNO | MB_ICONQUESTION) == IDYES)) {
            accept();
            return;
        }
        break;
    }
    // Reached only when the dialog stays open. The model may have moved its selection during the
    // check, so the list and the fields are brought in line with m_nSelected.
    m_listModel.SelectColumn(m_model.m_nSelected);
    m_list->Refresh();
    Push();
    m_list->setFocus();
}

// ---- Choose Columns ----------------------------------------------------------------------

CqVanduColumnPickDlg::CqVanduColumnPickDlg(const QRbl& columns, QWidget* parent)
    : QDialog(parent), m_model(std::make_unique<CqVanduColumnPickModel>(columns)) {
    setWindowTitle(QStringLiteral("Choose Columns"));
    setFixedSize(Dlu(0, 0, 160, 185).size());
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(colctl::List));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setGeometry(Dlu(3, 24, 153, 129));
    m_ok = Button(this, colctl::OK, "OK", 22, 164, 50, 14);
    m_ok->setDefault(true);
    auto* cancel = Button(this, colctl::Cancel, "Cancel", 88, 164, 50, 14);
    Static(this, "Grid:", 6, 6, 21, 11);
    m_grid = new QLineEdit(this);
    m_grid->setObjectName(QString::number(colctl::TableName));
    m_grid->setGeometry(Dlu(33, 6, 123, 12));
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { enable(); });
    // A double click does the same as the OK button, without passing through the button's enabled
    // state; the model's own OnOK still has the last word.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where column_pick_model.h is included, because destroying the unique_ptr needs the
// complete model type.
CqVanduColumnPickDlg::~CqVanduColumnPickDlg() = default;

void CqVanduColumnPickDlg::showEvent(QShowEvent* event) {
    // Once only: a second run would rebuild the list and select everything again, losing the
    // user's choice.
    if (!m_initialized) OnInitDialog();
    QDialog::showEvent(event);
}

void CqVanduColumnPickDlg::OnInitDialog() {
    m_initialized = true;
    m_grid->setText(Q(m_model->m_sGrid));
    m_list->clear();
    for (const std::string& label : m_model->Labels())
        m_list->addItem(Q(label));
    // All columns are chosen to begin with. The explicit enable() after it covers an empty list,
    // for which no selection signal comes and the OK button would keep its initial state.
    m_list->selectAll();
    enable();
}

// Row numbers equal positions in Labels(), and they are collected in rising order: rows 0 and 2 of
// three selected give {0, 2}. SetChosen both stores the choice and tells whether OK may be
// pressed.
void CqVanduColumnPickDlg::enable() {
    std::vector<int> chosen;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected()) chosen.push_back(i);
    m_ok->setEnabled(m_model->SetChosen(chosen));
}

void CqVanduColumnPickDlg::OnOK() {
    // Hands over the current selection once more before the model checks it. The grid name is read
    // only here, as no handler follows its typing; if the model's OnOK returns false the dialog
    // stays open.
    enable();
    m_model->m_sGrid = m_grid->text().toStdString();
    if (m_model->OnOK()) accept();
}
