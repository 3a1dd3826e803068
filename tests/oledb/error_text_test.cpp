// The engine's error text: records of the thread's error object (with the count when there are
// several), the fallbacks, the clean-up of line ends and the final full stop, and the prefix of
// qOleDbSetError, and the text PrintError(hr, text) shows.
#include "oledb/qOleDbError.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "platform/dbprov/error_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
void post(const char* description) {
    dbprov::postError({E_FAIL, {}, IID_NULL, description, "Src", "", 0});
}
} // namespace

TEST(OleDbErrorText, BuildsFromRecordsAndNormalises) {
    dbprov::clearErrors();
    post("first failure\r\n");
    post("second one.");
    const std::string two = qOleDbError(E_FAIL);
    EXPECT_EQ(two.rfind("2 errors: ", 0), 0u) << two;
    EXPECT_NE(two.find("first failure"), std::string::npos);
    EXPECT_EQ(two.find('\r'), std::string::npos);
    EXPECT_EQ(two.find('\n'), std::string::npos);
    EXPECT_EQ(two.back(), '.');
    EXPECT_EQ(two.find(".."), std::string::npos) << two;

    dbprov::clearErrors();
    post("\tTabbed text\r\n");
    const std::string one = qOleDbError(E_FAIL);
    EXPECT_EQ(one.find("errors:"), std::string::npos);
    EXPECT_NE(one.find("Tabbed text."), std::string::npos) << one;
    EXPECT_EQ(one.find('\t'), std::string::npos);

    // A driver's question ends its own sentence.
    dbprov::clearErrors();
    post("Is the server running on that host?\n");
    const std::string question = qOleDbError(E_FAIL);
    EXPECT_EQ(question.substr(question.size() - 5), "host?") << question;

    // Without an error object: the system text of the code, ending in one full stop.
    dbprov::clearErrors();
    const std::string plain = qOleDbError(E_FAIL);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.back(), '.');
    EXPECT_NE(plain.substr(0, plain.size() - 1).back(), '.');
}

TEST(OleDbErrorText, SetErrorPutsThePrefixDirectlyInFront) {
    dbprov::clearErrors();
    post("no such table: t");
    qOleDbSetError(DB_E_NOTABLE, "Error executing x.");
    EXPECT_EQ(ghrqOleDbError, DB_E_NOTABLE);
    EXPECT_EQ(gsqOleDbErrorMessage.rfind("Error executing x.", 0), 0u);
    EXPECT_NE(gsqOleDbErrorMessage.find("no such table: t."), std::string::npos);
    EXPECT_NE(gsqOleDbErrorMessage.substr(18, 1), " "); // nothing between prefix and text
    qOleDbClearError();
    EXPECT_EQ(ghrqOleDbError, 0);
    EXPECT_TRUE(gsqOleDbErrorMessage.empty());
}

namespace {
std::vector<std::pair<std::string, bool>> g_shown; // text, as an error
void collectResults(const char* text, bool, bool, bool, bool error) {
    g_shown.emplace_back(text ? text : "<null>", error);
}
} // namespace

// The engine gives PrintError(hr, text) its text: the last error when one is set, else the
// records of hr, so that the provider's own words reach the user.
TEST(OleDbErrorText, PrintErrorShowsTheLastErrorElseTheCodeText) {
    CqVanduAgentManager::Instance().pfnResults = collectResults;
    g_shown.clear();
    dbprov::clearErrors();
    qOleDbClearError();
    PrintError(E_NOINTERFACE, "Could not read.");
    dbprov::clearErrors();
    EXPECT_EQ(g_shown, (std::vector<std::pair<std::string, bool>>{
                           {qOleDbError(E_NOINTERFACE), false}, {"Could not read.", true}}));

    g_shown.clear();
    post("Table 'Orders' is locked.");
    qOleDbSetError(E_FAIL, "Error reading Orders. ");
    PrintError(ghrqOleDbError, nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].first, gsqOleDbErrorMessage);
    EXPECT_EQ(g_shown[0].first.rfind("Error reading Orders. ", 0), 0u) << g_shown[0].first;
    EXPECT_NE(g_shown[0].first.find("Table 'Orders' is locked."), std::string::npos);
    qOleDbClearError();
    CqVanduAgentManager::Instance().pfnResults = nullptr;
}
