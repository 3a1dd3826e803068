// Two real processes: kelvo-script starts the program when none runs, opens a grid in it,
// changes cells and saves the file; later scripts reach the same program while the grid keeps
// it, a closed document's object answers as disconnected, and a script error comes back with
// its line and the program's error number. A program started for a script ends when nothing of
// it is held any more; one the user started stays.
#include "tests/fakes/full_disk.h"
#include "tests/grid/grid_fixture.h"
#include "tests/script/objects/script_process.h"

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
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <sqlite3.h>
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
        env = UserEnvironment(home.path().toStdString(), KELVO_AUTOMATION_HOST);
    }
    void TearDown() override {
        // A program a failed test left running is ended.
        Script("App.Quit True\n", {"--no-start"});
    }

    using Outcome = ScriptOutcome;
    Outcome Script(const std::string& text, QStringList options = {},
                   const QStringList& arguments = {}) {
        const std::string path =
            home.path().toStdString() + "/script" + std::to_string(++scripts) + ".vbs";
        return RunKelvoScript(env, path, text, options, arguments, 30000);
    }

    // The programs of this test's user folder that run now (a zombie counts as ended).
    int Instances() const {
        const std::string mark = "XDG_RUNTIME_DIR=" + runtime;
        const std::filesystem::path host = std::filesystem::canonical(program);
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
    std::string program = KELVO_AUTOMATION_HOST; // the one kelvo-script starts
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

    // No program runs yet: kelvo-script starts it. The change the grid it leaves open holds
    // unsaved keeps the program for the scripts after it.
    Outcome o = Script("Set g = App.Documents.Open(\"" + file +
                       "\")\n"
                       "g.Cell(1, 1) = \"changed\"\n"
                       "g.Cell(\"Qty\", 2) = \"42\"\n"
                       "WScript.Echo g.Saved & \"|\" & g.NumRows\n"
                       "g.Save\n"
                       "WScript.Echo g.Cell(1, 1) & \"|\" & g.Saved & \"|\" & App.Documents.Count\n"
                       "g.Cell(1, 3) = \"not saved\"\n");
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
               "WScript.Echo Hex(Err.Number) & \"|\" & App.Documents.Count & \"|\" & "
               "Err.Description\n",
               {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "80010108|0|The object is no longer there: what it stood for (a document, a "
                     "grid) has been closed.\n")
        << o.err;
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

// What a script leaves open in a program started for it keeps the program only while it holds
// unsaved work: a grid file left as it was read and a table read and written back close with the
// program when the script ends. A grid changed and not saved keeps it, and the next start of the
// program makes it the user's, with that grid in a window the user sees.
TEST_F(KelvoScript, WhatTheScriptLeavesOpenKeepsTheProgramOnlyWithUnsavedWork) {
    program = KELVO_PROGRAM_PATH; // the program with its agents, for the table
    env.insert("KELVO_PROGRAM", KELVO_PROGRAM_PATH);
    const std::string dir = home.path().toStdString();
    const std::string file = dir + "/left.qvg";
    {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        ASSERT_TRUE(doc.OnSaveDocument(file));
    }
    const std::string db = dir + "/shop.db";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle,
                           "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                           "INSERT INTO items VALUES (1, 'bolt'), (2, 'nut');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);

    struct Case {
        const char* name;
        std::string script;
        bool stays;
    };
    const Case cases[] = {
        {"a grid file left as it was read",
         "Set g = App.Documents.Open(\"" + file + "\")\nWScript.Echo g.NumRows\n", false},
        {"a table read and written back",
         "Set g = App.Documents.Use(\"" + db +
             "\")\ng.Cell(\"name\", 2) = \"washer\"\ng.DataWrite\nWScript.Echo g.NumRows\n",
         false},
        {"a grid changed and not saved",
         "Set g = App.Documents.Open(\"" + file +
             "\")\ng.Cell(1, 1) = \"changed\"\nWScript.Echo g.NumRows\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Instances(), 0);
        const Outcome o = Script(c.script);
        EXPECT_EQ(o.code, 0) << o.err;
        if (!c.stays) {
            EXPECT_TRUE(AllEnded());
            continue;
        }
        // Still there for the next script, the change with it.
        Outcome later = Script("WScript.Echo App.Documents.Count & \"|\" & "
                               "App.Documents(0).Saved & \"|\" & App.Visible\n",
                               {"--no-start"});
        EXPECT_EQ(later.out, "1|False|False\n") << later.err;
        // The next start, as the user types it (it opens the sample), hands its file over: the
        // program and its grids are the user's.
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(KELVO_PROGRAM_PATH, QStringList{});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0);
        later = Script("Do While App.Documents.Count < 2\n  App.Sleep 20\nLoop\n"
                       "WScript.Echo App.Visible & \"|\" & App.Documents(0).Visible & \"|\" & "
                       "App.Documents(0).Saved\n",
                       {"--no-start"});
        EXPECT_EQ(later.out, "True|True|False\n") << later.err;
        EXPECT_EQ(Script("WScript.Echo 1\n", {"--no-start"}).out, "1\n") << "the user's now";
        EXPECT_EQ(Instances(), 1);
        EXPECT_EQ(Script("App.Quit True\n", {"--no-start"}).code, 0);
        EXPECT_TRUE(AllEnded());
    }
    handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, "SELECT name FROM items WHERE id = 2", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "washer");
    sqlite3_finalize(st);
    sqlite3_close(handle);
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
                             "a.Documents.Close 0\n"); // g.Close refuses: nothing is saved
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "QVG|False|False|1|True\n") << o.err;
    EXPECT_TRUE(AllEnded());
}

