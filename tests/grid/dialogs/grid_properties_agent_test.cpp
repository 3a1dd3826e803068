// The grid properties dialog and a pending change of agent: a grid whose agent the user took
// away ("<No Agent>") keeps that choice when its properties are opened again and confirmed.
#include "grid/dialogs/CqVanduGridDocPropertiesDlg.h"

#include "core/values/value_codes.h"
#include "grid/grid_lists.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(GridPropertiesAgent, APendingChangeToNoAgentSurvivesOpeningThePropertiesAgain) {
    struct Case {
        const char* pending; // null: no change of agent pending
        const char* shown;   // the agent the dialog starts on
    };
    const Case cases[] = {
        {"", ""},
        {"CqVanduAgentOther", "CqVanduAgentOther"},
        {nullptr, "CqVanduAgentOleDb"},
    };
    EnsureQApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending ? c.pending : "(none)");
        CqVanduGridDocPropertiesDlg dialog;
        dialog.m_rbProperties = QRb(gridcode::Agent, "CqVanduAgentOleDb");
        if (c.pending) dialog.m_rbProperties.append(QRb(gridcode::NewAgent, c.pending));
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.m_sAgent, c.shown);

        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const resbuf* p = dialog.m_rbProperties.getrb();
        EXPECT_EQ(rbfindcode(p, gridcode::NewAgent) != nullptr, c.pending != nullptr);
        if (c.pending) {
            EXPECT_EQ(gridlists::CodeText(p, gridcode::NewAgent), c.pending);
        }
        EXPECT_EQ(gridlists::CodeText(p, gridcode::Agent), "CqVanduAgentOleDb");
    }
}

} // namespace
