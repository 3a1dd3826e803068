// Data sources and sessions through the engine: the prompting policy against a scripted prompt
// service, a real SQLite file opened from a connection string, display names, the shared
// session, single properties, the open helper's branches and the provider quirk flags.
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"

#include "core/services/trackers.h"
#include "tests/fakes/fake_provider.h"
#include "tests/oledb/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

using Engine = CqVanduOleDbEngine;

namespace {

// Answers prompts as the test says and counts them.
class ScriptedPrompts : public dbprov::PromptHandler {
public:
    bool dialogOk = false;
    bool completeOk = false;
    int dialogs = 0;
    int completes = 0;

    HRESULT promptDataSource(IUnknown* existing, DBPROMPTOPTIONS, QWidget*,
                             com::ComPtr<IUnknown>*) override {
        ++dialogs;
        if (!dialogOk) return DB_E_CANCELED;
        fakes::fakeScript().initializeResult = S_OK; // the user fixed what was wrong
        if (existing) setDataSource(existing);
        return S_OK;
    }
    HRESULT completeProperties(IUnknown* ds, const std::vector<DBPROPID>&, QWidget*) override {
        ++completes;
        if (!completeOk) return DB_E_CANCELED;
        setDataSource(ds);
        return S_OK;
    }
    HRESULT promptFileName(QWidget*, DBPROMPTOPTIONS, const std::string&, const std::string&,
                           std::string*) override {
        return DB_E_CANCELED;
    }

private:
    static void setDataSource(IUnknown* ds) {
        Engine::SetProperty(ds, com::Variant::fromUtf8("chosen"), eqOleDbPropDataSource,
                            DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    }
};

class PromptGuard {
public:
    explicit PromptGuard(dbprov::PromptHandler* h) {
        dbprov::setPromptHandler(h);
        dbprov::setNoUi(false);
    }
    ~PromptGuard() {
        dbprov::setPromptHandler(nullptr);
        dbprov::setNoUi(true);
    }
};

enum class Open { Ok, Fail, Cancel };

com::ComPtr<IUnknown> fakeSource(Open open) {
    // Cancel: no Data Source, so a source allowed to prompt asks and is cancelled.
    std::string connect = std::string("Provider=") + fakes::kFakeProgId +
                          (open == Open::Cancel ? "" : ";Data Source=x");
    fakes::fakeScript().initializeResult = open == Open::Fail ? E_FAIL : S_OK;
    com::ComPtr<IUnknown> ds;
    EXPECT_TRUE(qOleDbGetDataSource(ds.put(), connect.c_str()));
    return ds;
}

std::string makeSqliteFile(const enginetest::TempFolder& folder, const std::string& name) {
    std::string path = folder.file(name);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(a);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

} // namespace

TEST(DataSourcePolicy, ShowTimesOpenTimesDialog) {
    fakes::Registration fake;
    struct Case {
        int show;
        Open open;
        bool dialogOk;
        bool result;
        HRESULT phr;
        int dialogs;
        int completes;
    };
    const Case cases[] = {
        {0, Open::Ok, false, true, S_OK, 0, 0},
        {0, Open::Fail, true, true, S_OK, 1, 0},
        {0, Open::Fail, false, false, DB_E_CANCELED, 1, 0},
        {0, Open::Cancel, true, false, DB_E_CANCELED, 0, 1}, // a cancelled provider prompt ends it
        {1, Open::Ok, true, true, S_OK, 1, 0},
        {1, Open::Ok, false, false, DB_E_CANCELED, 1, 0},
        {1, Open::Fail, false, false, DB_E_CANCELED, 1, 0},
        {1, Open::Cancel, true, true, S_OK, 1, 0}, // the dialog supplied what was missing
        {2, Open::Ok, true, true, S_OK, 0, 0},
        {2, Open::Fail, true, false, E_FAIL, 0, 0},
        {2, Open::Cancel, true, true, S_OK, 0, 0}, // no prompting: the provider opens as it is
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.dialogOk = c.dialogOk;
        PromptGuard guard(&prompts);
        com::ComPtr<IUnknown> ds = fakeSource(c.open);
        IUnknown* raw = ds.get();
        HRESULT phr = 12345;
        const bool result = Engine::InitDataSource(&raw, nullptr, c.show, &phr);
        SCOPED_TRACE(testing::Message()
                     << "show " << c.show << " open " << int(c.open) << " dialog " << c.dialogOk);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(phr, c.phr);
        EXPECT_EQ(prompts.dialogs, c.dialogs);
        EXPECT_EQ(prompts.completes, c.completes);
        EXPECT_EQ(Engine::IsInitialized(raw), c.result);
    }
}

TEST(DataSourcePolicy, NoPromptDuringAutomationCalls) {
    fakes::Registration fake;
    ScriptedPrompts prompts;
    prompts.dialogOk = true;
    PromptGuard guard(&prompts);
    CqAutomationTracker automation;
    for (Open open : {Open::Fail, Open::Cancel}) {
        com::ComPtr<IUnknown> ds = fakeSource(open);
        IUnknown* raw = ds.get();
        HRESULT phr = 0;
        EXPECT_EQ(Engine::InitDataSource(&raw, nullptr, 0, &phr), open == Open::Cancel);
        EXPECT_EQ(prompts.dialogs, 0);
        EXPECT_EQ(prompts.completes, 0);
    }
}

TEST(DataSources, SqliteFileThroughAConnectionString) {
    enginetest::TempFolder folder;
    const std::string path = makeSqliteFile(folder, "kelvo-engine-open.db");
    IUnknown* ds = nullptr;
    HRESULT phr = 0;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    ASSERT_TRUE(Engine::InitDataSource(&ds, connect.c_str(), nullptr, 2, &phr));
    com::ComPtr<IUnknown> owner = com::ComPtr<IUnknown>::adopt(ds);
    EXPECT_EQ(phr, S_OK);
    EXPECT_TRUE(Engine::IsInitialized(ds));

    com::Variant dbms;
    ASSERT_TRUE(Engine::GetProperty(&dbms, ds, eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO,
                                    DBPROP_DBMSNAME));
    EXPECT_EQ(dbms.toUtf8(), "SQLite");
    EXPECT_EQ(Engine::GetDisplayName(ds), path); // no catalog: the server name
    EXPECT_EQ(Engine::GetConnectString(ds), "Provider=Kelvo.SQLite.1;Data Source=" + path +
                                                ";Persist Security Info=False;Mode=ReadWrite");
    EXPECT_TRUE(qOleDbProvider::m_bpexSqlite);

    IUnknown* session = nullptr;
    ASSERT_TRUE(Engine::CreateSession(ds, &session));
    EXPECT_TRUE(com::ComPtr<IUnknown>(session).as<IGetDataSource>());
    EXPECT_FALSE(Engine::UninitDataSource(ds)); // a session is open
    session->Release();
    EXPECT_TRUE(Engine::UninitDataSource(ds));
    EXPECT_FALSE(Engine::IsInitialized(ds));
    EXPECT_FALSE(Engine::IsInitialized(nullptr));
}

TEST(DataSources, MissingFileLeavesTheProvidersTextAsTheLastError) {
    enginetest::TempFolder folder;
    const std::string path = folder.file("kelvo-engine-none.db");
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=" + path;
    IUnknown* ds = nullptr;
    HRESULT phr = 0;
    qOleDbClearError();
    std::string working = connect;
    EXPECT_FALSE(qOleDbOpenDataSource(&ds, &working, true, nullptr, &phr, false));
    EXPECT_EQ(phr, E_FAIL);
    EXPECT_EQ(ghrqOleDbError, E_FAIL);
    EXPECT_NE(gsqOleDbErrorMessage.find("does not exist"), std::string::npos)
        << gsqOleDbErrorMessage;
    EXPECT_NE(gsqOleDbErrorMessage.find("IDBInitialize"), std::string::npos)
        << gsqOleDbErrorMessage;
    EXPECT_EQ(working, connect);
    EXPECT_EQ(ds, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));

