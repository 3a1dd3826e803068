// The Formula dialog: six radio buttons in the group "Type", the Edit button that is enabled
// only where there is a formula to edit, OK and Cancel.
#include "grid/dialogs/CqVanduFormulaDlg.h"

#include "core/services/code_tables.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

FormulaTypeAsk& InstalledAsk() {
    static FormulaTypeAsk ask;
    return ask;
}

struct ChoiceButtonInfo {
    int choice;
    int id; // the control id, kept as the button's object name
    const char* text;
};

// In the order the group shows them.
constexpr ChoiceButtonInfo kChoices[] = {
    {1, 1074, "&Global Function"}, {2, 1075, "Co&lumn Function"}, {3, 1076, "&Cell Function"},
    {4, 1078, "&Expression"},      {-1, 1073, "&Column Default"}, {0, 1077, "&None"},
};

} // namespace

int CqVanduFormulaTypeModel::InitialChoice(bool cellEmpty, bool cellHasFormula, int cellKind) {
    if (cellEmpty) return kFormulaChoiceColumnDefault;
    return cellHasFormula ? cellKind : 0;
}

std::string CqVanduFormulaTypeModel::ColumnDefaultLabel() const {
    std::string label = "&Column Default";
    if (const char* name =
            gVanduFormulaInfoType(static_cast<Vandu::eFormulaType>(columnFormulaType)))
        label += std::string(" (") + name + ")";
    return label;
}

bool CqVanduFormulaTypeModel::EditEnabled() const {
    if (choice == 0) return false;
    return choice != kFormulaChoiceColumnDefault || columnFormulaType != 0;
}

CqVanduFormulaTypeDlg::CqVanduFormulaTypeDlg(const CqVanduFormulaTypeModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName(QStringLiteral("Formula382"));
    setWindowTitle(tr("Formula"));
    auto* group = new QGroupBox(tr("Type"), this);
    auto* choices = new QVBoxLayout(group);
    for (const ChoiceButtonInfo& info : kChoices) {
        const QString text = info.choice == kFormulaChoiceColumnDefault
                                 ? QString::fromStdString(m_model.ColumnDefaultLabel())
                                 : QString::fromLatin1(info.text);
        auto* button = new QRadioButton(text, group);
        button->setObjectName(QStringLiteral("formulaType%1").arg(info.id));
        button->setChecked(info.choice == m_model.choice);
        connect(button, &QRadioButton::clicked, this, &CqVanduFormulaTypeDlg::OnChoiceClicked);
        choices->addWidget(button);
        m_apChoice[info.choice + 1] = button;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pEdit = buttons->addButton(tr("&Edit"), QDialogButtonBox::ActionRole);
    m_pEdit->setObjectName(QStringLiteral("formulaEdit100"));
    m_pEdit->setEnabled(m_model.EditEnabled());
    connect(m_pEdit, &QPushButton::clicked, this, [this] { CloseWith(kFormulaDlgEdit); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { CloseWith(kFormulaDlgOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

CqVanduFormulaTypeDlg::~CqVanduFormulaTypeDlg() = default;

QRadioButton* CqVanduFormulaTypeDlg::ChoiceButton(int choice) const {
    return choice >= -1 && choice <= 4 ? m_apChoice[choice + 1] : nullptr;
}

int CqVanduFormulaTypeDlg::CheckedChoice() const {
    // Global, Column, Cell, Expression, None; the column default when none of them is set.
    for (int choice : {1, 2, 3, 4, 0})
        if (m_apChoice[choice + 1]->isChecked()) return choice;
    return kFormulaChoiceColumnDefault;
}

void CqVanduFormulaTypeDlg::OnChoiceClicked() {
    m_model.choice = CheckedChoice();
    m_pEdit->setEnabled(m_model.EditEnabled());
}

void CqVanduFormulaTypeDlg::CloseWith(int answer) {
    m_model.choice = CheckedChoice();
    done(answer);
}

int AskFormulaType(CqVanduFormulaTypeModel& model, QWidget* parent) {
    if (InstalledAsk()) return InstalledAsk()(model, parent);
    CqVanduFormulaTypeDlg dialog(model, parent);
    const int answer = dialog.DoModal();
    if (answer == kFormulaDlgOk || answer == kFormulaDlgEdit) model = dialog.Model();
    return answer == kFormulaDlgOk || answer == kFormulaDlgEdit ? answer : kFormulaDlgCancel;
}

FormulaTypeAsk SetFormulaTypeAsk(FormulaTypeAsk ask) {
    FormulaTypeAsk previous = std::move(InstalledAsk());
    InstalledAsk() = std::move(ask);
    return previous;
}
