// The engine's command execution: one command text run on a data source through a command
// object, optionally with the provider's text output captured through an output stream, and,
// when asked, the run handed to the recorder as the VBScript pair "sDs = <connection>" and
// "App.Agent "OleDb", "Execute", sDs, <command>". The recorded connection string never holds a
// password (replay asks for it), and the assignment is recorded again whenever the recording it
// was made for may be gone, so a recorded script never uses sDs before assigning it. UI thread
// only.
#include "oledb/CqVanduOleDbEngine.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/services/script_text.h"
#include "core/services/trackers.h"
#include "oledb/CqOleDbOutputStream.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbProp.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/data_initialize.h"
#include "platform/dbprov/dbguids.h"

namespace {

// The connection string whose assignment to sDs the current recording holds; empty when none.
std::string& recordedSource() {
    static std::string text;
    return text;
}

bool isPasswordKey(std::string_view key) {
    return dbprov::equalsIgnoringAsciiCase(key, "PWD") ||
           dbprov::equalsIgnoringAsciiCase(key, "Password");
}

// An ODBC connection string ("key=value;..." with braced values) without its password keys.
std::string withoutOdbcPassword(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '=' && text[j] != ';')
            ++j;
        if (j < text.size() && text[j] == '=') {
            ++j;
            if (j < text.size() && text[j] == '{') {
                // A braced value ends at a single closing brace ("}}" stands for "}").
                for (++j; j < text.size(); ++j) {
                    if (text[j] != '}') continue;
                    if (j + 1 < text.size() && text[j + 1] == '}') {
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
            }
            while (j < text.size() && text[j] != ';')
                ++j;
        }
        const std::string pair = text.substr(i, j - i);
        const std::size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        while (!key.empty() && key.front() == ' ')
            key.erase(0, 1);
        if (!pair.empty() && !isPasswordKey(key)) {
            if (!out.empty()) out += ';';
            out += pair;
        }
        i = j + 1;
    }
    return out;
}

// The data source's connection string as a recorded script may hold it: never with a password,
// neither the source's own nor one inside a provider string.
std::string recordableConnectString(IUnknown* ds) {
    std::string conn;
    dbprov::initializationString(ds, false, &conn);
    auto parsed = dbprov::ConnectionString::Parse(conn);
    if (!parsed) return conn;
    if (const std::string* extended = parsed->find("Extended Properties")) {
        const std::string cleaned = withoutOdbcPassword(*extended);
        if (cleaned.empty())
            parsed->erase("Extended Properties");
        else
            parsed->set("Extended Properties", cleaned);
    }
    return parsed->format();
}

// Whether the recorder takes lines now: not while an interface call runs, during start-up, idle
// jobs, undo and redo, or while recording is blocked. Lines handed over then are dropped, so the
// assignment they carried is not part of any recording.
bool recorderTakesLines() {
    constexpr int blocking = CqVanduState::esInitInstance | CqVanduState::esIdleJob |
                             CqVanduState::esUndoRedo | CqVanduState::esNoRecord;
    return CqInterfaceTracker::m_nInterfaceCalls == 0 && !CqVanduState::IsSet(blocking);
}

void recordRun(IUnknown* ds, const std::string& command) {
    const std::string conn = recordableConnectString(ds);
    const CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    const bool taken = recorderTakesLines();
    if (conn != recordedSource()) manager.Command(("sDs = " + sVbsLiteralStr(conn, true)).c_str());
    manager.Command(
        ("App.Agent \"OleDb\", \"Execute\", sDs, " + sVbsLiteralStr(command, true)).c_str());
    recordedSource() = taken ? conn : std::string();
}

// Offers the stream to the command; false when the provider refuses it.
bool setOutputStream(ICommandProperties* props, CqOleDbOutputStream* stream) {
    DBPROPSET set{};
    qOleDbSetProp(DBPROPSET_STREAM, DBPROP_OUTPUTSTREAM,
                  com::Variant(static_cast<IUnknown*>(static_cast<ISequentialStream*>(stream))),
                  &set);
    const HRESULT hr = props->SetProperties(1, &set);
    qOleDbFreeProp(&set);
    return hr == S_OK;
}

} // namespace

void CqVanduOleDbEngine::ForgetRecordedSource() {
    recordedSource().clear();
}

bool CqVanduOleDbEngine::Execute(IUnknown* pDs, const std::string& command, std::string* pOutput,
                                 bool record, bool quiet) {
    std::string collected;
    com::ComPtr<CqOleDbOutputStream> stream;
    if (pOutput) stream = com::make<CqOleDbOutputStream>(&collected);

    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    auto create = session.as<IDBCreateCommand>();
    if (!create) {
        PrintError(E_NOINTERFACE, "Could not acquire IDBCreateCommandPtr.");
        return false;
    }
    com::ComPtr<IUnknown> unknown;
    HRESULT hr = create->CreateCommand(nullptr, ICommandText::iid, unknown.put());
    auto text = unknown.as<ICommandText>();
    if (FAILED(hr) || !text) {
        PrintError(FAILED(hr) ? hr : E_NOINTERFACE, "Could not acquire ICommandText.");
        return false;
    }
    const std::u16string wide = com::Utf8ToUtf16(command);
    hr = text->SetCommandText(DBGUID_DEFAULT, wide.c_str());
    if (FAILED(hr)) {
        PrintError(hr, "ICommandText::SetCommandText failed.");
        return false;
    }
    bool capturing = false;
    if (stream) {
        auto props = text.as<ICommandProperties>();
        if (!props) {
            PrintError(E_NOINTERFACE, "Could not acquire ICommandProperties.");
            return false;
        }
        // A provider without output streams still runs the command, only without output.
        capturing = setOutputStream(props.get(), stream.get());
    }
    if (capturing) {
        com::ComPtr<IUnknown> result;
        hr = text->Execute(nullptr, ISequentialStream::iid, nullptr, nullptr, result.put());
    } else {
        hr = text->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr);
    }
    text = nullptr;
    unknown = nullptr;
    create = nullptr;
    session = nullptr;
    if (capturing) *pOutput = collected;
    stream = nullptr;

    if (FAILED(hr)) {
        qOleDbSetError(hr, ("Error executing " + command + ".").c_str());
        if (!quiet) PrintError(hr, ("ICommandText::Execute - \"" + command + "\".").c_str());
        return false;
    }
    if (record) recordRun(pDs, command);
    return true;
}
