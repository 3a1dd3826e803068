// Two real processes: kelvo-script starts the program when none runs, opens a grid in it,
// changes cells and saves the file; later scripts reach the same program while the grid keeps
// it, a closed document's object answers as disconnected, and a script error comes back with
// its line and the program's error number. A program started for a script ends when nothing of
// it is held any more; one the user started stays.
#include "tests/grid/grid_fixture.h"

#include "grid/CqVanduGridDoc.h"
#include "platform/com/bstr.h"
#include "platform/desktop/automation_client.h"

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

class KelvoScript : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        ASSERT_TRUE(home.isValid());
        runtime = home.path().toStdString() + "/run";
        ::mkdir(runtime.c_str(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KELVO_PROGRAM", KELVO_AUTOMATION_HOST);
    }
    void TearDown() override {
        // A program a failed test left running is ended.
        Script("App.Quit True\n", {"--no-start"});
    }

    struct Outcome {
        int code = -1;
        std::string out, err;
    };
    Outcome Script(const std::string& text, QStringList options = {},
                   const QStringList& arguments = {}) {
        const std::string path =
            home.path().toStdString() + "/script" + std::to_string(++scripts) + ".vbs";
        std::ofstream(path) << text;
        QProcess p;
        p.setProcessEnvironment(env);
        options << QString::fromStdString(path) << arguments;
        p.start(KELVO_SCRIPT, options);
        Outcome o;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            o.err = "timed out";
            return o;
        }
        o.code = p.exitCode();
        o.out = p.readAllStandardOutput().toStdString();
        o.err = p.readAllStandardError().toStdString();
        return o;
    }

    // The programs of this test's user folder that run now (a zombie counts as ended).
    int Instances() const {
        const std::string mark = "XDG_RUNTIME_DIR=" + runtime;
        const std::filesystem::path host = std::filesystem::canonical(KELVO_AUTOMATION_HOST);
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path() / "exe", ec) != host || ec) continue;
            std::ifstream environ(entry.path() / "environ", std::ios::binary);
            std::string var;
            while (std::getline(environ, var, '\0'))
                if (var == mark) {
                    ++count;
                    break;
                }
        }
        return count;
    }
    // Waits, for at most half a minute, until no program of this test runs.
    bool AllEnded() const {
        for (int i = 0; i < 600; ++i) {
            if (Instances() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits, for at most half a minute, until the program's channel takes connections.
    bool WaitForChannel() const {
        const std::string path = runtime + "/kelvo/shell";
        for (int i = 0; i < 600; ++i) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    QTemporaryDir home;
    std::string runtime;
    QProcessEnvironment env;
    int scripts = 0;
};

TEST_F(KelvoScript, OpensAGridInTheRunningProgramChangesCellsAndSavesIt) {
    CqVanduGridDoc::SetCellLocale(gridtest::DollarLocale());
    const std::string file = home.path().toStdString() + "/sales.qvg";
    {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        ASSERT_TRUE(doc.OnSaveDocument(file));
    }

    // No program runs yet: kelvo-script starts it. The grid it leaves open keeps the program
    // for the scripts after it.
    Outcome o =
        Script("Set g = App.Documents.Open(\"" + file +
               "\")\n"
               "g.Cell(1, 1) = \"changed\"\n"
               "g.Cell(\"Qty\", 2) = \"42\"\n"
               "WScript.Echo g.Saved & \"|\" & g.NumRows\n"
               "g.Save\n"
               "WScript.Echo g.Cell(1, 1) & \"|\" & g.Saved & \"|\" & App.Documents.Count\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "False|4\nchanged|True|1\n") << o.err;
    EXPECT_EQ(Instances(), 1);

    // An error of the object model stops the script with its line and number.
    o = Script("x = 1\nx = App.Agent(\"none\", \"verb\")\n", {"--no-start"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("(2, "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("(65209)"), std::string::npos) << o.err;

    o = Script("WScript.Echo App.Name\n", {"--no-start"});
    EXPECT_EQ(o.out, "Kelvo\n") << o.err;

    // Another script reaches the same instance; the document it closes answers as disconnected
    // afterwards, and with it gone nothing holds the program any more: it ends.
    o = Script("Set g = App.Documents(0)\n"
               "App.Documents.Close 0\n"
               "On Error Resume Next\n"
               "x = g.Name\n"
               "WScript.Echo Hex(Err.Number) & \"|\" & App.Documents.Count\n",
               {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "80010108|0\n") << o.err;
    EXPECT_TRUE(AllEnded());

    CqVanduGridDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(file));
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "changed");
    EXPECT_EQ(static_cast<int>(reread.GetCellValue(1, 1, false)), 42);
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 1, false)), "beta");
    CqVanduGridDoc::SetCellLocale(nullptr);
}

TEST_F(KelvoScript, AProgramStartedForTheScriptEndsWhenTheScriptLetsGo) {
    struct Case {
        const char* name;
        std::string script, out;
    };
    const Case cases[] = {
        {"the Application alone", "WScript.Echo App.Name & \"|\" & App.Visible\n", "Kelvo|False\n"},
        // An editor's byte-order mark and line ends are no part of the statements.
        {"a file saved with a byte-order mark", "\xEF\xBB\xBFWScript.Echo App.Name\r\n", "Kelvo\n"},
        // Echo shows each of its arguments as the language does, joined by blanks.
        {"what Echo writes",
         "WScript.Echo 1.5, \"a\", Null, True, #1/2/2003 13:04#, App\nWScript.Echo\n",
         "1.5 a Null True 1/2/2003 1:04:00 PM Kelvo\n\n"},
        // Every kind of object that holds the program, all let go when the script ends.
        {"the objects it hands out",
         "Set d = App.Documents\nSet u = App.Utility\nSet h = App.History\nSet l = h.Log\n"
         "For Each x In d\nNext\nWScript.Echo d.Count\n",
         "0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Instances(), 0);
        const Outcome o = Script(c.script);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, c.out) << o.err;
        EXPECT_TRUE(AllEnded());
        EXPECT_EQ(Script("WScript.Echo 1\n", {"--no-start"}).code, 3);
    }
}

TEST_F(KelvoScript, TheScriptSeesItsArgumentsCountedIndexedAndWalked) {
    const Outcome o =
        Script("For Each a In WScript.Arguments\n  WScript.Echo a\nNext\n"
               "WScript.Echo WScript.Arguments.Count & \"|\" & WScript.Arguments(1)\n",
               {}, {"one", "two words"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "one\ntwo words\n2|two words\n") << o.err;
    EXPECT_TRUE(AllEnded());
}

TEST_F(KelvoScript, QuitEndsTheScriptWithItsCode) {
    struct Case {
        std::string script;
        int code;
        const char* err; // a part of what the script reports, or "" for nothing
    };
    const Case cases[] = {
        {"WScript.Quit 3\nWScript.Echo \"not here\"\n", 3, ""},
        {"WScript.Quit\n", 0, ""},
        {"WScript.Quit \"three\"\n", 1, "(13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome o = Script(c.script);
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_EQ(o.out, "");
        if (*c.err) {
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        } else {
            EXPECT_EQ(o.err, "");
        }
        EXPECT_TRUE(AllEnded());
    }
}

TEST_F(KelvoScript, AnObjectHeldTwiceOutlivesOneOfItsReferences) {
    // The same document reached twice, and walked over by For Each, keeps answering when one
    // of the script's references to it goes.
    const Outcome o = Script("Set g = App.Documents.New(\"Grid\")\n"
                             "Set h = App.Documents.Item()\nSet h = Nothing\n"
                             "For Each d In App.Documents\nNext\nSet d = Nothing\n"
                             "WScript.Echo (g.NumRows > 0) & \"|\" & App.Name\n"
                             "App.Documents.Close 0\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "True|Kelvo\n") << o.err;
    EXPECT_TRUE(AllEnded());
}

// CreateObject of the program's classes in a script is served by the running program: a grid
// document class makes a new grid there, hidden and modified (nothing on disk yet), and the
// Application class gives the running Application, which now counts that document.
TEST_F(KelvoScript, CreateObjectMakesAHiddenGridDocumentInTheProgram) {
    const Outcome o = Script("Set g = CreateObject(\"Quorvantis.Kelvo.Grid\")\n"
                             "Set a = CreateObject(\"Quorvantis.Kelvo.Application\")\n"
                             "WScript.Echo g.DocType & \"|\" & g.Visible & \"|\" & g.Saved & "
                             "\"|\" & a.Documents.Count & \"|\" & (a.Documents(0).Name = g.Name)\n"
                             "g.Close\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "QVG|False|False|1|True\n") << o.err;
    EXPECT_TRUE(AllEnded());
}

TEST_F(KelvoScript, AProgramTheUserStartedOutlivesItsScripts) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(KELVO_AUTOMATION_HOST, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForChannel()) << "the program never answered";

    Outcome o = Script("Set d = App.Documents\nSet u = App.Utility\nWScript.Echo App.Name\n",
                       {"--no-start"});
    EXPECT_EQ(o.out, "Kelvo\n") << o.err;
    // The script has gone; the program is still there for the next one.
    o = Script("WScript.Echo App.Documents.Count\n", {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "0\n") << o.err;
    EXPECT_EQ(program.state(), QProcess::Running);

    o = Script("App.Quit True\n", {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(KelvoScript, AFileTheUserOpensMakesAProgramStartedForAClientTheUsers) {
    const std::string file = home.path().toStdString() + "/mine.qvg";
    {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        ASSERT_TRUE(doc.OnSaveDocument(file));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(KELVO_AUTOMATION_HOST, {"/automation"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForChannel()) << "the program never answered";

    // A second start with the file hands it to the running program and ends.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(KELVO_AUTOMATION_HOST, {QString::fromStdString(file)});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);

    // The file is open in a window the user sees; closing it through a client no longer ends
    // the program.
    Outcome o = Script("Do While App.Documents.Count = 0\n  App.Sleep 20\nLoop\n"
                       "WScript.Echo \"\" & App.Visible\nApp.Documents.Close 0\n",
                       {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "True\n") << o.err;
    o = Script("WScript.Echo App.Documents.Count\n", {"--no-start"});
    EXPECT_EQ(o.out, "0\n") << o.err;
    EXPECT_EQ(program.state(), QProcess::Running);

    EXPECT_EQ(Script("App.Quit True\n", {"--no-start"}).code, 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

// A box that a call from outside raises is answered at once without being shown: the script
// gets an error with the box's text (and exits non-zero when it does not handle it) instead of
// waiting for ever on a box no one sees.
TEST_F(KelvoScript, ABoxACallRaisesComesBackAsTheScriptsError) {
    const std::string bad = home.path().toStdString() + "/bad.qvg";
    std::ofstream(bad) << "not a grid at all";
    Outcome o = Script("On Error Resume Next\nSet d = App.Documents.Open(\"" + bad +
                       "\")\nWScript.Echo Err.Description & \"|\" & App.Documents.Count\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "File not recognized as a Grid file.|0\n") << o.err;
    o = Script("Set d = App.Documents.Open(\"" + bad + "\")\n");
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("File not recognized as a Grid file."), std::string::npos) << o.err;
    EXPECT_TRUE(AllEnded());
}

// A bounded soak over the loopback socket: several clients at once, clients killed in the middle
// of a call, calls that raise boxes, clients that send garbage. The program answers every live
// client, keeps its documents and does not grow from one round to the next.
TEST_F(KelvoScript, SoakManyClientsKilledClientsBoxesAndGarbage) {
    const std::string bad = home.path().toStdString() + "/bad.qvg";
    std::ofstream(bad) << "not a grid at all";
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(KELVO_AUTOMATION_HOST, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForChannel()) << "the program never answered";
    const std::string socket = runtime + "/kelvo/shell";

    // A client of the test's own that opens the documents and keeps them.
    auto keeper = std::make_shared<desktop::AutomationConnection>();
    ASSERT_TRUE(keeper->Connect(socket));
    com::ComPtr<IDispatch> app = desktop::RemoteApplication(keeper);
    ASSERT_TRUE(app);
    auto call = [](IDispatch* object, const char16_t* member, std::uint16_t flags,
                   std::vector<com::Variant> args = {}) {
        std::reverse(args.begin(), args.end());
        com::Variant result;
        EXCEPINFO excep{};
        const HRESULT hr =
            com::InvokeByName(object, member, flags, {args.data(), args.size()}, &result, &excep);
        std::string description =
            excep.bstrDescription ? com::BstrToUtf8(excep.bstrDescription) : "";
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
        return std::make_pair(hr, hr == S_OK ? result : com::Variant::fromUtf8(description));
    };
    com::Variant documents = call(app.get(), u"Documents", DISPATCH_PROPERTYGET).second;
    ASSERT_EQ(documents.vt, VT_DISPATCH);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(
            call(documents.pdispVal, u"New", DISPATCH_METHOD, {com::Variant::fromUtf8("Grid")})
                .first,
            S_OK);

    std::atomic<int> failures = 0;
    std::mutex noteLock;
    std::string firstFailure;
    auto fail = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(noteLock);
        if (failures++ == 0) firstFailure = what;
    };
    // One round: five kinds of client at once, about a hundred and fifty calls.
    auto round = [&] {
        std::vector<std::thread> clients;
        clients.emplace_back([&] { // reads, answered every time
            auto c = std::make_shared<desktop::AutomationConnection>();
            if (!c->Connect(socket)) return fail("reader could not connect");
            com::ComPtr<IDispatch> a = desktop::RemoteApplication(c);
            for (int i = 0; a && i < 60; ++i)
                if (call(a.get(), u"Name", DISPATCH_PROPERTYGET).second.toUtf8() != "Kelvo")
                    return fail("App.Name");
        });
        clients.emplace_back([&] { // calls that raise boxes
            auto c = std::make_shared<desktop::AutomationConnection>();
            if (!c->Connect(socket)) return fail("opener could not connect");
            com::ComPtr<IDispatch> a = desktop::RemoteApplication(c);
            com::Variant d =
                a ? call(a.get(), u"Documents", DISPATCH_PROPERTYGET).second : com::Variant();
            for (int i = 0; d.vt == VT_DISPATCH && i < 15; ++i) {
                const auto r =
                    call(d.pdispVal, u"Open", DISPATCH_METHOD, {com::Variant::fromUtf8(bad)});
                if (r.first != DISP_E_EXCEPTION ||
                    r.second.toUtf8() != "File not recognized as a Grid file.")
                    return fail("Open of a damaged file: " + r.second.toUtf8());
            }
        });
        clients.emplace_back([&] { // killed in the middle of a call
            for (int i = 0; i < 5; ++i) {
                desktop::AutomationConnection c;
                if (!c.Connect(socket)) return fail("sleeper could not connect");
                desktop::AutomationMessage root, sleep;
                sleep.kind = desktop::AutomationKind::Call;
                sleep.handle = 1;
                sleep.member = "Sleep";
                sleep.flags = DISPATCH_METHOD;
                desktop::WireValue ms;
                ms.type = VT_I4;
                ms.value = com::Variant(std::int32_t(150));
                sleep.args.push_back(ms);
                desktop::AutomationMessage answer;
                if (!c.Exchange(root, answer) || answer.args.empty() || answer.args[0].handle != 1)
                    return fail("sleeper got no Application");
                c.Post(sleep);
                c.Close();
            }
        });
        clients.emplace_back([&] { // garbage
            const std::string frames[] = {
                "KVAR\x07\x02\0\0\0\0", std::string("KVAR\x01\x02\xff\xff\xff\x7f", 10),
                std::string(300, '\xee'), std::string("KVAR\x01\x02\x04\0\0\0\x01\0", 12)};
            for (int i = 0; i < 12; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
                if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                    const std::string& f = frames[std::size_t(i) % std::size(frames)];
                    ::send(fd, f.data(), f.size(), MSG_NOSIGNAL);
                }
                ::close(fd);
            }
        });
        clients.emplace_back([&] { // the documents stay
            auto c = std::make_shared<desktop::AutomationConnection>();
            if (!c->Connect(socket)) return fail("counter could not connect");
            com::ComPtr<IDispatch> a = desktop::RemoteApplication(c);
            com::Variant d =
                a ? call(a.get(), u"Documents", DISPATCH_PROPERTYGET).second : com::Variant();
            for (int i = 0; d.vt == VT_DISPATCH && i < 40; ++i)
                if (call(d.pdispVal, u"Count", DISPATCH_PROPERTYGET)
                        .second.convertedTo(VT_I4)
                        .lVal != 3)
                    return fail("Documents.Count");
        });
        for (std::thread& t : clients)
            t.join();
    };
    auto residentKb = [&] {
        std::ifstream status("/proc/" + std::to_string(program.processId()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0L;
    };

    round();
    const long warm = residentKb();
    for (int i = 0; i < 3; ++i)
        round();
    const long after = residentKb();
    [[maybe_unused]] const long grown = after - warm; // not checked under the sanitizer
    EXPECT_EQ(failures.load(), 0) << firstFailure;
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(
        call(documents.pdispVal, u"Count", DISPATCH_PROPERTYGET).second.convertedTo(VT_I4).lVal, 3);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory back on purpose; without it three more rounds of the same
    // work must fit in a few megabytes.
    EXPECT_LT(grown, 16 * 1024) << warm << " kB after one round, " << after << " after four";
#endif

    documents = com::Variant();
    app = nullptr;
    EXPECT_EQ(Script("App.Quit True\n", {"--no-start"}).code, 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

TEST_F(KelvoScript, WithoutARunningProgramAndNoStartItSaysSo) {
    const Outcome o = Script("WScript.Echo 1\n", {"--no-start"});
    EXPECT_EQ(o.code, 3);
    EXPECT_NE(o.err.find("Kelvo is not running"), std::string::npos) << o.err;
}

} // namespace
