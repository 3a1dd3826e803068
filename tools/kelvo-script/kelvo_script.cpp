// kelvo-script: runs a VBScript file against the running Kelvo (starting it when none runs),
// the way the desktop's script host runs a script against a running automation server. The
// script sees the program's Application object as App (and WScript.Application), the program's
// active grid document as Grid (as in the command window, so recorded lines run), and a small
// WScript of its own: Echo writes its arguments to standard output, Arguments are this command's
// arguments after the script, Quit ends the script with an exit code. CreateObject of the
// program's classes (its Application, a grid document) is served by the running program. The
// lines the program's work for the script put on its Results page go to standard error.
//   kelvo-script [--socket PATH] [--no-start] SCRIPT.vbs [ARGUMENTS...]
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"
#include "platform/desktop/automation_client.h"
#include "platform/desktop/shell_channel.h"
#include "platform/vbscript/vbscript.h"
#include "script/automation/kelvo_typelib_ids.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using com::Args;
using com::Variant;

struct Options {
    std::string socket;
    bool start = true;
    std::string script;
    std::vector<std::string> arguments;
};

constexpr const char* kUsage =
    "usage: kelvo-script [--socket PATH] [--no-start] SCRIPT.vbs [ARGS...]\n";

// A command line it cannot use: the usage on standard error, exit code 2.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Asked for with --help: the usage and what the options do on standard output, exit code 0.
int Help() {
    std::fputs(kUsage, stdout);
    std::fputs("Runs SCRIPT.vbs against the running Kelvo (starting it when none runs).\n"
               "\n"
               "  --socket PATH   the running program's channel (default: the user's own)\n"
               "  --no-start      fail rather than start the program when none runs\n"
               "  --help          show this text\n"
               "\n"
               "WScript.Echo writes to standard output, the program's Results lines go to\n"
               "standard error, and WScript.Quit N ends with exit code N.\n",
               stdout);
    return 0;
}

// The script's own arguments (WScript.Arguments): Count, Item(i) from 0, default Item.
class ArgumentList final : public com::DispatchObject<ArgumentList> {
public:
    explicit ArgumentList(std::vector<std::string> a) : items(std::move(a)) {}
    std::vector<std::string> items;
    static const com::DispatchTable<ArgumentList>& dispatchTable() {
        static const com::DispatchTable<ArgumentList> table = [] {
            com::DispatchTable<ArgumentList> t;
            using A = ArgumentList;
            t.indexedProperty("Item", DISPID_VALUE, {{"Index", VT_I4}}, VT_BSTR,
                              [](A& a, Args& args, Variant& r) -> HRESULT {
                                  const std::int32_t i = args.i4(0);
                                  if (i < 0 || std::size_t(i) >= a.items.size())
                                      return DISP_E_BADINDEX;
                                  r = Variant::fromUtf8(a.items[std::size_t(i)]);
                                  return S_OK;
                              });
            t.property("Count", 1, VT_I4,
                       [](A& a, Args&, Variant& r) { r = Variant(std::int32_t(a.items.size())); });
            t.property("Length", 2, VT_I4,
                       [](A& a, Args&, Variant& r) { r = Variant(std::int32_t(a.items.size())); });
            // For Each walks the arguments.
            t.property(
                "_NewEnum", DISPID_NEWENUM, VT_UNKNOWN,
                [](A& a, Args&, Variant& r) {
                    std::vector<Variant> items;
                    for (const std::string& item : a.items)
                        items.push_back(Variant::fromUtf8(item));
                    r = com::EnumeratorVariant(com::MakeEnumerator(std::move(items)));
                },
                nullptr, com::kMemberRestricted | com::kMemberHidden);
            return t;
        }();
        return table;
    }
};

// Echo's line: each argument as the language shows it (Null as "Null"), joined by blanks.
// Arguments arrive last first. False for a value that has no text (an array, an object
// without a default property).
// CreateObject of the program's own classes reaches the running program: the Application
// gives the running one, a grid document class a new hidden grid document there.
void RegisterProgramClasses(const std::shared_ptr<desktop::AutomationConnection>& connection) {
    struct ProgramClass {
        const CLSID& clsid;
        const char* progId;
        const char* versionIndependent;
    } const classes[] = {
        {CLSID_Application, "Quorvantis.Kelvo.Application.1", "Quorvantis.Kelvo.Application"},
        {CLSID_GridDoc, "Quorvantis.Kelvo.Grid", ""}};
    for (const ProgramClass& c : classes) {
        com::ClassRegistration reg;
        reg.clsid = c.clsid;
        reg.progId = c.progId;
        reg.versionIndependentProgId = c.versionIndependent;
        const bool application = c.clsid == CLSID_Application;
        const std::string classId = com::GuidToString(c.clsid);
        reg.create = [connection, application, classId](REFIID riid, void** ppv) -> HRESULT {
            std::string reason;
            com::ComPtr<IDispatch> made =
                application ? desktop::RemoteApplication(connection, &reason)
                            : desktop::RemoteObjectOfClass(connection, classId, &reason);
            if (!made) {
                std::fprintf(stderr, "kelvo-script: %s\n", reason.c_str());
                return CO_E_SERVER_EXEC_FAILURE;
            }
            return made->QueryInterface(riid, ppv);
        };
        com::RegisterClassObject(std::move(reg));
    }
}

