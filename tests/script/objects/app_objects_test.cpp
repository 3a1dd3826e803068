// The Application, Documents, History, Log, Utility and Host objects as scripts see them:
// members and their defaults, errors, For Each over the documents, the events, and a closed
// document's object answering as disconnected.
#include "tests/script/objects/object_fixture.h"

#include "app/CqVanduHistoryBar.h"
#include "platform/com/class_registry.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/shell_request.h"
#include "platform/toolbox/history_ctrl.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

namespace objtest {
namespace {

constexpr int kDisconnected = int(RPC_E_DISCONNECTED);

TEST_F(ObjectModel, ApplicationMembersAndTheirErrors) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"\"\" & App", "Kelvo"},
        {"App.Name", "Kelvo"},
        {"Left(App.Version, 5)", "1.0 ("},
        {"Len(App.Version)", "17"},
        {"App.TimerInterval", "0"},
        {"App.Documents Is App.Documents", "False"},
        {"App.Utility Is App.Utility", "False"},
        {"App.History Is App.History", "True"},
        {"App.ActiveDocument Is Nothing", "True"},
        {"App.ActiveGridDocument Is Nothing", "True"},
        {"Right(App.Path, 1)", "/"},
        {"WScript.Application Is App", "True"},
        // TypeName names each object by its class.
        {"TypeName(App) & \" \" & TypeName(App.Documents) & \" \" & TypeName(App.Utility)",
         "Application Documents Utility"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.expression), c.expected) << c.expression;

    EXPECT_NE(ErrorOf("App.Version = \"2\""), 0);
    EXPECT_EQ(ErrorOf("Set App.ActiveDocument = App.Utility"), kAutomationErrBadIndex);
    EXPECT_EQ(ErrorOf("x = App.Agent(\"NoSuchAgent\", \"verb\")"), kAutomationErrBadArgument);
}

TEST_F(ObjectModel, ShowWindowZeroHidesAndVisibleShowsWithTheStartupCommand) {
    CqXApp* app = GetXApp(false);
    h.Frame()->show();
    EXPECT_EQ(Text("App.ShowWindow(0)"), "True");
    EXPECT_FALSE(h.Frame()->isVisible());
    EXPECT_EQ(app->m_nShowCmd, 0);
    EXPECT_EQ(Run("App.Visible = True"), "");
    EXPECT_TRUE(h.Frame()->isVisible());
    EXPECT_NE(app->m_nShowCmd, 0);
    EXPECT_EQ(Run("App.StatusBar = \"working\""), "");
    EXPECT_EQ(Text("App.StatusBar"), "working");
    EXPECT_EQ(Run("App.Caption = \"Mine\""), "");
    EXPECT_EQ(h.Frame()->windowTitle().toStdString(), "Mine");
}

// A sink that counts the events it hears.
class EventSink : public com::ComObject<IDispatch> {
public:
    std::vector<DISPID> heard;
    HRESULT GetTypeInfoCount(std::uint32_t* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        heard.push_back(id);
        return S_OK;
    }
};

TEST_F(ObjectModel, TimerFiresOnlyWhileTheIntervalIsSetAndExitWhenTheFrameCloses) {
    CqXApp* app = GetXApp(false);
    com::ComPtr<EventSink> sink = com::make<EventSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(app->EventConnectionPoint().Advise(sink.get(), &cookie), S_OK);
    h.RunIdle();

    // A tick marked while the interval was 0 fires nothing.
    h.app->m_bFireTimer = true;
    h.RunIdle();
    EXPECT_TRUE(sink->heard.empty());

    EXPECT_EQ(Run("App.TimerInterval = 40"), "");
    EXPECT_EQ(app->m_nTimerInterval, 40);
    h.app->m_bFireTimer = true;
    h.RunIdle();
    EXPECT_EQ(sink->heard, std::vector<DISPID>{CqXApp::kEventTimer});

    EXPECT_EQ(Run("App.TimerInterval = 0"), "");
    h.app->m_bFireTimer = true;
    h.RunIdle();
    EXPECT_EQ(sink->heard.size(), 1u);

    sink->heard.clear();
    h.Frame()->OnClose();
    ASSERT_FALSE(sink->heard.empty());
    EXPECT_EQ(sink->heard.front(), CqXApp::kEventExit);
    app->EventConnectionPoint().Unadvise(cookie);
}

