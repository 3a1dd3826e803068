// The Macros and New Macro dialogs: the Macros dialog's logic without a window (opening, the
// button states, Add, Add Global, Delete and its three endings), the New Macro name rule, and
// both windows offscreen, which follow their logic and are saved as pictures under
// build/screenshots/.
#include "script/macros/CqScriptMacrosDlg.h"
#include "script/macros/macro_dialog_models.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr const char* kFile = "/home/u/sales.qvb";

// A dialog opened for kFile with the script's functions Total and Avg (and Main) and two
// macros, one bare and one of another file.
MacrosDialogModel openedModel() {
    MacrosDialogModel m;
    m.m_aMacros = {"total", "Report (/home/u/report.qvb)"};
    m.m_aFunctions = {"Total", "Avg", "Main"};
    m.m_strFile = kFile;
    m.Open();
    return m;
}

int indexOf(const MacrosDialogModel& m, const std::string& item) {
    const auto& items = m.Items();
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : int(it - items.begin());
}

void saveScreenshot(QWidget& w, const char* name) {
    w.show();
    QApplication::processEvents();
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(w.grab().toImage().save(dir + "/" + name, "PNG"));
}

} // namespace

TEST(MacrosDialogModel, OpeningSortsBothBoxesAndPreselectsTheFunction) {
    MacrosDialogModel m = openedModel();
    EXPECT_EQ(m.Title(), std::string("Macros (") + kFile + ")");
    EXPECT_EQ(m.Functions(), (std::vector<std::string>{"Avg", "Main", "Total"}));
    EXPECT_EQ(m.FunctionText(), "Avg") << "without a preselection the first function";
    EXPECT_EQ(m.Items(), (std::vector<std::string>{"Report (/home/u/report.qvb)", "total"}));
    EXPECT_EQ(m.Selected(), -1);
    EXPECT_FALSE(m.FocusOnList());

    struct Case {
        const char* preselect;
        const char* chosen; // "" when nothing is chosen
    };
    const Case cases[] = {{"Total", "Total"}, {"ma", "Main"}, {"Nothing", ""}};
    for (const Case& c : cases) {
        MacrosDialogModel p;
        p.m_aFunctions = {"Total", "Avg", "Main"};
        p.m_strFunction = c.preselect;
        p.Open();
        EXPECT_EQ(p.FunctionText(), c.chosen) << c.preselect;
    }

    // Without a script: no file, no functions, the focus in the list.
    MacrosDialogModel bare;
    bare.m_aMacros = {"A"};
    bare.Open();
    EXPECT_EQ(bare.Title(), "Macros");
    EXPECT_FALSE(bare.FunctionsEnabled());
    EXPECT_TRUE(bare.FocusOnList());
    EXPECT_FALSE(bare.CanAdd());
    EXPECT_FALSE(bare.CanAddGlobal());
}

TEST(MacrosDialogModel, ButtonStatesFollowTheFunctionAndTheSelectedItem) {
    struct Case {
        const char* function;
        const char* selected; // "" for none
        bool add, addGlobal, remove, editRun;
    };
    const Case cases[] = {
        // "total" is in the list ignoring case: no second Add; its global entry is new.
        {"Total", "", false, true, false, false},
        {"Avg", "", true, true, false, false},
        {"", "", false, false, false, false},
        // A bare macro runs only where its procedure is, spelt exactly ("total" is not
        // "Total") ...
        {"Avg", "total", true, true, true, false},
        // ... a macro with a file always can.
        {"Avg", "Report (/home/u/report.qvb)", true, true, true, true},
    };
    for (const Case& c : cases) {
        MacrosDialogModel m = openedModel();
        m.ChooseFunction(c.function);
        m.Select(indexOf(m, c.selected));
        const std::string what = std::string(c.function) + "/" + c.selected;
        EXPECT_EQ(m.CanAdd(), c.add) << what;
        EXPECT_EQ(m.CanAddGlobal(), c.addGlobal) << what;
        EXPECT_EQ(m.CanDelete(), c.remove) << what;
        EXPECT_EQ(m.CanEdit(), c.editRun) << what;
        EXPECT_EQ(m.CanRun(), c.editRun) << what;
    }
}