    IUnknown* none = nullptr;
    phr = 0;
    EXPECT_FALSE(Engine::InitDataSource(&none, connect.c_str(), nullptr, 2, &phr));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(phr, E_FAIL);
    // An unreadable string makes no object and leaves DB_E_BADINITSTRING; the caller's pointer
    // comes back null whatever it held before.
    com::ComPtr<IUnknown> earlier =
        com::ComPtr<IUnknown>::adopt(Engine::GetDataSource(connect.c_str()));
    ASSERT_TRUE(earlier);
    none = earlier.get();
    phr = 0;
    EXPECT_FALSE(
        Engine::InitDataSource(&none, "Provider=Kelvo.SQLite.1;Data Source=\"x", nullptr, 2, &phr));
    EXPECT_EQ(phr, DB_E_BADINITSTRING);
    EXPECT_EQ(none, nullptr);
}

TEST(DataSources, DisplayNameChainAndSharedSession) {
    fakes::Registration fake;
    com::ComPtr<IUnknown> ds = fakeSource(Open::Ok);
    auto* fakeDs = static_cast<fakes::FakeDataSource*>(static_cast<IDBInitialize*>(ds.get()));
    fakeDs->props().assign(DBPROPSET_DATASOURCE, DBPROP_CURRENTCATALOG,
                           com::Variant::fromUtf8("null"));
    fakeDs->props().assign(DBPROPSET_DATASOURCEINFO, DBPROP_SERVERNAME, com::Variant::fromUtf8(""));
    EXPECT_EQ(Engine::GetDisplayName(ds.get()), "x"); // the initialisation data source
    fakeDs->props().assign(DBPROPSET_DATASOURCE, DBPROP_CURRENTCATALOG,
                           com::Variant::fromUtf8("sales"));
    EXPECT_EQ(Engine::GetDisplayName(ds.get()), "sales");

    com::ComPtr<IUnknown> shared = fakeSource(Open::Ok);
    Engine::m_pSessionSingle = shared.get();
    const auto before = shared->AddRef() - 1;
    shared->Release();
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_TRUE(Engine::CreateSession(ds.get(), &a));
    ASSERT_TRUE(Engine::CreateSession(ds.get(), &b));
    EXPECT_EQ(a, shared.get());
    EXPECT_EQ(b, shared.get());
    EXPECT_EQ(shared->AddRef() - 1, before + 2);
    shared->Release();
    a->Release();
    b->Release();
    Engine::m_pSessionSingle = nullptr;
    // Not initialised: no session, and the failure is reported.
    IUnknown* none = nullptr;
    EXPECT_FALSE(Engine::CreateSession(ds.get(), &none));
    EXPECT_EQ(none, nullptr);
}

TEST(DataSources, OpenHelperBranches) {
    fakes::Registration fake;
    ScriptedPrompts prompts;
    PromptGuard guard(&prompts);
    // A ProgID alone: initialised once, no object handed out, the full string back.
    fakes::fakeScript().initializeResult = S_OK;
    std::string text = fakes::kFakeProgId;
    IUnknown* ds = nullptr;
    HRESULT phr = 0;
    prompts.completeOk = true;
    EXPECT_TRUE(qOleDbOpenDataSource(&ds, &text, true, nullptr, &phr, true));
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(text, "Provider=Kelvo.Fake.1;Data Source=chosen;Persist Security Info=False");
    // An initialised object: DB_E_ALREADYINITIALIZED counts as success and stays in phr.
    com::ComPtr<IUnknown> open = fakeSource(Open::Ok);
    IUnknown* raw = open.get();
    ASSERT_TRUE(qOleDbOpenDataSource(&raw, nullptr, true, nullptr, &phr, false));
    EXPECT_TRUE(qOleDbOpenDataSource(&raw, nullptr, true, nullptr, &phr, false));
    EXPECT_EQ(phr, DB_E_ALREADYINITIALIZED);
    // Nothing: the Data Links dialog, cancelled.
    text.clear();
    ds = nullptr;
    EXPECT_FALSE(qOleDbOpenDataSource(&ds, &text, true, nullptr, &phr, true));
    EXPECT_EQ(prompts.dialogs, 1);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ghrqOleDbError, DB_E_CANCELED);
    // An unknown ProgID.
    text = "No.Such.Provider";
    EXPECT_FALSE(qOleDbOpenDataSource(&ds, &text, true, nullptr, &phr, false));
}