// Sleep runs nothing under the sleeping script: a window close the script asked for, a timer, a
// request of the desktop to run a script (an idle job) and a key all wait until the call has
// returned; the key ends the sleep early. The script runs from the program's event loop, as a
// command or a call from outside does.
TEST_F(ObjectModel, SleepRunsNothingUnderTheScript) {
    CqVanduGridDoc* doc = NewGrid("sleepy");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetDocFrame(), nullptr);
    const std::size_t documents = mgr->GetDocuments().size();
    bool ticked = false;
    int keys = 0;
    struct KeyCounter : QObject {
        int& n;
        explicit KeyCounter(int& count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++n;
            return false;
        }
    } counter(keys);
    h.Frame()->installEventFilter(&counter);

    std::string failure;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QTimer::singleShot(1, [&] { ticked = true; });
        h.app->QueueShellRequest({desktop::ShellVerb::Run, "/nonexistent/late.vbs"});
        failure = Run("Set d = App.Documents(\"sleepy\")\nd.Close\nApp.Sleep 80\n"
                      "x = d.Name\nWScript.Echo \"slept\"");
        EXPECT_FALSE(ticked);
        EXPECT_TRUE(h.app->HasIdleJobs()) << "the desktop's request waited";
        EXPECT_EQ(mgr->GetDocuments().size(), documents);

        // A key that arrives ends a long sleep, and reaches its window afterwards.
        QCoreApplication::postEvent(h.Frame(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}));
        QElapsedTimer clock;
        clock.start();
        CqXApp::Sleep(20000);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(keys, 0);
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(failure, "");
    QCoreApplication::processEvents();
    EXPECT_TRUE(ticked);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(mgr->GetDocuments().size(), documents - 1) << "the close ran after the script";
    h.Frame()->removeEventFilter(&counter);
    h.RunIdle();
}

TEST_F(ObjectModel, TheApplicationOutlivesItsReferencesAndEveryClientGetsTheSameOne) {
    CqXApp* app = GetXApp(false);
    com::ComPtr<IDispatch> first, second;
    ASSERT_EQ(
        com::CreateObjectByName("Quorvantis.Kelvo.Application.1", IID_IDispatch, first.put_void()),
        S_OK);
    ASSERT_EQ(
        com::CreateObjectByName("Quorvantis.Kelvo.Application", IID_IDispatch, second.put_void()),
        S_OK);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), app->GetIDispatch(false));
    EXPECT_TRUE(app->m_bAppLocked);
    first = nullptr;
    second = nullptr;
    // The last reference going leaves the object alive, without the lock.
    EXPECT_EQ(GetXApp(false), app);
    EXPECT_FALSE(app->m_bAppLocked);
    EXPECT_EQ(Text("App.Name"), "Kelvo");
}

