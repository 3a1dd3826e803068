// Command execution against a scripted source and command: the recorded statement pairs across
// runs and sources, passwords kept out of recorded lines, quiet and loud failures, the output
// stream taken or refused, and the stream object itself.
#include "oledb/CqOleDbOutputStream.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbError.h"

#include "core/services/CqVanduState.h"
#include "core/services/trackers.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/error_records.h"
#include "tests/fakes/fake_provider.h"
#include "tests/oledb/engine_fixture.h"

#include <gtest/gtest.h>

namespace {

struct CommandScript {
    std::vector<std::string> executed;
    HRESULT executeResult = S_OK;
    bool commandProperties = true;
    bool acceptsStream = false;
    std::string streamText = "<rows/>";
};

class FakeCommand final : public com::ComObject<ICommandText, ICommandProperties> {
public:
    explicit FakeCommand(CommandScript* script) : m_script(script) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == ICommandProperties::iid && !m_script->commandProperties) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }
    HRESULT Cancel() override { return S_OK; }
    HRESULT Execute(IUnknown*, REFIID, DBPARAMS*, DBROWCOUNT*, IUnknown** out) override {
        if (out) *out = nullptr;
        if (FAILED(m_script->executeResult))
            return dbprov::postError({m_script->executeResult, fakes::kFakeClsid, ICommand::iid,
                                      "syntax error near \"SELEC\"", fakes::kFakeProgId, "42601",
                                      7});
        m_script->executed.push_back(m_text);
        if (m_stream)
            m_stream->Write(m_script->streamText.data(), ULONG(m_script->streamText.size()),
                            nullptr);
        return S_OK;
    }
    HRESULT GetDBSession(REFIID, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetCommandText(GUID*, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT SetCommandText(REFGUID dialect, const OLECHAR* text) override {
        if (dialect != DBGUID_DEFAULT) return DB_E_DIALECTNOTSUPPORTED;
        m_text = com::Utf16ToUtf8(text);
        return S_OK;
    }
    HRESULT GetProperties(ULONG, const DBPROPIDSET[], ULONG*, DBPROPSET**) override {
        return E_NOTIMPL;
    }
    HRESULT SetProperties(ULONG c, DBPROPSET sets[]) override {
        for (ULONG s = 0; s < c; ++s) {
            DBPROP& p = sets[s].rgProperties[0];
            if (sets[s].guidPropertySet != DBPROPSET_STREAM ||
                p.dwPropertyID != DBPROP_OUTPUTSTREAM)
                continue;
            if (!m_script->acceptsStream) {
                p.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
                return DB_E_ERRORSOCCURRED;
            }
            m_stream = com::ComPtr<IUnknown>(p.vValue.punkVal).as<ISequentialStream>();
        }
        return S_OK;
    }

private:
    CommandScript* m_script;
    std::string m_text;
    com::ComPtr<ISequentialStream> m_stream;
};

// A fake provider's data source that also makes commands (it is its own session).
class CommandSource final
    : public com::ComObject<IDBProperties, IDBCreateSession, IDBCreateCommand, IPersist> {
public:
    CommandScript script;
    bool commands = true;

    explicit CommandSource(const std::string& dataSource) {
        m_inner = com::make<fakes::FakeDataSource>(fakes::kFakeClsid);
        setText(DBPROP_INIT_DATASOURCE, dataSource);
    }
    void setText(DBPROPID id, const std::string& value) {
        m_inner->props().assign(DBPROPSET_DBINIT, id, com::Variant::fromUtf8(value));
    }
    void setPersist(bool persist) {
        m_inner->props().assign(DBPROPSET_DBINIT, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO,
                                com::Variant(persist));
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IDBCreateCommand::iid && !commands) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }
    HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* pc, DBPROPSET** out) override {
        return m_inner->GetProperties(c, s, pc, out);
    }
    HRESULT GetPropertyInfo(ULONG c, const DBPROPIDSET s[], ULONG* pc, DBPROPINFOSET** out,
                            WCHAR** d) override {
        return m_inner->GetPropertyInfo(c, s, pc, out, d);
    }
    HRESULT SetProperties(ULONG c, DBPROPSET s[]) override { return m_inner->SetProperties(c, s); }
    HRESULT CreateSession(IUnknown*, REFIID riid, IUnknown** out) override {
        return QueryInterface(riid, reinterpret_cast<void**>(out));
    }
    HRESULT CreateCommand(IUnknown*, REFIID riid, IUnknown** out) override {
        auto command = com::make<FakeCommand>(&script);
        return command->QueryInterface(riid, reinterpret_cast<void**>(out));
    }
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = fakes::kFakeClsid;
        return S_OK;
    }

