// The Functions dialog of a Basic script: which names Add, Edit and Delete take, the list kept
// from the names, and the view's Functions command applying what the dialog returns (new
// functions made from the template, removed ones gone, the chosen one shown; Cancel changes
// nothing); and the offscreen picture of the dialog.
#include "docs_fixture.h"

#include "script/docs/CqScriptFunctionDlg.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>

namespace {

using docstest::Basic;

std::vector<std::string> Listed(const CqScriptFunctionDlg& dlg) {
    std::vector<std::string> names;
    for (int i = 0; i < dlg.List()->count(); ++i)
        names.push_back(dlg.List()->item(i)->text().toStdString());
    return names;
}

struct FunctionsDialog : ::testing::Test {
    void SetUp() override { EnsureQApp(); }
};

TEST_F(FunctionsDialog, NamesAddEditAndDeleteTake) {
    struct Case {
        const char* name;
        bool add;
        bool existing;
    };
    const Case cases[] = {
        {"", false, false},     {"Main", false, false},   {"Formula", false, false},
        {"main", true, false},  {"formula", true, false}, {"two words", false, false},
        {"price", false, true}, {"Total", true, false},
    };
    CqScriptFunctionDlg dlg;
    dlg.m_functions = {"Price"};
    dlg.FillList();
    for (const Case& c : cases) {
        dlg.SetName(c.name);
        EXPECT_EQ(dlg.CanAdd(), c.add) << c.name;
        EXPECT_EQ(dlg.CanEditOrDelete(), c.existing) << c.name;
    }
}

TEST_F(FunctionsDialog, AddDeleteAndTheListSelection) {
    CqScriptFunctionDlg dlg;
    dlg.m_functions = {"Price", "Tax"};
    dlg.FillList();
    dlg.SetName("Total");
    dlg.OnAdd();
    EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"Price", "Tax", "Total"}));
    EXPECT_EQ(dlg.List()->currentItem()->text(), "Total");
    dlg.OnAdd(); // an existing name is not added twice
    EXPECT_EQ(dlg.m_functions.size(), 3u);

    dlg.List()->setCurrentRow(0);
    EXPECT_EQ(dlg.NameEdit()->text(), "Price") << "a chosen entry goes into the name";
    dlg.SetName("PRICE");
    dlg.OnDelete();
    EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"Tax", "Total"}));
    EXPECT_FALSE(dlg.CanEditOrDelete());
}

TEST_F(FunctionsDialog, TheCommandAppliesWhatTheDialogReturns) {
    Basic basic;
    ASSERT_TRUE(basic.create());
    CqVanduScriptEditorView& view = *basic.view;
    ASSERT_TRUE(view.SetProcedureText(kGeneralObject, "Old", "\tOld = 1", nullptr, 0, false));
    ASSERT_TRUE(view.SetProcedureText(kGeneralObject, "Main", "\tx = 1", nullptr, 0, false));
    basic.doc->SetModifiedFlag(false);

    // Cancel: nothing changes.
    auto previous = CqScriptFunctionDlg::SetRunHook([](CqScriptFunctionDlg& dlg) {
        dlg.SetName("Price");
        dlg.OnAdd();
        return int(QDialog::Rejected);
    });
    const std::string before = view.GetModuleText();
    EXPECT_TRUE(view.OnCmdMsg(ID_QV_SCRIPT_FUNCTIONS, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(view.GetModuleText(), before);
    EXPECT_FALSE(basic.doc->IsModified());

    std::vector<std::string> offered;
    CqScriptFunctionDlg::SetRunHook([&](CqScriptFunctionDlg& dlg) {
        offered = dlg.m_functions;
        dlg.SetName("old");
        dlg.OnDelete();
        dlg.SetName("Price");
        dlg.OnAdd();
        dlg.OnEdit();
        return dlg.result();
    });
    EXPECT_TRUE(view.OnCmdMsg(ID_QV_SCRIPT_FUNCTIONS, CN_COMMAND, nullptr, nullptr));
    CqScriptFunctionDlg::SetRunHook(previous);
    EXPECT_EQ(offered, std::vector<std::string>{"Old"}) << "Main is not a formula function";
    EXPECT_EQ(view.FindModuleProcedure(kGeneralObject, "Old"), nullptr);
    std::string text;
    ASSERT_TRUE(view.GetProcedureText(kGeneralObject, "Price", text, nullptr, false));
    EXPECT_EQ(text, "\tPrice = \"Value\"");
    EXPECT_EQ(view.GetEditCtrl()->GetText(),
              "Function Price(nCol, nRow)\r\n\tPrice = \"Value\"\r\nEnd Function\r\n\r\n");
    EXPECT_EQ(view.GetCurrentProcedure(), "Price");
    EXPECT_TRUE(basic.doc->IsModified());
}

TEST_F(FunctionsDialog, Screenshot) {
    CqScriptFunctionDlg dlg;
    dlg.m_functions = {"Margin", "Price", "Tax"};
    dlg.SetName("Price");
    dlg.FillList();
    dlg.resize(360, 240);
    dlg.show();
    QCoreApplication::processEvents();
    const QString out = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(dlg.grab().toImage().save(out + "/script-functions-dialog.png", "PNG"));
}

} // namespace