bool EchoLine(const DISPPARAMS& params, std::string& line) {
    for (std::uint32_t i = params.cArgs; i > 0; --i) {
        Variant arg;
        VariantCopyInd(&arg, &params.rgvarg[i - 1]);
        if (arg.isMissing()) continue;
        std::u16string text;
        if (arg.isNull())
            text = u"Null";
        else if (!vbs::ValueText(arg, text))
            return false;
        if (i != params.cArgs) line += ' ';
        line += com::Utf16ToUtf8(text);
    }
    return true;
}

class LocalHost final : public com::DispatchObject<LocalHost> {
public:
    static constexpr DISPID kEchoId = 1;
    com::ComPtr<IDispatch> app;
    std::vector<std::string> arguments;
    std::string scriptPath;
    vbs::Engine* engine = nullptr;
    int exitCode = 0;
    bool quit = false;

    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr) override {
        if (id != kEchoId || !(flags & DISPATCH_METHOD) || !params || params->cNamedArgs != 0)
            return DispatchObject::Invoke(id, iid, lcid, flags, params, result, excep, argErr);
        if (result) VariantInit(result);
        std::string line;
        if (!EchoLine(*params, line)) return DISP_E_TYPEMISMATCH;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        return S_OK;
    }

    static const com::DispatchTable<LocalHost>& dispatchTable() {
        static const com::DispatchTable<LocalHost> table = [] {
            com::DispatchTable<LocalHost> t;
            using H = LocalHost;
            // Listed for the type information and name lookup; Invoke below answers it,
            // since Echo takes any number of arguments.
            t.method("Echo", kEchoId, {com::Optional("vValue")}, VT_EMPTY,
                     [](H&, Args&, Variant&) {});
            t.method("Quit", 2, {com::Optional("nExitCode", VT_I4)}, VT_EMPTY,
                     [](H& h, Args& a, Variant&) {
                         if (!a.missing(0)) h.exitCode = a.i4(0);
                         h.quit = true;
                         if (h.engine) h.engine->interrupt();
                     });
            t.property("Application", 3, VT_DISPATCH,
                       [](H& h, Args&, Variant& r) { r = Variant(h.app.get()); });
            t.property("Arguments", 4, VT_DISPATCH, [](H& h, Args&, Variant& r) {
                r = Variant(com::make<ArgumentList>(h.arguments).get());
            });
            t.property("ScriptFullName", 5, VT_BSTR,
                       [](H& h, Args&, Variant& r) { r = Variant::fromUtf8(h.scriptPath); });
            t.property("ScriptName", 6, VT_BSTR, [](H& h, Args&, Variant& r) {
                r = Variant::fromUtf8(h.scriptPath.substr(h.scriptPath.find_last_of('/') + 1));
            });
            t.method("Sleep", 7, {{"milliseconds", VT_I4}}, VT_EMPTY, [](H&, Args& a, Variant&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, a.i4(0))));
            });
            t.property("Name", DISPID_VALUE, VT_BSTR,
                       [](H&, Args&, Variant& r) { r = Variant::fromUtf8("kelvo-script"); });
            return t;
        }();
        return table;
    }
};

// The program beside this one (or $KELVO_PROGRAM), started for automation and left running.
bool StartProgram(const char* self) {
    std::string program;
    if (const char* env = std::getenv("KELVO_PROGRAM"); env && *env) {
        program = env;
    } else {
        std::string me = self;
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0) me.assign(buffer, std::size_t(n));
        program = me.substr(0, me.rfind('/') + 1) + "kelvo";
    }
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Detached: the program outlives this script. It keeps none of this command's standard
        // streams, so a pipeline reading them ends with the script, not with the program.
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        if (const int nothing = ::open("/dev/null", O_RDWR); nothing >= 0) {
            for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(nothing, stream);
            if (nothing > STDERR_FILENO) ::close(nothing);
        }
        ::execl(program.c_str(), program.c_str(), "/automation", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return true;
}