private:
    com::ComPtr<fakes::FakeDataSource> m_inner;
};

std::vector<std::string>& recorded() {
    static std::vector<std::string> lines;
    return lines;
}

class Execution : public testing::Test {
protected:
    Execution() {
        recorded().clear();
        CqVanduAgentManager::Instance().pfnCommand = [](const char* line) {
            recorded().push_back(line);
        };
        CqVanduOleDbEngine::ForgetRecordedSource();
        qOleDbClearError();
    }
    ~Execution() override {
        CqVanduAgentManager::Instance().pfnCommand = nullptr;
        CqVanduOleDbEngine::ForgetRecordedSource();
    }
    IUnknown* ds(const com::ComPtr<CommandSource>& s) { return s->identity(); }

    fakes::Registration m_registration;
    enginetest::Messages m_messages;
};

} // namespace

TEST_F(Execution, RecordsTheAssignmentOncePerSourceAndEveryRun) {
    auto sales = com::make<CommandSource>("sales.db");
    auto stock = com::make<CommandSource>("stock.db");
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(sales), "DELETE FROM t", nullptr, true, false));
    ASSERT_TRUE(
        CqVanduOleDbEngine::Execute(ds(sales), "UPDATE t SET \"a\" = 1", nullptr, true, false));
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(stock), "DELETE FROM s", nullptr, true, false));
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(stock), "DELETE FROM s", nullptr, false, false));
    const std::vector<std::string> expected = {
        "sDs = \"Provider=Kelvo.Fake.1;Data Source=sales.db;Persist Security Info=False\"",
        "App.Agent \"OleDb\", \"Execute\", sDs, \"DELETE FROM t\"",
        "App.Agent \"OleDb\", \"Execute\", sDs, \"UPDATE t SET \"\"a\"\" = 1\"",
        "sDs = \"Provider=Kelvo.Fake.1;Data Source=stock.db;Persist Security Info=False\"",
        "App.Agent \"OleDb\", \"Execute\", sDs, \"DELETE FROM s\"",
    };
    EXPECT_EQ(recorded(), expected);
    EXPECT_EQ(stock->script.executed.size(), 2u);
}

TEST_F(Execution, ANewRecordingAssignsTheSourceAgain) {
    auto sales = com::make<CommandSource>("sales.db");
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(sales), "DELETE FROM t", nullptr, true, false));
    CqVanduOleDbEngine::ForgetRecordedSource();
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(sales), "DELETE FROM t", nullptr, true, false));
    // A run while the recorder drops lines leaves no assignment behind in any recording.
    {
        CqVanduState blocked(CqVanduState::esNoRecord);
        ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(sales), "DELETE FROM t", nullptr, true, false));
    }
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(sales), "DELETE FROM t", nullptr, true, false));
    int assignments = 0;
    for (const std::string& line : recorded())
        assignments += line.rfind("sDs = ", 0) == 0;
    EXPECT_EQ(assignments, 3);
    EXPECT_EQ(recorded().back(), "App.Agent \"OleDb\", \"Execute\", sDs, \"DELETE FROM t\"");
    EXPECT_EQ(recorded()[recorded().size() - 2].rfind("sDs = ", 0), 0u);
}