TEST(MacrosDialogModel, AddAddGlobalAndDeleteChangeTheSortedListAndSelectWhatWasAdded) {
    MacrosDialogModel m = openedModel();
    m.ChooseFunction("Avg");
    m.Add();
    EXPECT_EQ(m.Items()[size_t(m.Selected())], "Avg");
    EXPECT_FALSE(m.CanAdd());
    m.AddGlobal();
    const std::string global = std::string("Avg (") + kFile + ")";
    EXPECT_EQ(m.Items()[size_t(m.Selected())], global);
    EXPECT_FALSE(m.CanAddGlobal());
    EXPECT_EQ(m.Items(),
              (std::vector<std::string>{"Avg", global, "Report (/home/u/report.qvb)", "total"}));
    m.Select(indexOf(m, "total"));
    m.Delete();
    EXPECT_EQ(m.Selected(), -1);
    EXPECT_EQ(indexOf(m, "total"), -1);
    m.Delete(); // nothing selected: nothing happens
    EXPECT_EQ(m.Items().size(), 3u);
}

TEST(MacrosDialogModel, EndingsWriteTheListAndTheChosenEntry) {
    MacrosDialogModel m = openedModel();
    EXPECT_FALSE(m.Run()) << "Run without a selection does not end the dialog";
    EXPECT_FALSE(m.Edit());
    m.Select(indexOf(m, "Report (/home/u/report.qvb)"));
    ASSERT_TRUE(m.Edit());
    EXPECT_EQ(m.m_strEdit, "Report (/home/u/report.qvb)");
    EXPECT_EQ(m.m_aMacros, m.Items());
    ASSERT_TRUE(m.Run());
    EXPECT_EQ(m.m_strRun, "Report (/home/u/report.qvb)");
    EXPECT_TRUE(m.m_strEdit.empty());
    ASSERT_TRUE(m.Ok());
    EXPECT_TRUE(m.m_strRun.empty());
    EXPECT_TRUE(m.m_strEdit.empty());
}

TEST(NewMacroName, MainFormulaBlanksAndEmptyNamesAreRefused) {
    // Names the script language cannot take as a procedure would stop the whole script from
    // parsing (every formula of its grid with it).
    const std::pair<const char*, bool> cases[] = {
        {"Macro", true},       {"Total2", true},     {"", false},        {"Main", false},
        {"MAIN", false},       {"formula", false},   {"Formula", false}, {"Two words", false},
        {" Lead", false},      {"FormulaX", true},   {"Mains", true},    {"net_total", true},
        {"my-macro", false},   {"2go", false},       {"a.b", false},     {"Run()", false},
        {"_x", false},         {"Tab\there", false}, {"Dim", false},     {"end", false},
        {"Rem", false},        {"Remove", true},     {"DimSum", true},   {"Gr\u00f6\u00dfe", true},
        {"\u00a0Lead", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(IsValidMacroName(name), valid) << '"' << name << '"';
}

TEST(MacrosDialogWindow, ButtonsFollowTheModelAndRunEndsWithTheChosenEntry) {
    EnsureQApp();
    MacrosDialogModel m;
    m.m_aMacros = {"total", "Report (/home/u/report.qvb)"};
    m.m_aFunctions = {"Total", "Avg", "Main"};
    m.m_strFile = kFile;
    CqScriptMacrosDlg dialog(m);
    EXPECT_EQ(dialog.windowTitle().toStdString(), std::string("Macros (") + kFile + ")");
    EXPECT_EQ(dialog.FunctionBox()->currentText(), "Avg");
    ASSERT_EQ(dialog.MacroList()->count(), 2);
    EXPECT_TRUE(dialog.Button(1090)->isEnabled());  // Add
    EXPECT_FALSE(dialog.Button(1089)->isEnabled()); // Delete
    EXPECT_FALSE(dialog.Button(1096)->isEnabled()); // Run

    dialog.Button(1090)->click();
    ASSERT_EQ(dialog.MacroList()->count(), 3);
    EXPECT_EQ(dialog.MacroList()->currentItem()->text(), "Avg");
    EXPECT_FALSE(dialog.Button(1090)->isEnabled());
    EXPECT_TRUE(dialog.Button(1096)->isEnabled());
    saveScreenshot(dialog, "macros-dialog.png");

    dialog.MacroList()->setCurrentRow(0);
    dialog.Button(1096)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m.m_strRun, "Avg");
    EXPECT_EQ(m.m_aMacros.size(), 3u);
}

TEST(NewMacroWindow, OkIsEnabledOnlyForAValidName) {
    EnsureQApp();
    CqScriptNewMacroDlg dialog;
    saveScreenshot(dialog, "new-macro-dialog.png");
    EXPECT_EQ(dialog.NameEdit()->text(), "Macro");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    for (const char* name : {"formula", "Two words", ""}) {
        dialog.NameEdit()->setText(QString::fromLatin1(name));
        EXPECT_FALSE(dialog.OkButton()->isEnabled()) << name;
    }
    dialog.NameEdit()->setText(QStringLiteral("Total"));
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strName, "Total");
}
