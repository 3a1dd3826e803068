// The Formula dialog's decisions (first choice, Column Default label, Edit button) headless and
// through its window, and its screenshot.
#include "grid_fixture.h"

#include "grid/dialogs/CqVanduFormulaDlg.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>

namespace {

using Model = CqVanduFormulaTypeModel;

TEST(FormulaTypeModel, TheFirstChoiceFollowsTheCell) {
    struct Case {
        bool empty, formula;
        int kind, choice;
    } cases[] = {{true, false, 2, kFormulaChoiceColumnDefault}, // empty: the column's default
                 {false, true, 1, 1},
                 {false, true, 4, 4},
                 {false, false, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Model::InitialChoice(c.empty, c.formula, c.kind), c.choice) << c.kind;
}

TEST(FormulaTypeModel, EditNeedsAFormulaAndTheDefaultNamesTheColumnsType) {
    struct Case {
        int choice, columnType;
        bool edit;
        const char* label;
    } cases[] = {
        {kFormulaChoiceColumnDefault, 0, false, "&Column Default (<none>)"},
        {kFormulaChoiceColumnDefault, 2, true, "&Column Default (Column)"},
        {0, 2, false, "&Column Default (Column)"},
        {1, 0, true, "&Column Default (<none>)"},
        {4, 3, true, "&Column Default (Cell)"},
        {kFormulaChoiceColumnDefault, 9, true, "&Column Default"},
    };
    for (const Case& c : cases) {
        Model m{c.choice, c.columnType};
        EXPECT_EQ(m.EditEnabled(), c.edit) << c.choice << "/" << c.columnType;
        EXPECT_EQ(m.ColumnDefaultLabel(), c.label) << c.columnType;
    }
}

TEST(FormulaTypeDialog, RadioClicksSetEditAndOkOrEditCloseWithTheChoice) {
    EnsureQApp();
    CqVanduFormulaTypeDlg dialog(Model{kFormulaChoiceColumnDefault, 0});
    ASSERT_TRUE(dialog.ChoiceButton(kFormulaChoiceColumnDefault)->isChecked());
    EXPECT_EQ(dialog.ChoiceButton(kFormulaChoiceColumnDefault)->text(), "&Column Default (<none>)");
    EXPECT_FALSE(dialog.EditButton()->isEnabled());
    dialog.ChoiceButton(3)->click();
    EXPECT_TRUE(dialog.EditButton()->isEnabled());
    EXPECT_EQ(dialog.Model().choice, 3);
    dialog.ChoiceButton(0)->click();
    EXPECT_FALSE(dialog.EditButton()->isEnabled());
    dialog.ChoiceButton(4)->click();
    dialog.EditButton()->click();
    EXPECT_EQ(dialog.result(), kFormulaDlgEdit);
    EXPECT_EQ(dialog.Model().choice, 4);
}

TEST(FormulaDialogs, IsShownForItsScreenshot) {
    EnsureQApp();
    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    CqVanduFormulaTypeDlg type(Model{kFormulaChoiceColumnDefault, 2});
    type.show();
    QApplication::processEvents();
    EXPECT_TRUE(type.grab().save(shots + "/formula-type.png"));
}

} // namespace