TEST_F(Execution, RecordedLinesNeverHoldAPassword) {
    auto source = com::make<CommandSource>("pg");
    source->setText(DBPROP_AUTH_USERID, "kelvo");
    source->setText(DBPROP_AUTH_PASSWORD, "s3cret");
    source->setText(DBPROP_INIT_PROVIDERSTRING, "Driver={PostgreSQL};Port=5432;PWD={s3cret}");
    source->setPersist(true); // even a source that keeps its password in its string
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(source), "VACUUM", nullptr, true, false));
    ASSERT_EQ(recorded().size(), 2u);
    for (const std::string& line : recorded())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_NE(recorded()[0].find("User ID=kelvo"), std::string::npos);
    EXPECT_NE(recorded()[0].find("Port=5432"), std::string::npos);
}

TEST_F(Execution, FailuresReportUnlessQuietAndAreNeverRecorded) {
    auto source = com::make<CommandSource>("sales.db");
    source->script.executeResult = DB_E_ERRORSINCOMMAND;
    for (bool quiet : {true, false}) {
        m_messages.clear();
        EXPECT_FALSE(CqVanduOleDbEngine::Execute(ds(source), "SELEC 1", nullptr, true, quiet));
        EXPECT_EQ(gsqOleDbErrorMessage.rfind("Error executing SELEC 1.", 0), 0u)
            << gsqOleDbErrorMessage;
        EXPECT_NE(gsqOleDbErrorMessage.find("syntax error"), std::string::npos);
        EXPECT_EQ(ghrqOleDbError, DB_E_ERRORSINCOMMAND);
        EXPECT_EQ(m_messages.has("ICommandText::Execute - \"SELEC 1\"."), !quiet);
        if (quiet) {
            EXPECT_TRUE(enginetest::Messages::all().empty());
        }
    }
    EXPECT_TRUE(recorded().empty());
}

TEST_F(Execution, OutputStreamTakenOrRefused) {
    auto source = com::make<CommandSource>("x");
    std::string output = "earlier";
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(source), "SELECT 1", &output, false, false));
    EXPECT_EQ(output, "earlier"); // refused: the command ran, the text is untouched
    EXPECT_EQ(source->script.executed.size(), 1u);

    source->script.acceptsStream = true;
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(source), "SELECT 1", &output, false, false));
    EXPECT_EQ(output, "<rows/>");
    source->script.streamText.clear();
    ASSERT_TRUE(CqVanduOleDbEngine::Execute(ds(source), "SELECT 1", &output, false, false));
    EXPECT_EQ(output, ""); // the provider wrote nothing

    source->script.commandProperties = false;
    EXPECT_FALSE(CqVanduOleDbEngine::Execute(ds(source), "SELECT 1", &output, false, false));
    EXPECT_TRUE(m_messages.has("Could not acquire ICommandProperties."));
}

TEST_F(Execution, SourceWithoutCommandsFails) {
    auto source = com::make<CommandSource>("x");
    source->commands = false;
    EXPECT_FALSE(CqVanduOleDbEngine::Execute(ds(source), "SELECT 1", nullptr, true, false));
    EXPECT_TRUE(m_messages.has("Could not acquire IDBCreateCommandPtr."));
    EXPECT_TRUE(recorded().empty());
}

TEST(OutputStream, WritesAppendAndReadsAreRefused) {
    std::string target = "a";
    auto stream = com::make<CqOleDbOutputStream>(&target);
    ULONG written = 99;
    EXPECT_EQ(stream->Write("", 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(target, "a");
    const char bytes[] = {'b', '\0', 'c'};
    EXPECT_EQ(stream->Write(bytes, 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(target, std::string("ab\0c", 4));
    EXPECT_EQ(stream->Write(nullptr, 1, &written), E_INVALIDARG);
    char buffer[4];
    EXPECT_EQ(stream->Read(buffer, 4, nullptr), E_UNEXPECTED);
    auto targetless = com::make<CqOleDbOutputStream>(nullptr);
    EXPECT_EQ(targetless->Write("x", 1, nullptr), E_UNEXPECTED);
    com::ComPtr<IUnknown> other;
    EXPECT_EQ(stream->QueryInterface(IRowset::iid, reinterpret_cast<void**>(other.put())),
              E_NOINTERFACE);
    EXPECT_FALSE(other);
}