TEST_F(ObjectModel, DocumentsFindCreateEnumerateAndClose) {
    CqVanduGridDoc* a = NewGrid("alpha");
    CqVanduGridDoc* b = NewGrid("beta");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Text("App.Documents.Count"), "2");
    EXPECT_EQ(Text("App.Documents.Item(0).Name"), a->GetDocName());
    EXPECT_EQ(Text("App.Documents(1).Name"), b->GetDocName());
    EXPECT_EQ(Run("Set d = App.Documents.Item(\"nope\")"),
              std::to_string(kAutomationErrBadIndex) + ": No open document is named nope.");
    EXPECT_EQ(Run("Set d = App.Documents(2)"),
              std::to_string(kAutomationErrBadIndex) + ": There is no document 2 (2 are open).");
    // A position before the first document names none (it is not the active document).
    EXPECT_EQ(Run("Set d = App.Documents(-1)"),
              std::to_string(kAutomationErrBadIndex) + ": no document -1");
    EXPECT_EQ(Text("App.Documents.Item().Name"), Text("App.ActiveDocument.Name"));

    std::string failure;
    const Variant names =
        Eval("s = \"\" : For Each d In App.Documents : s = s & d.Name & \";\" : Next", "s", nullptr,
             &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(names.toUtf8(), a->GetDocName() + ";" + b->GetDocName() + ";");

    // Closing the document that is next in line ends the walk early.
    const Variant count = Eval("n = 0 : For Each d In App.Documents : n = n + 1 : "
                               "If n = 1 Then App.Documents.Close 1\nNext",
                               "n", nullptr, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(count.convertedTo(VT_I4).lVal, 1);
    EXPECT_EQ(Text("App.Documents.Count"), "1");

    // Documents.New with a text as grid properties: the agent name is the whole list.
    EXPECT_EQ(Run("Set g = App.Documents.New(\"Grid\", \"made\", \"SomeAgent\")"), "");
    auto* made = dynamic_cast<CqVanduGridDoc*>(CqVanduApp::FindDocument("made", 0));
    ASSERT_NE(made, nullptr);
    // A type no template makes is the caller's error, with the reason.
    EXPECT_NE(
        Run("Set x = App.Documents.New(\"NoSuchType\")").find("Unknown document type NoSuchType."),
        std::string::npos);

    EXPECT_EQ(Run("App.Documents.Close \"nothing-like-it\""),
              "65210: Could not close document: no document is named nothing-like-it.");
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
    ASSERT_GT(results->GetLineCount(), 0);
    EXPECT_EQ(results->GetLineText(results->GetLineCount() - 1).toStdString(),
              "Could not close document.");
}

// Documents.New takes a name holding a folder (either separator) as the new document's path; a
// bare name stays a title. Every document gives the Application object as its Application.
TEST_F(ObjectModel, DocumentsNewTakesAPathAndADocumentGivesItsApplication) {
    const std::string folder = ::testing::TempDir();
    struct Case {
        std::string name;
        std::string fullName;
    } cases[] = {{folder + "made.qvg", folder + "made.qvg"}, {"bare", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        const Variant v = Eval("Set g = App.Documents.New(\"Grid\", \"" + c.name + "\")",
                               "g.FullName & \"|\" & (g.Application Is App) & \"|\" & "
                               "g.Application.Name",
                               nullptr, &failure);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(v.toUtf8(), c.fullName + "|True|Kelvo");
    }
}

// Documents.New with the bare name of a grid that is open from its file (g1 for g1.qvg) finds
// that grid and makes no second one.
TEST_F(ObjectModel, DocumentsNewWithTheNameOfAGridOpenFromItsFileMakesNoSecond) {
    CqVanduGridDoc* saved = NewGrid("g1");
    ASSERT_NE(saved, nullptr);
    const std::string path = ::testing::TempDir() + "g1.qvg";
    ASSERT_TRUE(saved->DoSave(path));
    ASSERT_EQ(saved->GetPathName(), path);
    const std::string before = Text("App.Documents.Count");
    EXPECT_EQ(Run("Set g = App.Documents.New(\"Grid\", \"g1\")"), "");
    EXPECT_EQ(Text("App.Documents.Count"), before);
    // Another name makes a grid.
    EXPECT_EQ(Run("Set g = App.Documents.New(\"Grid\", \"g2\")"), "");
    EXPECT_EQ(Text("App.Documents.Count"), std::to_string(std::stoi(before) + 1));
}

namespace {

std::vector<std::string> g_recorded;
void Record(const char* line) {
    g_recorded.push_back(line ? line : "");
}

std::string NameOf(const com::ComPtr<IDispatch>& object) {
    com::Variant name;
    com::InvokeByName(object.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name);
    return name.toUtf8();
}

} // namespace

// The grid document class: every creation opens a new hidden grid document from the grid
// template, modified, recording nothing while it is made, with the creating flag down again
// afterwards. The Application class keeps handing out the running Application.
TEST_F(ObjectModel, TheGridDocumentClassOpensAHiddenModifiedGridRecordingNothing) {
    auto& agents = CqVanduAgentManager::Instance();
    const auto saved = agents.pfnCommand;
    agents.pfnCommand = Record;
    g_recorded.clear();
    const int before = std::stoi(Text("App.Documents.Count"));
    com::ComPtr<IDispatch> made[2];
    for (auto& object : made)
        ASSERT_EQ(
            com::CreateObjectByName("Quorvantis.Kelvo.Grid", IID_IDispatch, object.put_void()),
            S_OK);
    EXPECT_FALSE(g_bTemplateServerCreating);
    agents.pfnCommand = saved;
    EXPECT_TRUE(g_recorded.empty()) << g_recorded.front();
    EXPECT_EQ(Text("App.Documents.Count"), std::to_string(before + 2));
    for (auto& object : made) {
        auto* doc = dynamic_cast<CqVanduGridDoc*>(CqVanduApp::FindDocument(NameOf(object), 0));
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_FALSE(doc->IsFrameVisible());
    }
    EXPECT_NE(NameOf(made[0]), NameOf(made[1])) << "a new document each time";
    com::ComPtr<IDispatch> app;
    ASSERT_EQ(
        com::CreateObjectByName("Quorvantis.Kelvo.Application", IID_IDispatch, app.put_void()),
        S_OK);
    EXPECT_EQ(app.get(), GetXAppDispatch());
}

TEST_F(ObjectModel, AClosedDocumentsObjectAnswersAsDisconnected) {
    CqVanduGridDoc* a = NewGrid("gone");
    ASSERT_NE(a, nullptr);
    vbs::Engine engine;
    Prepare(engine, nullptr);
    vbs::ScriptError error;
    ASSERT_TRUE(engine.execute(u"Set d = App.Documents(0) : Set r = d.Rows", &error));
    a->OnCloseDocument();
    for (const char16_t* statement : {u"x = d.Name", u"x = r.Count", u"x = d.Cell(1, 1)"}) {
        EXPECT_FALSE(engine.execute(statement, &error)) << com::Utf16ToUtf8(statement);
        EXPECT_EQ(error.number, kDisconnected) << com::Utf16ToUtf8(statement);
    }
}

TEST_F(ObjectModel, HistoryPagesWriteReadAppendColourAndClear) {
    CqVanduHistoryCtrl* log = h.Frame()->GetHistoryBar()->LogPage();
    log->ClearHistory();
    EXPECT_EQ(Text("App.History.Log.Value"), "");
    EXPECT_EQ(Run("App.History.Log.Prompt \"a\" : App.History.Log.Prompt \"b\""), "");
    EXPECT_EQ(Text("\"\" & App.History.Log"), "a\nb");
    EXPECT_EQ(Run("App.History.Log.Prompt \"+\", True"), "");
    EXPECT_EQ(Text("App.History.Log.Value"), "a\nb+");

    // Colours set on one Log object colour later lines; a new object starts from the defaults.
    EXPECT_EQ(Run("Set l = App.History.Log : l.TextColor = 255 : l.Prompt \"red\""), "");
    HistoryLineInfo line;
    ASSERT_TRUE(log->GetLineInfo(log->GetLineCount() - 1, line));
    EXPECT_EQ(line.m_clrText, COLORREF(255));
    EXPECT_EQ(Text("App.History.Log.TextColor"), "0");
    EXPECT_EQ(Text("App.History.Log.TextBackColor"), "16777215");

    EXPECT_EQ(Run("Set l = App.History.Log : l.TimeStamp = True : l.Prompt \"stamped\""), "");
    EXPECT_NE(log->GetLineText(log->GetLineCount() - 1).toStdString(), "stamped");
    EXPECT_EQ(Run("App.History.Log.Clear"), "");
    EXPECT_EQ(log->GetLineCount(), 0);
    EXPECT_EQ(Text("App.History.Results Is Nothing"), "False");
}

// The whole text of a file ("" when there is none).
std::string FileText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

TEST_F(ObjectModel, EnableLogFileWritesThePagesLinesToItsFile) {
    CqVanduHistoryCtrl* log = h.Frame()->GetHistoryBar()->LogPage();
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/page.log";
    EXPECT_EQ(Run("Set l = App.History.Log : l.LogFilename = \"" + path +
                  "\" : l.EnableLogFile True : l.Prompt \"one\" : l.Prompt \"+more\", True : "
                  "l.TimeStamp = True : l.Prompt \"two\""),
              "");
    EXPECT_TRUE(log->IsLogging());
    EXPECT_FALSE(log->m_bDefaultLogName);
    log->AddLine("from the program"); // every line of the page, not only the scripts'
    EXPECT_EQ(Run("App.History.Log.EnableLogFile False : App.History.Log.Prompt \"not logged\""),
              "");
    EXPECT_FALSE(log->IsLogging());
    std::string text = FileText(path);
    ASSERT_EQ(text.substr(0, 9), "one+more\n") << text;
    // The stamped line as the page shows it: a time of day before the text.
    const std::string stamp = text.substr(9, 9);
    EXPECT_TRUE(stamp.size() == 9 && stamp[2] == ':' && stamp[5] == ':' && stamp[8] == ' ') << text;
    EXPECT_EQ(text.substr(9 + 9, 4), "two\n") << text;
    EXPECT_EQ(text.substr(9 + 13), "from the program\n") << text;

    // Switched on again the file is added to (each Log object starts with the default name).
    EXPECT_EQ(Run("Set l = App.History.Log : l.LogFilename = \"" + path +
                  "\" : l.EnableLogFile True : l.Prompt \"three\" : l.EnableLogFile False"),
              "");
    text = FileText(path);
    EXPECT_EQ(text.substr(text.size() - 6), "three\n") << text;
    EXPECT_EQ(text.find("not logged"), std::string::npos);

    // An empty name logs under the default name, a bare name lives in the documents folder.
    const std::string fallback = desktop::DocumentsFolder() + "/KelvoDebug.log";
    QFile::remove(QString::fromStdString(fallback));
    QDir().mkpath(QString::fromStdString(desktop::DocumentsFolder()));
    EXPECT_EQ(Run("Set l = App.History.Log : l.LogFilename = \"\" : l.EnableLogFile True : "
                  "l.Prompt \"default\" : l.EnableLogFile False"),
              "");
    EXPECT_TRUE(log->m_bDefaultLogName);
    EXPECT_EQ(log->GetLogFileName(), "KelvoDebug.log");
    EXPECT_EQ(log->LogFilePath(), fallback);
    EXPECT_EQ(FileText(fallback), "default\n");
    QFile::remove(QString::fromStdString(fallback));

    // A file that cannot be made: no automation error, no logging, a message on Results.
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
    const std::string bad = dir.path().toStdString() + "/no/such/folder/x.log";
    EXPECT_EQ(
        Run("Set l = App.History.Log : l.LogFilename = \"" + bad + "\" : l.EnableLogFile True"),
        "");
    EXPECT_FALSE(log->IsLogging());
    ASSERT_GT(results->GetLineCount(), 0);
    EXPECT_NE(results->GetLineText(results->GetLineCount() - 1).toStdString().find(bad),
              std::string::npos);
}

TEST_F(ObjectModel, UtilityAndHostMembers) {
    QGuiApplication::clipboard()->clear();
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"App.Utility.Sbin(\"a\" & vbCr & \"b\")", "a[0D]b"},
        {"App.Utility.SbinConv(\"a[0D]b\") = \"a\" & vbCr & \"b\"", "True"},
        {"App.Utility.Clipboard", ""},
        {"App.Utility.Properties.Count", "0"},
        {"\"\" & WScript", "Kelvo"},
        {"WScript.Name", "Kelvo"},
        {"WScript.BuildVersion", "3"},
        {"WScript.Timeout", "0"},
        {"WScript.Interactive", "True"},
        {"WScript.Version = App.Version", "True"},
        {"WScript.FullName = App.FullName", "True"},
        {"WScript.Arguments.Count", "0"},
        {"WScript.GetObject(\"\", \"No.Such.Class\") Is Nothing", "True"},
        {"WScript.GetObject(\"/no/such/moniker\") Is Nothing", "True"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.expression), c.expected) << c.expression;

    EXPECT_EQ(Run("App.Utility.Clipboard = \"clip\""), "");
    EXPECT_EQ(Text("App.Utility.Clipboard"), "clip");
    EXPECT_EQ(ErrorOf("x = App.Utility.SbinConv(\"[zz\")"), kAutomationErrBadSbinText);
    EXPECT_EQ(Run("Set x = WScript.CreateObject(\"No.Such.Class\")"),
              std::to_string(kAutomationErrCreateObject) +
                  ": Failed to create object. Make sure the object's class is registered.");
    // The program's own Application class gives the running Application, as it does to outside
    // programs.
    EXPECT_EQ(Text("CreateObject(\"Quorvantis.Kelvo.Application\") Is App"), "True");
    EXPECT_EQ(Text("WScript.CreateObject(\"Quorvantis.Kelvo.Application.1\") Is App"), "True");

    // The arguments are those the program was started with, not the sample it adds to a start
    // without any.
    struct Start {
        std::vector<std::string> arguments;
        std::size_t added;
        const char* count;
    };
    const Start starts[] = {{{"/opt/kelvo/Sample.db"}, 1, "0"},
                            {{"/report.qvg", "/automation"}, 0, "2"}};
    const std::vector<std::string> kept = h.app->m_arguments;
    for (const Start& start : starts) {
        h.app->m_arguments = start.arguments;
        h.app->m_nAddedArguments = start.added;
        EXPECT_EQ(Text("WScript.Arguments.Count"), start.count);
    }
    EXPECT_EQ(Text("WScript.Arguments.Item(2)"), "/automation");
    h.app->m_arguments = kept;
    h.app->m_nAddedArguments = 0;
    EXPECT_NE(ErrorOf("WScript.Timeout = 5"), 0);

    // Echo without Interactive writes Results and the status bar, and asks nothing.
    const size_t boxes = h.boxes.size();
    EXPECT_EQ(Run("WScript.Interactive = False : WScript.Echo \"hello\""), "");
    EXPECT_EQ(h.boxes.size(), boxes);
    CqVanduHistoryCtrl* results = h.Frame()->GetHistoryBar()->ResultsPage();
    EXPECT_EQ(results->GetLineText(results->GetLineCount() - 1).toStdString(), "hello");

    EXPECT_EQ(Run("WScript.Quit 3"), "");
    EXPECT_EQ(h.app->m_nExitCode, 3);
    EXPECT_EQ(Run("WScript.Quit"), "");
    EXPECT_EQ(h.app->m_nExitCode, 3);
    h.app->m_nExitCode = 0;
}

TEST_F(ObjectModel, ArgumentsAreTheProgramsCommandLine) {
    h.Restart({"/hide", "sheet.qvg"});
    ASSERT_TRUE(h.Init());
    EXPECT_EQ(Text("WScript.Arguments.Count"), "2");
    EXPECT_EQ(Text("WScript.Arguments.Item(2)"), "sheet.qvg");
}

} // namespace
} // namespace objtest