TEST(DataSources, PropertiesThroughEachKind) {
    fakes::Registration fake;
    com::ComPtr<IUnknown> ds = fakeSource(Open::Ok);
    com::Variant v;
    EXPECT_TRUE(qOleDbGetProp(ds.get(), eqOleDbPropDataSource, DBPROPSET_DBINIT,
                              DBPROP_INIT_DATASOURCE, &v));
    EXPECT_EQ(v.toUtf8(), "x");
    // Unset properties read as failures (an empty value).
    EXPECT_FALSE(
        qOleDbGetProp(ds.get(), eqOleDbPropDataSource, DBPROPSET_DBINIT, DBPROP_AUTH_USERID, &v));
    EXPECT_TRUE(qOleDbSetProp(ds.get(), eqOleDbPropDataSource, DBPROPSET_DBINIT, 0x10000,
                              com::Variant(std::int32_t{9})));
    EXPECT_FALSE(qOleDbSetProp(ds.get(), eqOleDbPropDataSource, DBPROPSET_DBINIT, 0x10001,
                               com::Variant(std::int32_t{9})));
    // Kinds the object lacks and rowset properties, which cannot be set.
    EXPECT_FALSE(
        qOleDbGetProp(ds.get(), eqOleDbPropSession, DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE, &v));
    DBPROPSET built{};
    ASSERT_TRUE(qOleDbSetProp(DBPROPSET_DBINIT, DBPROP_INIT_TIMEOUT, com::Variant(std::int32_t{3}),
                              &built));
    EXPECT_EQ(built.cProperties, 1u);
    EXPECT_EQ(built.rgProperties[0].vValue.lVal, 3);
    qOleDbFreeProp(&built);
    EXPECT_EQ(built.rgProperties, nullptr);
}

