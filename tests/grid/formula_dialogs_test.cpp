// The Formula dialog's decisions (first choice, Column Default label, Edit button) headless and
// through its window, the script edit dialog's result, and both windows' screenshots.
#include "grid_fixture.h"

#include "grid/dialogs/CqVanduFormulaDlg.h"
#include "grid/dialogs/CqVanduScriptEditDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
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
    gridtest::EnsureApp();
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

TEST(ScriptEditDialog, GivesTheBodyWithCrLfAndTheBoxOnlyWhenShown) {
    gridtest::EnsureApp();
    struct Case {
        bool show;
        bool boxAfter; // what the request holds after the user ticked the box
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        CqVanduScriptEditRequest request{"Function F(nCol, nRow)", "\tF = 1", "End Function",
                                         c.show, false};
        CqVanduScriptEditDlg dialog(request);
        EXPECT_EQ(dialog.ColumnDefaultBox()->isVisibleTo(&dialog), c.show);
        dialog.BodyEdit()->setPlainText("\tF = 1\n\tF = F + 1");
        dialog.ColumnDefaultBox()->setChecked(true);
        dialog.TakeResult(&request);
        EXPECT_EQ(request.body, "\tF = 1\r\n\tF = F + 1");
        EXPECT_EQ(request.columnDefault, c.boxAfter);
    }
}

TEST(FormulaDialogs, AreShownForTheirScreenshots) {
    gridtest::EnsureApp();
    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    CqVanduFormulaTypeDlg type(Model{kFormulaChoiceColumnDefault, 2});
    type.show();
    CqVanduScriptEditDlg edit({"Function FormulaColUnitPrice(nCol, nRow)",
                               "\tFormulaColUnitPrice = \"Value\"", "End Function", true, true});
    edit.show();
    QApplication::processEvents();
    EXPECT_TRUE(type.grab().save(shots + "/formula-type.png"));
    EXPECT_TRUE(edit.grab().save(shots + "/script-edit.png"));
}

} // namespace