// The names of the unsaved documents of a program that runs hidden (one started for scripts),
// which they keep running after the script; empty when it shows itself or holds none.
std::string UnsavedWorkOfAHiddenProgram(const com::ComPtr<IDispatch>& app) {
    vbs::Engine probe;
    probe.setItemResolver([&](std::u16string_view name) -> com::ComPtr<IDispatch> {
        return name == u"App" ? app : nullptr;
    });
    probe.addNamedItem(u"App");
    constexpr std::u16string_view code = uR"(Function UnsavedNames()
    UnsavedNames = ""
    If App.Visible Then Exit Function
    Dim i, d
    For i = 0 To App.Documents.Count - 1
        Set d = App.Documents(i)
        If Not d.Saved Then
            If UnsavedNames <> "" Then UnsavedNames = UnsavedNames & ", "
            UnsavedNames = UnsavedNames & d.Name
        End If
    Next
End Function
)";
    com::Variant names;
    std::u16string text;
    if (!probe.execute(code) || !probe.evaluate(u"UnsavedNames()", names) ||
        !vbs::ValueText(names, text))
        return {};
    return com::Utf16ToUtf8(text);
}

// The script's text; a UTF-8 byte-order mark that an editor put in front is not part of it.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--socket" && i + 1 < argc)
            options.socket = argv[++i];
        else if (a == "--no-start")
            options.start = false;
        else if (a == "--help")
            return Help();
        else if (a.rfind("--", 0) == 0)
            return Usage();
        else
            break;
    }
    if (i >= argc) return Usage();
    options.script = argv[i++];
    for (; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    if (options.socket.empty()) options.socket = desktop::ShellChannelPath();

    std::string text;
    if (!ReadFile(options.script, text)) {
        std::fprintf(stderr, "kelvo-script: cannot read %s\n", options.script.c_str());
        return 2;
    }

    auto connection = std::make_shared<desktop::AutomationConnection>();
    // What the program's work for the script put on its Results page (what a write deleted and
    // kept) is the script's to read as well.
    connection->SetResultsLineSink([](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    });
    std::string reason;
    bool connected = connection->Connect(options.socket, &reason);
    if (!connected && options.start && StartProgram(argv[0])) {
        for (int tries = 0; tries < 300 && !connected; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            connected = connection->Connect(options.socket, &reason);
        }
    }
    if (!connected) {
        std::fprintf(stderr, "kelvo-script: Kelvo is not running (%s)\n", reason.c_str());
        return 3;
    }
    com::ComPtr<IDispatch> app = desktop::RemoteApplication(connection, &reason);
    if (!app) {
        std::fprintf(stderr, "kelvo-script: %s\n", reason.c_str());
        return 3;
    }

    RegisterProgramClasses(connection);
    int code = 0;
    {
        vbs::Engine engine;
        com::ComPtr<LocalHost> host = com::make<LocalHost>();
        host->app = app;
        host->arguments = options.arguments;
        host->scriptPath = options.script;
        host->engine = &engine;
        // Grid is what the command window calls it: the program's active grid document at each
        // call, so a recorded session runs here unchanged. Made when the script first uses it.
        com::ComPtr<IDispatch> grid;
        engine.setItemResolver([&](std::u16string_view name) -> com::ComPtr<IDispatch> {
            if (name == u"App") return app;
            if (name == u"WScript") return com::ComPtr<IDispatch>(host.get());
            if (name == u"Grid") {
                if (!grid) {
                    std::string why;
                    grid = desktop::RemoteObjectOfClass(connection, com::GuidToString(CLSID_Grid),
                                                        &why);
                    if (!grid) std::fprintf(stderr, "kelvo-script: %s\n", why.c_str());
                }
                return grid;
            }
            return nullptr;
        });
        engine.addNamedItem(u"App");
        engine.addNamedItem(u"WScript");
        engine.addNamedItem(u"Grid");
        vbs::ScriptError error;
        if (!engine.execute(com::Utf8ToUtf16(text), &error) && !(error.interrupted && host->quit)) {
            std::fprintf(stderr, "%s(%d, %d) %s: %s (%d)\n", options.script.c_str(), error.line + 1,
                         error.column + 1, com::Utf16ToUtf8(error.source).c_str(),
                         com::Utf16ToUtf8(error.description).c_str(), error.number);
            code = 1;
        } else {
            code = host->exitCode;
        }
        host->engine = nullptr;
        grid = nullptr;
        if (const std::string unsaved = UnsavedWorkOfAHiddenProgram(app); !unsaved.empty())
            std::fprintf(stderr,
                         "kelvo-script: Kelvo stays running, hidden, with unsaved documents "
                         "(%s). Start kelvo to have them in its window, or run a script with "
                         "App.Quit True to end it without saving them.\n",
                         unsaved.c_str());
    }
    app = nullptr;
    connection->Close();
    return code;
}