// The system's own ODBC provider is its ODBC bridge: the bridge's rules hold for it, under
// either of its ProgIDs, with the driver named in its provider string.
TEST(ProviderQuirks, TheOwnOdbcProviderGetsTheOdbcBridgesRules) {
    struct Case {
        const char* connect;
        bool excel, mysql;
    };
    const Case cases[] = {
        {"Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={SQLite3}\"", false, false},
        {"Provider=Kelvo.ODBC;Extended Properties=\"Driver={SQLite3}\"", false, false},
        {"Provider=Kelvo.ODBC.1;Extended Properties=\"DRIVER={MySQL ODBC 3.51 Driver};"
         "SERVER=db\"",
         false, true},
        {"Provider=Kelvo.ODBC.1;Extended Properties=\"DRIVER={Microsoft Excel Driver "
         "(*.xls)};DBQ=/d/a.xls\"",
         true, false},
    };
    for (const Case& c : cases) {
        com::ComPtr<IUnknown> ds;
        ASSERT_TRUE(qOleDbGetDataSource(ds.put(), c.connect)) << c.connect;
        qOleDbProvider::SetExceptions(ds.get());
        SCOPED_TRACE(c.connect);
        EXPECT_TRUE(qOleDbProvider::m_bpexOdbc);
        EXPECT_EQ(qOleDbProvider::m_bpexExcel, c.excel);
        EXPECT_EQ(qOleDbProvider::m_bpexMySql, c.mysql);
        EXPECT_FALSE(qOleDbProvider::m_bpexAccess);
        EXPECT_FALSE(qOleDbProvider::m_bpexSqlite);
    }
    qOleDbProvider::ClearExceptions();
}

TEST(ProviderQuirks, FlagsByProgIdProviderStringAndDbms) {
    fakes::Registration fake;
    auto& registry = dbprov::ProviderRegistry::instance();
    const CLSID jet{0x4b564442, 0x4641, 0x4b45, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};
    const CLSID odbc{0x4b564442, 0x4641, 0x4b45, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};
    ASSERT_TRUE(registry.addAlias("Microsoft.Jet.OLEDB.4.0", jet, fakes::kFakeProgId));
    ASSERT_TRUE(registry.addAlias("MSDASQL.1", odbc, fakes::kFakeProgId));
    struct Case {
        const char* connect;
        const char* dbms;
        bool access, excel, odbcFlag, mysql, named;
    };
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"Excel 8.0;HDR=NO\"", "", true,
         true, false, false, false},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"excel 8.0\"", "", true, true,
         false, false, true},
        {"Provider=Microsoft.Jet.OLEDB.4.0", "", true, false, false, false, true},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={Microsoft Excel Driver "
         "(*.xls)};HDR=NO\"",
         "", false, true, true, false, true},
        {"Provider=MSDASQL.1", "MySQL", false, false, true, true, true},
        {"Provider=Kelvo.Fake.1;Extended Properties=\"Excel 8.0;HDR=NO\"", "", false, false, false,
         false, true},
    };
    for (const Case& c : cases) {
        com::ComPtr<IUnknown> ds;
        ASSERT_TRUE(qOleDbGetDataSource(ds.put(), c.connect)) << c.connect;
        auto* fakeDs = static_cast<fakes::FakeDataSource*>(static_cast<IDBInitialize*>(ds.get()));
        fakeDs->props().assign(DBPROPSET_DATASOURCEINFO, DBPROP_DBMSNAME,
                               com::Variant::fromUtf8(c.dbms));
        qOleDbProvider::SetExceptions(ds.get());
        SCOPED_TRACE(c.connect);
        EXPECT_EQ(qOleDbProvider::m_bpexAccess, c.access);
        EXPECT_EQ(qOleDbProvider::m_bpexExcel, c.excel);
        EXPECT_EQ(qOleDbProvider::m_bpexOdbc, c.odbcFlag);
        EXPECT_EQ(qOleDbProvider::m_bpexMySql, c.mysql);
        EXPECT_EQ(qOleDbProvider::m_bpexNamedColumns, c.named);
        EXPECT_FALSE(qOleDbProvider::m_bpexVfp);
    }
    EXPECT_EQ(qOleDbGetClassId(nullptr), "<unknown>");
    registry.remove("Microsoft.Jet.OLEDB.4.0");
    registry.remove("MSDASQL.1");
    qOleDbProvider::ClearExceptions();
    EXPECT_TRUE(qOleDbProvider::m_bpexNamedColumns);
}