// A script's Close of a grid with edits and no file cannot save them (it has no name to save
// under): the call fails with the reason, and the grid stays open with its edits.
TEST_F(KelvoScript, CloseOfAChangedGridWithoutAFileIsRefusedAndTheGridStaysOpen) {
    const Outcome o = Script("Set g = App.Documents.New(\"Grid\")\n"
                             "g.Cell(1, 1) = \"kept\"\n"
                             "On Error Resume Next\n"
                             "g.Close\n"
                             "WScript.Echo Err.Description & \"|\" & App.Documents.Count & \"|\" & "
                             "g.Cell(1, 1)\n"
                             "Err.Clear\n"
                             "App.Documents.Close 0\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("has changes that are neither written nor saved"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("|1|kept\n"), std::string::npos) << o.out;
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

// A program the test starts itself (as a user would), for scripts that each take their turn.
class KelvoScriptUserProgram : public KelvoScript {
protected:
    void SetUp() override {
        KelvoScript::SetUp();
        program.setProcessEnvironment(env);
        program.start(KELVO_AUTOMATION_HOST, QStringList{});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(WaitForChannel()) << "the program never answered";
    }
    void TearDown() override {
        Script("App.Quit True\n", {"--no-start"});
        if (!program.waitForFinished(30000)) program.kill();
    }
    std::string Path(const std::string& name) const {
        return home.path().toStdString() + "/" + name;
    }
    // A grid file of the typed fixture grid, changed by the caller first.
    std::string SavedGrid(const std::string& name,
                          const std::function<void(CqVanduGridDoc&)>& change = {}) {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        if (change) change(doc);
        const std::string file = Path(name);
        EXPECT_TRUE(doc.OnSaveDocument(file));
        return file;
    }
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    QProcess program;
};

// Every put that would change nothing, or not what it says, fails with its reason and leaves
// the grid as it was; a save that cannot be done says why, and one that needs a file name asks
// no one for it.
TEST_F(KelvoScriptUserProgram, CallsThatChangeNothingFailWithTheirReason) {
    const std::string file = SavedGrid("typed.qvg");
    struct Case {
        std::string statement;
        std::string reason; // a part of the error's description
    };
    const Case cases[] = {
        {"g.Cell(\"Qtyy\", 1) = \"5\"", "no column \"Qtyy\""},
        {"g.Cell(999, 1) = \"5\"", "no column 999"},
        {"g.Cell(\"Qty\", 99999) = \"5\"", "no row 99999"},
        {"g.Cell(\"Qty\", -1) = \"5\"", "no row -1"},
        {"g.NumRows = -5", "NumRows cannot be negative"},
        {"g.CurrentRow = -5", "CurrentRow: the grid has no row -5 (it has 4 rows)."},
        {"g.CurrentRow = 5", "CurrentRow: the grid has no row 5 (it has 4 rows)."},
        {"g.CurrentCol = 0", "CurrentCol: the grid has no column 0 (it has 5 columns)."},
        {"App.TimerInterval = -1", "TimerInterval cannot be negative (0 stops the timer)."},
        {"g.NumRows = 2147483647", ""},
        {"g.Cell(\"Qty\", 1) = \"abc\"", "\"abc\" is not a number, and column \"Qty\" holds"},
        {"g.Cell(\"Qty\", 1) = \"3.7\"", "3.7 is not a whole number"},
        {"g.Cell(\"Qty\", 1) = 3.7", "3.7 is not a whole number"},
        {"g.Cell(\"Qty\", 1) = \"1\" & Chr(0) & \"2\"", "contains a NUL character"},
        {"g.SaveAs " + Quoted(Path("missing/typed.qvg")), "Could not save"},
        {"g.SaveAs \"/proc/typed.qvg\"", "Could not save"},
        {"Set n = App.Documents.New(\"Grid\")\nn.Save", "has no file name; SaveAs takes one."},
        {"Set n = App.Documents.New(\"Grid\")\nn.Cell(1, 1) = \"new\"\nApp.Quit",
         "was not saved (No file was named to save to.) The program stays open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                     ")\n"
                                     "On Error Resume Next\n" +
                                     c.statement +
                                     "\n"
                                     "WScript.Echo (Err.Number <> 0) & \"|\" & Err.Description\n"
                                     "Err.Clear\n"
                                     "WScript.Echo g.Cell(\"Qty\", 1) & \"|\" & g.NumRows\n"
                                     "Do While App.Documents.Count > 0\n"
                                     "  App.Documents.Close 0\nLoop\n",
                                 {"--no-start"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out.rfind("True|", 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.reason), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\n0|4\n"), std::string::npos) << o.out;
    }
}

// A changed grid whose file is read-only: Save says so, and a Quit that would save it says which
// grid kept the program open, and why; the program answers on and the file is as it was.
TEST_F(KelvoScriptUserProgram, AReadOnlyFileKeepsTheProgramOpenAndSaysWhy) {
    const std::string file = SavedGrid("locked.qvg");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                 ")\n"
                                 "g.Cell(1, 1) = \"changed\"\n"
                                 "On Error Resume Next\n"
                                 "g.Save\n"
                                 "WScript.Echo Err.Description\n"
                                 "Err.Clear\n"
                                 "App.Quit\n"
                                 "WScript.Echo Err.Description\n"
                                 "Err.Clear\n"
                                 "WScript.Echo App.Documents.Count\n"
                                 "App.Documents.Close 0\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string reason = "Did not save " + file + " because existing file is read-only.";
    EXPECT_EQ(o.out, reason + "\nCould not quit: locked.qvg was not saved (" + reason +
                         ") The program stays open.\n1\n")
        << o.err;
    CqVanduGridDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(file));
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "alpha");
}

// A SaveAs that would write elsewhere than asked, replace what is not a file, or leave two
// documents on one file is refused with its reason; the grid keeps its name and nothing is
// written.
TEST_F(KelvoScriptUserProgram, SaveAsRefusesWhatIsNoFileItCanWrite) {
    const std::string file = SavedGrid("kept.qvg");
    ASSERT_EQ(::mkfifo(Path("pipe.qvg").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    struct Case {
        std::string target; // a VBScript expression
        std::string reason;
    };
    const Case cases[] = {
        {Quoted(Path("pipe.qvg")), "it is a named pipe, not a file."},
        {Quoted(Path("folder")), "it is a folder, not a file name."},
        {Quoted(Path("folder") + "/"), "it is a folder, not a file name."},
        {"\"\"", "SaveAs needs a file name."},
        {Quoted(Path("cut")) + " & Chr(0) & \".qvg\"", "contains a NUL character"},
        {Quoted(file), "the file is open in kept.qvg; close it there first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Outcome o = Script("Set k = App.Documents.Open(" + Quoted(file) +
                                     ")\n"
                                     "Set g = App.Documents.New(\"Grid\")\n"
                                     "On Error Resume Next\n"
                                     "g.SaveAs " +
                                     c.target +
                                     "\n"
                                     "WScript.Echo (Err.Number <> 0) & \"|\" & g.Path & \"|\" & "
                                     "Err.Description\n"
                                     "Err.Clear\n"
                                     "Do While App.Documents.Count > 0\n"
                                     "  App.Documents.Close 0\nLoop\n",
                                 {"--no-start"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out.rfind("True||", 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.reason), std::string::npos) << o.out;
    }
    struct stat st {};
    EXPECT_EQ(::stat(Path("pipe.qvg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(::stat(Path("cut").c_str(), &st), 0);
    EXPECT_NE(::stat(Path("folder.QVG").c_str(), &st), 0);
    CqVanduGridDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(file));
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "alpha");
}

// Members that change nothing say why, and a file name is taken whole or not at all.
TEST_F(KelvoScriptUserProgram, MembersThatChangeNothingSayWhy) {
    const std::string file = SavedGrid("members.qvg");
    // Grid files of a later format and of a development format, and files no agent reads.
    const std::string body = "91\r\n2\r\n5000\r\n5000\r\n96\r\n0\r\n6\r\nA\r\n5000\r\n5000\r\n"
                             "1\r\nx\r\n5000\r\n1\r\ny\r\n5000\r\n5000\r\n";
    const auto written = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Quoted(Path(name));
    };
    const std::string newer =
        written("newer.qvg", "1\r\n1.0\r\n70\r\n515\r\n2\r\nQVG\r\n71\r\n512\r\n5000\r\n" + body);
    const std::string development =
        written("dev.qvg", "1\r\n1.0\r\n70\r\n256\r\n2\r\nQVG\r\n71\r\n7\r\n5000\r\n" + body);
    const std::string text = written("notes.txt", "just some words\n");
    const std::string noise = written("noise.bin", std::string("\x9c\x01\xff\x00\x7f", 5));
    const std::string damaged = written("damaged.qvg", "hello world\r\n");
    struct Case {
        std::string statement;
        std::string reason;
    };
    const Case cases[] = {
        {"g.Rows.Remove 99", "The grid has no row 99 (it has 4 rows)."},
        {"g.Rows.Exchange 1, 0", "The grid has no row 0 (it has 4 rows)."},
        {"g.Rows.Add App.Utility.Properties, 9", "The grid has no row 9 (it has 4 rows)."},
        {"g.Rows.Add App.Utility.Properties", "the grid has no current row."},
        {"g.Rows.Assign 1, 5", "is not a Properties object"},
        {"g.Columns.Remove \"Nope\"", "The grid has no column \"Nope\"."},
        {"g.Columns.Exchange 1, 99", "The grid has no column 99."},
        {"g.Copy \"copied\", \"Nope\"", "the grid has no column \"Nope\" to copy."},
        {"g.Join \"nowhere\"", "No open grid is named \"nowhere\" to join."},
        {"g.Join g.Name", "A grid cannot be joined with itself."},
        {"Set n = App.Documents.New(\"Sheet\")", "Unknown document type Sheet."},
        {"Set n = App.Documents.Open(" + Quoted(SavedGrid("other.qvg")) + ", \"zz\")",
         "Unknown document type zz."},
        {"x = App.Agent(\"none\", \"verb\")", "No agent is named \"none\"."},
        {"App.Utility.Properties.RemoveItem 3", "The Properties list has no item 3 (it has 0)."},
        {"Set n = App.Documents.Open(" + Quoted(file) + " & Chr(0) & \"x\")",
         "The file name contains a NUL character."},
        {"Set n = App.Documents.Use(" + Quoted(file) + " & Chr(0) & \"x\")",
         "The file name contains a NUL character."},
        {"Set n = App.Documents.Open(" + newer + ")",
         "File is from a newer version (2.3) and cannot be read."},
        {"Set n = App.Documents.Open(" + development + ")",
         "Different development versions are intentionally incompatible."},
        {"Set n = App.Documents.Use(" + text + ")", "no agent reads files of this kind."},
        {"Set n = App.Documents.Use(" + noise + ")", "no agent reads files of this kind."},
        {"Set n = App.Documents.Use(" + damaged + ")", "no agent reads files of this kind."},
        {"Set n = App.Documents(99)", "There is no document 99 (1 are open)."},
        {"Set n = App.Documents(\"nosuch\")", "No open document is named nosuch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                     ")\n"
                                     "On Error Resume Next\n" +
                                     c.statement +
                                     "\n"
                                     "WScript.Echo (Err.Number <> 0) & \"|\" & g.NumRows & \"|\" "
                                     "& App.Documents.Count & \"|\" & Err.Description\n"
                                     "Err.Clear\n"
                                     "Do While App.Documents.Count > 0\n"
                                     "  App.Documents.Close 0\nLoop\n",
                                 {"--no-start"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out.rfind("True|4|1|", 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.reason), std::string::npos) << o.out;
    }
}

// A Sleep whose client has gone holds no one: the next client is answered at once.
TEST_F(KelvoScriptUserProgram, ASleepEndsWhenItsClientHasGone) {
    const std::string socket = runtime + "/kelvo/shell";
    {
        desktop::AutomationConnection c;
        ASSERT_TRUE(c.Connect(socket));
        desktop::AutomationMessage root, sleep, answer;
        ASSERT_TRUE(c.Exchange(root, answer));
        sleep.kind = desktop::AutomationKind::Call;
        sleep.handle = 1;
        sleep.member = "Sleep";
        sleep.flags = DISPATCH_METHOD;
        desktop::WireValue ms;
        ms.type = VT_I4;
        ms.value = com::Variant(std::int32_t(0x7fffffff));
        sleep.args.push_back(ms);
        c.Post(sleep);
        c.Close();
    }
    const Outcome o = Script("WScript.Echo App.Name\n", {"--no-start"});
    EXPECT_EQ(o.out, "Kelvo\n") << o.err;
}

// A grid opened from a file closes by its Name, the name its recorded Close gives.
TEST_F(KelvoScriptUserProgram, AGridOfAFileClosesByItsName) {
    const std::string file = SavedGrid("named.qvg");
    const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                 ")\n"
                                 "App.Documents.Close g.Name\n"
                                 "WScript.Echo App.Documents.Count\n"
                                 "Set g = App.Documents.Open(" +
                                 Quoted(file) +
                                 ")\n"
                                 "App.Documents.Close \"named.qvg\"\n"
                                 "WScript.Echo App.Documents.Count\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "0\n0\n") << o.err;
}

// A pipe, a folder or a source that cannot be opened is refused with its reason: nothing waits
// for someone to write to a pipe, and no empty grid is left behind.
TEST_F(KelvoScriptUserProgram, WhatCannotBeOpenedIsRefusedWithItsReason) {
    ASSERT_EQ(::mkfifo(Path("pipe.qvg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Path("pipe.udl").c_str(), 0600), 0);
    for (const char* name : {"pipe.db", "pipe.xml", "pipe.vbs", "pipe.txt"})
        ASSERT_EQ(::mkfifo(Path(name).c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder.db").c_str(), 0700), 0);
    const std::string db = Path("shop.db");
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        sqlite3_exec(handle, "CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);", nullptr,
                     nullptr, nullptr);
        sqlite3_close(handle);
    }
    // A database of two tables asks which one: no one is there to choose.
    const std::string two = Path("two.db");
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(two.c_str(), &handle), SQLITE_OK);
        sqlite3_exec(handle,
                     "CREATE TABLE a (id INTEGER PRIMARY KEY); CREATE TABLE b (id INTEGER "
                     "PRIMARY KEY);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    }
    std::ofstream(Path("nowhere.udl"))
        << "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
           "Provider=Nobody.Here.1;Data Source=x\r\n";
    // Data links to what is no database: a folder, a grid file, a device; and to a driver that
    // is not there.
    const std::string grid = SavedGrid("plain.qvg");
    const std::pair<const char*, std::string> links[] = {
        {"folder.udl", "Provider=Kelvo.SQLite.1;Data Source=" + Path("folder.db")},
        {"grid.udl", "Provider=Kelvo.SQLite.1;Data Source=" + grid},
        {"device.udl", "Provider=Kelvo.SQLite.1;Data Source=/dev/null"},
        {"odbc.udl", "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={No Such Driver}\""},
        {"closed.udl", "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL "
                       "Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p\""}};
    for (const auto& [name, connect] : links)
        std::ofstream(Path(name)) << "[oledb]\r\n; Everything after this line is an OLE DB "
                                     "initstring\r\n"
                                  << connect << "\r\n";
    struct Case {
        std::string statement;
        std::string reason;
    };
    const Case cases[] = {
        {"Set d = App.Documents.Open(" + Quoted(Path("pipe.qvg")) + ")", "is a named pipe"},
        {"Set d = App.Documents.Use(" + Quoted(Path("pipe.udl")) + ")", "is a named pipe"},
        {"Set d = App.Documents.Use(\"/dev/zero\")",
         "/dev/zero is a device, not a file that can be opened."},
        {"Set d = App.Documents.Use(" + Quoted(Path("folder.db")) + ")", "is a folder"},
        {"Set d = App.Documents.Use(" + Quoted(Path("pipe.db")) + ")", "is a named pipe"},
        {"Set d = App.Documents.Use(" + Quoted(Path("pipe.xml")) + ")", "is a named pipe"},
        {"Set d = App.Documents.Open(" + Quoted(Path("pipe.vbs")) + ")", "is a named pipe"},
        {"Set d = App.Documents.Open(" + Quoted(Path("pipe.txt")) + ")", "is a named pipe"},
        {"Set d = App.Documents.Use(" + Quoted(db) + ", \"nope\")",
         "Could not open (nope): IOpenRowset: Kelvo.SQLite.1 no such table: nope."},
        {"Set d = App.Documents.Use(" + Quoted(two) + ")",
         "needs an answer in the dialog \"Choose Table\""},
        {"Set d = App.Documents.Use(" + Quoted(Path("nowhere.udl")) + ")", ""},
        {"Set d = App.Documents.Use(" + Quoted(Path("missing.db")) + ")", ""},
        {"Set d = App.Documents.Use(" + Quoted(Path("folder.udl")) + ")", ""},
        {"Set d = App.Documents.Use(" + Quoted(Path("grid.udl")) + ")", ""},
        {"Set d = App.Documents.Use(" + Quoted(Path("device.udl")) + ")", ""},
        {"Set d = App.Documents.Use(" + Quoted(Path("odbc.udl")) + ")", ""},
        {"Set d = App.Documents.Use(" + Quoted(Path("closed.udl")) + ")",
         "Connection refused Is the server running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const Outcome o = Script("On Error Resume Next\n" + c.statement +
                                     "\nWScript.Echo (Err.Number <> 0) & \"|\" & "
                                     "App.Documents.Count & \"|\" & Err.Description\n",
                                 {"--no-start"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out.rfind("True|0|", 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.reason), std::string::npos) << o.out;
    }
}

// A text that is not UTF-8 reads in a script as the grid shows it (Windows-1252); a cell larger
// than one message fails with that reason.
TEST_F(KelvoScriptUserProgram, CellsReachTheScriptAsTheGridShowsThemOrSayWhyNot) {
    const std::string file = SavedGrid("cells.qvg", [](CqVanduGridDoc& doc) {
        doc.SetCellValue(QRb(std::string("\xE9t\xE9")), 0, 0, true, true);
        doc.SetCellValue(QRb(std::string(20u << 20, 'a')), 0, 1, true, true);
    });
    const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                 ")\n"
                                 "WScript.Echo AscW(Left(g.Cell(1, 1), 1)) & \"|\" & "
                                 "Len(g.Cell(1, 1)) & \"|\" & (g.Cell(1, 1) = g.CellText(1, 1))\n"
                                 "On Error Resume Next\n"
                                 "x = g.Cell(1, 2)\n"
                                 "WScript.Echo Err.Description\n"
                                 "App.Documents.Close 0\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.rfind("233|3|True\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("a text of 20 MB is larger than the 16 MB one message carries"),
              std::string::npos)
        << o.out;
}

// The same object of the program is the same object in the script.
TEST_F(KelvoScriptUserProgram, TheSameObjectComesBackAsTheSameReference) {
    const Outcome o = Script("Set g = App.Documents.New(\"Grid\")\n"
                             "WScript.Echo (App.History Is App.History) & \"|\" & "
                             "(g.Application Is App) & \"|\" & (App.Documents(0) Is g) & \"|\" & "
                             "(App.Documents Is App.Utility)\n"
                             "App.Documents.Close 0\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "True|True|True|False\n") << o.err;
}

// A grid whose link keeps a password (its data link said Persist Security Info=True) is written
// readable by its owner only.
TEST_F(KelvoScriptUserProgram, AGridThatHoldsAPasswordIsTheOwnersAlone) {
    const std::string file = SavedGrid("secret.qvg", [](CqVanduGridDoc& doc) {
        doc.m_rblLink.append(QRb(5, std::string("Provider=Kelvo.SQLite.1;Data Source=x.db;"
                                                "Password=pw;Persist Security Info=True")));
    });
    const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) + ")\ng.SaveAs " +
                                 Quoted(Path("copy.qvg")) + "\nApp.Documents.Close 0\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    struct stat st {};
    ASSERT_EQ(::stat(Path("copy.qvg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A save on a full disk, of a file of a few hundred bytes (held in buffers until the end) or of
// a few hundred KB (refused part way), fails with the system's reason: the file keeps every
// byte, the grid stays modified, and a SaveAs says the same reason. With room again the same
// Save goes through.
TEST_F(KelvoScriptUserProgram, ASaveOnAFullDiskSaysWhyAndKeepsTheFile) {
    testdisk::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* name;
        std::size_t noise; // bytes no compressor shrinks, in a binary cell
    };
    for (const Case c : {Case{"small.qvg", 0}, Case{"large.qvg", 150 * 1024}}) {
        SCOPED_TRACE(c.name);
        disk.Free();
        const std::string file = disk.Path(c.name);
        {
            CqVanduGridDoc doc;
            gridtest::FillTypedGrid(doc);
            std::mt19937 random(7);
            std::string noise(c.noise, '\0');
            for (char& b : noise)
                b = static_cast<char>(random());
            QRb row = doc.m_rblRows.getat(0);
            row.setat(gridtest::Binary(noise), 4);
            doc.m_rblRows.setat(0, row);
            ASSERT_TRUE(doc.OnSaveDocument(file));
        }
        const std::string before = slurp(file);
        // A few hundred bytes, or a few hundred KB (a binary value is stored as hex digits).
        ASSERT_LT(before.size(), 2 * c.noise + 1024);
        disk.Fill();
        const std::string other = disk.Path("other.qvg");
        const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                     ")\n"
                                     "g.Cell(1, 1) = \"changed\"\n"
                                     "On Error Resume Next\n"
                                     "g.Save\n"
                                     "WScript.Echo Err.Description & \"|\" & g.Saved\n"
                                     "Err.Clear\n"
                                     "g.SaveAs " +
                                     Quoted(other) +
                                     "\n"
                                     "WScript.Echo Err.Description & \"|\" & g.FullName\n"
                                     "Err.Clear\n",
                                 {"--no-start"});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, "Could not save " + file + ": No space left on device.|False\n" +
                             "Could not save " + other + ": No space left on device.|" + file +
                             "\n");
        EXPECT_EQ(slurp(file), before);
        EXPECT_FALSE(std::filesystem::exists(other));

        disk.Free();
        const Outcome again = Script("Set g = App.Documents.Item(0)\n"
                                     "g.Save\n"
                                     "WScript.Echo g.Saved\n"
                                     "App.Documents.Close 0\n",
                                     {"--no-start"});
        EXPECT_EQ(again.out, "True\n") << again.err;
        CqVanduGridDoc reread;
        ASSERT_TRUE(reread.OnOpenDocument(file));
        EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "changed");
    }
}

// A SaveAs onto a symbolic link writes the file the link leads to and keeps the link; a link
// that leads round in a loop is refused with the system's reason and stays as it was.
TEST_F(KelvoScriptUserProgram, SaveAsThroughALinkWritesItsTarget) {
    const std::string file = SavedGrid("linked.qvg");
    ASSERT_EQ(::mkdir(Path("real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real/target.qvg", Path("link.qvg").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b.qvg", Path("loop-a.qvg").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.qvg", Path("loop-b.qvg").c_str()), 0);
    const Outcome o = Script("Set g = App.Documents.Open(" + Quoted(file) +
                                 ")\n"
                                 "g.SaveAs " +
                                 Quoted(Path("link.qvg")) +
                                 "\n"
                                 "On Error Resume Next\n"
                                 "g.SaveAs " +
                                 Quoted(Path("loop-a.qvg")) +
                                 "\n"
                                 "WScript.Echo Err.Description\n"
                                 "Err.Clear\n"
                                 "App.Documents.Close 0\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out,
              "Could not save " + Path("loop-a.qvg") + ": Too many levels of symbolic links.\n");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.qvg"), ec));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("loop-a.qvg"), ec));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("loop-b.qvg"), ec));
    CqVanduGridDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(Path("real/target.qvg")));
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "alpha");
}

// What a Write Data the script ran put on the program's Results page reaches the script's
// standard error: what was written, and the rows the table changed under.
TEST_F(KelvoScriptUserProgram, TheResultsLinesOfAWriteReachTheScript) {
    const std::string db = Path("stock.db");
    auto sql = [&](const char* statements) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    };
    sql("CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO goods VALUES (1, 'tea'), (2, 'rice'), (3, 'salt');");
    Outcome o = Script("Set g = App.Documents.Use(" + Quoted(db) +
                           ")\n"
                           "g.Cell(\"name\", 1) = \"green tea\"\n"
                           "g.DataWrite\n",
                       {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("1 of 3 rows had changes to write."), std::string::npos) << o.err;

    // Another program changes the table under the grid.
    sql("UPDATE goods SET name = 'brown rice' WHERE id = 2");
    o = Script("Set g = App.Documents(0)\n"
               "g.Cell(\"name\", 2) = \"white rice\"\n"
               "On Error Resume Next\n"
               "g.DataWrite\n"
               "WScript.Echo Err.Number <> 0\n"
               "App.Documents.Close 0\n",
               {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "True\n") << o.err;
    EXPECT_NE(o.err.find("Row 2 (id 2): changed in the table since it was read."),
              std::string::npos)
        << o.err;
}

// The program itself, started as a user would, with changed grids in its windows: a Quit that
// asks for no save prompts from a client asks none and ends the program; the file is as it was.
TEST_F(KelvoScript, QuitWithoutSavePromptsEndsTheProgramAndAsksNoOne) {
    const std::string file = home.path().toStdString() + "/kept.qvg";
    {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        ASSERT_TRUE(doc.OnSaveDocument(file));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(KELVO_PROGRAM_PATH, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForChannel()) << "the program never answered";
    const Outcome o = Script("Set g = App.Documents.Open(\"" + file +
                                 "\")\n"
                                 "g.Cell(1, 1) = \"changed\"\n"
                                 "Set n = App.Documents.New(\"Grid\")\n"
                                 "n.Cell(1, 1) = \"new\"\n"
                                 "App.Quit True\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    const bool ended = program.waitForFinished(30000);
    EXPECT_TRUE(ended) << "the program waits for someone to answer";
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    CqVanduGridDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(file));
    EXPECT_EQ(static_cast<std::string>(reread.GetCellValue(0, 0, false)), "alpha");
}

// In the program itself, a grid of a file joins by its Name, the name its recorded Join gives.
TEST_F(KelvoScript, AGridOfAFileJoinsByItsName) {
    const std::string dir = home.path().toStdString();
    for (const char* name : {"/other.qvg", "/mine.qvg"}) {
        CqVanduGridDoc doc;
        gridtest::FillTypedGrid(doc);
        if (name[1] == 'o') doc.SetCellValue(QRb(std::string("zeta")), 0, 0, true, true);
        ASSERT_TRUE(doc.OnSaveDocument(dir + name));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(KELVO_PROGRAM_PATH, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitForChannel()) << "the program never answered";
    const Outcome o = Script("Set other = App.Documents.Open(\"" + dir +
                                 "/other.qvg\")\n"
                                 "Set g = App.Documents.Open(\"" +
                                 dir +
                                 "/mine.qvg\")\n"
                                 "g.Join other.Name\n"
                                 "WScript.Echo g.NumRows > 4\n"
                                 "App.Quit True\n",
                             {"--no-start"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "True\n") << o.err;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
    }
}

TEST_F(KelvoScript, WithoutARunningProgramAndNoStartItSaysSo) {
    const Outcome o = Script("WScript.Echo 1\n", {"--no-start"});
    EXPECT_EQ(o.code, 3);
    EXPECT_NE(o.err.find("Kelvo is not running"), std::string::npos) << o.err;
}

} // namespace
