// Database creation and removal through the engine: a SQLite file made in a temporary folder
// (never over an existing file without a Yes), removed only after a Yes; the hint lines of a
// cancelled prompt; sources without IDBDataSourceAdmin; the Excel template branch on a fake
// Excel source; and a PostgreSQL database created and dropped on the test cluster.
#include "oledb/CqVanduOleDbEngine.h"

#include "oledb/qOleDbDataSource.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/dbprov/provider_registry.h"
#include "tests/fakes/fake_provider.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using Engine = CqVanduOleDbEngine;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotAcquire = "Could not acquire IDBDataSourceAdmin.";

com::ComPtr<IUnknown> source(const std::string& connect) {
    com::ComPtr<IUnknown> ds;
    EXPECT_TRUE(qOleDbGetDataSource(ds.put(), connect.c_str())) << connect;
    return ds;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool isSqliteDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
                  SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Questions are answered by the box hook; prompting is on only while this lives.
class Answers {
public:
    explicit Answers(int answer) : m_boxes(answer) { dbprov::setNoUi(false); }
    ~Answers() { dbprov::setNoUi(true); }
    int count() const { return m_boxes.count; }

private:
    enginetest::Boxes m_boxes;
};

} // namespace

TEST(CreateDatabase, SqliteFileIsMadeAndOpened) {
    enginetest::TempFolder folder;
    const std::string path = folder.file("new.db");
    auto ds = source("Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"");
    ASSERT_TRUE(Engine::CreateDatabase(ds.get(), nullptr, nullptr));
    EXPECT_TRUE(isSqliteDatabase(path));
    EXPECT_TRUE(Engine::IsInitialized(ds.get()));
    EXPECT_TRUE(Engine::Execute(ds.get(), "CREATE TABLE t(a)", nullptr, false, true));
    QRbl tables;
    ASSERT_TRUE(Engine::GetTables(&tables, ds.get()));
    EXPECT_EQ(tables.count(), 1);
    // Only the database file is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.file("")), fs::directory_iterator()), 1);
}

TEST(CreateDatabase, AnExistingFileIsReplacedOnlyAfterYes) {
    enginetest::TempFolder folder;
    const std::string path = folder.file("old.db");
    struct Case {
        bool prompting;
        int answer;
        bool created;
    };
    const Case cases[] = {{false, IDYES, false}, {true, IDNO, false}, {true, IDYES, true}};
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << "precious";
        std::ofstream(path + "-journal", std::ios::binary) << "an old journal";
        enginetest::Messages messages;
        enginetest::Boxes boxes(c.answer);
        dbprov::setNoUi(!c.prompting);
        auto ds = source("Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"");
        EXPECT_EQ(Engine::CreateDatabase(ds.get(), nullptr, nullptr), c.created);
        dbprov::setNoUi(true);
        EXPECT_EQ(boxes.count, c.prompting ? 1 : 0);
        if (c.created) {
            EXPECT_TRUE(isSqliteDatabase(path));
            EXPECT_FALSE(fs::exists(path + "-journal"))
                << "an old journal must not meet the new file";
        } else {
            EXPECT_EQ(bytesOf(path), "precious");
            EXPECT_TRUE(messages.has("Could not Create database."));
        }
    }
}

TEST(CreateDatabase, CancelledPromptGivesTheHintLines) {
    enginetest::Messages messages;
    auto ds = source("Provider=Kelvo.SQLite.1"); // no file: the provider asks, headless says no
    EXPECT_FALSE(Engine::CreateDatabase(ds.get(), nullptr, nullptr));
    EXPECT_TRUE(messages.has("Some providers force you to cancel from their own "
                             "IDBDataSourceAdmin::CreateDataSource dialog for new data stores."));
    EXPECT_TRUE(messages.has(
        "If you were forced to cancel, please assign required properties and try again."));
}

TEST(DestroyDatabase, SqliteFileIsRemovedOnlyAfterYes) {
    enginetest::TempFolder folder;
    const std::string path = folder.file("gone.db");
    auto ds = source("Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"");
    ASSERT_TRUE(Engine::CreateDatabase(ds.get(), nullptr, nullptr));
    {
        enginetest::Messages messages;
        EXPECT_FALSE(Engine::DestroyDatabase(ds.get())) << "headless: nobody said yes";
        Answers no(IDNO);
        EXPECT_FALSE(Engine::DestroyDatabase(ds.get()));
        EXPECT_EQ(no.count(), 1);
        EXPECT_TRUE(messages.has("Could not Destroy Database."));
        EXPECT_TRUE(fs::exists(path));
    }
    Answers yes(IDYES);
    EXPECT_TRUE(Engine::DestroyDatabase(ds.get()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(Engine::IsInitialized(ds.get()));
}

// A failure reports its own reason, never the text of an older, unrelated error: a provider name
// that does not exist is tried first, then creating over an existing file and removing a database
// are both refused.
TEST(CreateDatabase, FailuresGiveTheirOwnReasonAfterAnOlderError) {
    enginetest::TempFolder folder;
    const std::string path = folder.file("kept.db");
    std::ofstream(path, std::ios::binary) << "precious";
    struct Case {
        const char* name;
        bool create;
        const char* failure;
    };
    const Case cases[] = {{"create over a file, answered No", true, "Could not Create database."},
                          {"destroy, answered No", false, "Could not Destroy Database."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::Messages messages;
        com::ComPtr<IUnknown> none;
        EXPECT_FALSE(qOleDbGetDataSource(none.put(), "Provider=NoSuch.Provider"));
        auto ds = source("Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"");
        messages.clear();
        Answers no(IDNO);
        EXPECT_FALSE(c.create ? Engine::CreateDatabase(ds.get(), nullptr, nullptr)
                              : Engine::DestroyDatabase(ds.get()));
        const auto& lines = enginetest::Messages::all();
        const auto failure = std::find(lines.begin(), lines.end(), c.failure);
        ASSERT_NE(failure, lines.end());
        ASSERT_NE(failure, lines.begin()) << "the reason comes before the failure line";
        const std::string reason = *(failure - 1);
        EXPECT_EQ(reason.find("NoSuch"), std::string::npos) << reason;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(bytesOf(path), "precious");
    }
}

// A Data Source that names a file other than a database (a mistyped path) never removes it, even
// after a yes; an empty file is a database not yet written and goes.
TEST(DestroyDatabase, AFileThatIsNoDatabaseIsKept) {
    enginetest::TempFolder folder;
    struct Case {
        const char* name;
        const char* bytes;
        bool removed;
    };
    const Case cases[] = {{"letter.db", "Dear reader, this is no database.", false},
                          {"short.db", "SQLite", false},
                          {"empty.db", "", true}};
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        auto ds = source("Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"");
        enginetest::Messages messages;
        Answers yes(IDYES);
        EXPECT_EQ(Engine::DestroyDatabase(ds.get()), c.removed) << c.name;
        EXPECT_EQ(fs::exists(path), !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_EQ(bytesOf(path), c.bytes) << c.name;
            EXPECT_TRUE(messages.hasPrefix("IDBDataSourceAdmin: Kelvo.SQLite.1 \"" + path +
                                           "\" is not a SQLite database"))
                << c.name;
        }
    }
}

TEST(DatabaseAdmin, SourcesWithoutTheInterfaceSaySo) {
    fakes::Registration fake;
    const std::string connects[] = {
        "Provider=MSDAOSP.1;Data Source=MSXML2.DSOControl.3.0",
        std::string("Provider=") + fakes::kFakeProgId + ";Data Source=x",
    };
    for (const std::string& connect : connects) {
        enginetest::Messages messages;
        auto ds = source(connect);
        EXPECT_FALSE(Engine::CreateDatabase(ds.get(), nullptr, nullptr));
        EXPECT_FALSE(Engine::DestroyDatabase(ds.get()));
        EXPECT_EQ(std::count(messages.all().begin(), messages.all().end(), kCannotAcquire), 2)
            << connect;
    }
}

TEST(CreateDatabase, ExcelSourcesCopyTheTemplateWorkbook) {
    fakes::Registration fake;
    auto& registry = dbprov::ProviderRegistry::instance();
    const CLSID jet{0x4b564442, 0x4641, 0x4b45, {0x80, 0, 0, 0, 0, 0, 0, 0x21}};
    ASSERT_TRUE(registry.addAlias("Microsoft.Jet.OLEDB.4.0", jet, fakes::kFakeProgId));
    enginetest::TempFolder templates, work;
    const std::string folder = templates.file("");
    std::ofstream(folder + "Template.xls", std::ios::binary) << "workbook";
    fs::permissions(folder + "Template.xls", fs::perms::owner_read);
    auto excel = [](const std::string& target) {
        return source("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"Excel 8.0\";Data "
                      "Source=\"" +
                      target + "\"");
    };
    auto dataSourceOf = [](IUnknown* ds) {
        com::Variant v;
        Engine::GetProperty(&v, ds, eqOleDbPropDataSource, DBPROPSET_DBINIT,
                            DBPROP_INIT_DATASOURCE);
        return v.toUtf8();
    };

    // A new target: the copy is writable although the template is not.
    const std::string fresh = work.file("fresh.xls");
    auto ds = excel(fresh);
    ASSERT_TRUE(Engine::CreateDatabase(ds.get(), nullptr, folder.c_str()));
    EXPECT_EQ(bytesOf(fresh), "workbook");
    EXPECT_TRUE((fs::status(fresh).permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_EQ(dataSourceOf(ds.get()), fresh);

    // An existing target asks first; No leaves it alone.
    const std::string existing = work.file("existing.xls");
    std::ofstream(existing, std::ios::binary) << "mine";
    {
        enginetest::Boxes no(IDNO);
        EXPECT_FALSE(Engine::CreateDatabase(excel(existing).get(), nullptr, folder.c_str()));
        EXPECT_EQ(no.count, 1);
        EXPECT_EQ(bytesOf(existing), "mine");
    }
    // Without the template (or without a template folder) the provider is asked, which here
    // cannot create anything.
    enginetest::Messages messages;
    EXPECT_FALSE(Engine::CreateDatabase(excel(work.file("b.xls")).get(), nullptr,
                                        work.file("nothing/").c_str()));
    EXPECT_FALSE(Engine::CreateDatabase(excel(work.file("c.xls")).get(), nullptr, nullptr));
    EXPECT_EQ(std::count(messages.all().begin(), messages.all().end(), kCannotAcquire), 2);
    EXPECT_FALSE(fs::exists(work.file("b.xls")));
    registry.remove("Microsoft.Jet.OLEDB.4.0");
    qOleDbProvider::ClearExceptions();
}

TEST(DatabaseAdmin, PostgresDatabaseIsCreatedWithAQuotedNameAndDropped) {
    enginetest::PostgresServer server;
    if (!server.available()) GTEST_SKIP() << server.reason();
    // The server's connection string without its database, then a name that needs quoting.
    std::string connect = server.engineConnection();
    connect = connect.substr(0, connect.find(";Initial Catalog="));
    const std::string rest = server.engineConnection().substr(connect.size());
    const std::string user = rest.substr(rest.find(";User ID="));
    const std::string name = "kelvo new \"db\" i23";
    const std::string target =
        connect + ";Initial Catalog=\"" + std::string("kelvo new \"\"db\"\" i23") + "\"" + user;
    enginetest::DirectOdbc direct(server.directConnection());
    ASSERT_TRUE(direct);
    auto count = [&] {
        return direct.query("SELECT count(*) FROM pg_database WHERE datname = 'kelvo new \"db\" "
                            "i23'")[0][0];
    };
    direct.exec("DROP DATABASE IF EXISTS \"kelvo new \"\"db\"\" i23\"");

    auto ds = source(target);
    ASSERT_TRUE(Engine::CreateDatabase(ds.get(), nullptr, nullptr));
    EXPECT_EQ(count(), "1");
    EXPECT_TRUE(Engine::IsInitialized(ds.get()));
    EXPECT_EQ(Engine::GetDisplayName(ds.get()), name);
    {
        enginetest::Messages messages;
        auto again = source(target);
        EXPECT_FALSE(Engine::CreateDatabase(again.get(), nullptr, nullptr)) << "it exists now";
        EXPECT_TRUE(messages.has("Could not Create database."));
    }
    {
        Answers no(IDNO);
        EXPECT_FALSE(Engine::DestroyDatabase(ds.get()));
        EXPECT_EQ(count(), "1");
    }
    Answers yes(IDYES);
    EXPECT_TRUE(Engine::DestroyDatabase(ds.get()));
    EXPECT_EQ(count(), "0");
}
