// The engine's data link files and connection-string operations: saving a source's string (or
// the caller's) as a .udl file and opening it again, cancelled prompts, the decision table of the
// connection test with its message boxes, and the "Connection String" dialog.
#include "oledb/CqVanduConnectStrDlg.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "tests/qt_app.h"

#include "oledb/qOleDbDataSource.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/message_box.h"
#include "tests/fakes/fake_provider.h"
#include "tests/oledb/temp_folder.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

using Engine = CqVanduOleDbEngine;

namespace {

QApplication& app() {
    return *EnsureQApp();
}

// Answers the file prompt with a scripted name (empty: cancel) and the Data Links dialog by
// letting the fake source open.
class Prompts : public dbprov::PromptHandler {
public:
    std::string file;
    DBPROMPTOPTIONS fileOptions = 0;
    std::string suggested;
    bool dialogFixes = true;
    int dialogs = 0;

    HRESULT promptDataSource(IUnknown*, DBPROMPTOPTIONS, QWidget*,
                             com::ComPtr<IUnknown>*) override {
        ++dialogs;
        if (dialogFixes) fakes::fakeScript().initializeResult = S_OK;
        return S_OK;
    }
    HRESULT completeProperties(IUnknown*, const std::vector<DBPROPID>&, QWidget*) override {
        return DB_E_CANCELED;
    }
    HRESULT promptFileName(QWidget*, DBPROMPTOPTIONS options, const std::string&,
                           const std::string& initialFile, std::string* selected) override {
        fileOptions = options;
        suggested = initialFile;
        if (file.empty()) return DB_E_CANCELED;
        *selected = file;
        return S_OK;
    }
};

class PromptScope {
public:
    explicit PromptScope(dbprov::PromptHandler* h) {
        dbprov::setPromptHandler(h);
        dbprov::setNoUi(false);
    }
    ~PromptScope() {
        dbprov::setPromptHandler(nullptr);
        dbprov::setNoUi(true);
    }
};

struct Box {
    std::string text;
    unsigned type;
};

std::string storedString(const std::string& path) {
    std::string connect, error;
    EXPECT_TRUE(dbprov::readDataLinkFile(path, &connect, &error)) << error;
    return connect;
}

com::ComPtr<IUnknown> fakeSource(const char* connect) {
    com::ComPtr<IUnknown> ds;
    EXPECT_TRUE(qOleDbGetDataSource(ds.put(), connect));
    return ds;
}

constexpr const char* kCanonical =
    "Provider=Kelvo.Fake.1;Data Source=x;Persist Security Info=False";

} // namespace

TEST(Udl, SaveWritesTheCallersStringOrTheSourcesAndOpensAgain) {
    fakes::Registration fake;
    enginetest::TempFolder folder;
    Prompts prompts;
    PromptScope scope(&prompts);
    auto ds = fakeSource("Provider=Kelvo.Fake.1;Data Source=x;User ID=me;Password=secret");

    // The caller's string wins over the source's (and still loses its password).
    prompts.file = folder.file("given.udl");
    std::string path;
    std::string given = "Provider=Kelvo.Fake.1;Data Source=\"y;z\";Password=p";
    ASSERT_TRUE(Engine::UdlSave(ds.get(), nullptr, &path, "suggested.udl", &given));
    EXPECT_EQ(path, prompts.file);
    EXPECT_EQ(prompts.suggested, "suggested.udl");
    EXPECT_EQ(prompts.fileOptions, DBPROMPTOPTIONS_NONE);
    EXPECT_EQ(storedString(path), "Provider=Kelvo.Fake.1;Data Source=\"y;z\"");
    EXPECT_EQ(given, storedString(path)) << "the caller learns what was written";

    // Without one, the source's string is written and handed back: no password in either.
    prompts.file = folder.file("source.udl");
    std::string handed;
    ASSERT_TRUE(Engine::UdlSave(ds.get(), nullptr, nullptr, nullptr, &handed));
    EXPECT_EQ(handed, "Provider=Kelvo.Fake.1;Data Source=x;User ID=me;Persist Security Info=False");
    EXPECT_EQ(storedString(prompts.file), handed);

    com::ComPtr<IUnknown> opened;
    ASSERT_TRUE(Engine::UdlOpen(prompts.file, opened.put()));
    EXPECT_EQ(Engine::GetConnectString(opened.get()), handed);

    // Loading through the prompt asks for existing files only and hands back the path.
    std::string loadedFrom;
    com::ComPtr<IUnknown> loaded;
    ASSERT_TRUE(Engine::UdlLoad(loaded.put(), nullptr, &loadedFrom));
    EXPECT_EQ(prompts.fileOptions, DBPROMPTOPTIONS_BROWSEONLY);
    EXPECT_EQ(loadedFrom, prompts.file);
    EXPECT_EQ(Engine::GetConnectString(loaded.get()), handed);
}

TEST(Udl, CancelledPromptsAndUnreadableFilesGiveFalse) {
    fakes::Registration fake;
    enginetest::TempFolder folder;
    Prompts prompts; // no file: every file prompt is cancelled
    PromptScope scope(&prompts);
    std::string path = "unchanged";
    com::ComPtr<IUnknown> ds;
    EXPECT_FALSE(Engine::UdlLoad(ds.put(), nullptr, &path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_FALSE(ds);
    auto source = fakeSource(kCanonical);
    std::string connect;
    EXPECT_FALSE(Engine::UdlSave(source.get(), nullptr, &path, nullptr, &connect));
    EXPECT_EQ(path, "unchanged");

    std::ofstream(folder.file("text.udl")) << "not a data link";
    EXPECT_FALSE(Engine::UdlOpen(folder.file("text.udl"), ds.put()));
    EXPECT_FALSE(Engine::UdlOpen(folder.file("missing.udl"), ds.put()));
    EXPECT_FALSE(ds);
}

TEST(ConnectStringTest, DecisionTableOfTheMessageBoxes) {
    fakes::Registration fake;
    Prompts prompts;
    PromptScope scope(&prompts);
    struct Case {
        const char* name;
        std::string tested;
        HRESULT opens; // what the fake source answers before the Data Links dialog
        bool dialogFixes;
        int answer;
        bool result;
        std::string box; // the start of the one box shown
        unsigned type;   // its style
        std::string out; // the string kept
    };
    const std::string question = "Initialization successful.\n\n" + std::string(kCanonical) +
                                 "\n\nWould you prefer to use the string produced by OleDb after "
                                 "initializaton?";
    const std::string rewritten = "provider=kelvo.fake.1;data source=x";
    const Case cases[] = {
        {"unchanged", kCanonical, S_OK, true, IDOK, true, "Initialization successful.",
         MB_ICONINFORMATION, kCanonical},
        {"rewritten, kept", rewritten, S_OK, true, IDNO, true, question,
         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, rewritten},
        {"rewritten, taken", rewritten, S_OK, true, IDYES, true, question,
         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, kCanonical},
        {"after the dialog", rewritten, E_FAIL, true, IDYES, true, question,
         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1, kCanonical},
        {"cannot initialise", kCanonical, E_FAIL, false, IDOK, false,
         std::string("Could not Initialize using:\n\n") + kCanonical, MB_OK, kCanonical},
        {"no provider", "Provider=Nowhere;Password=secret", S_OK, true, IDOK, false,
         "Could not Connect using:\n\nProvider=Nowhere;Password=********", MB_OK,
         "Provider=Nowhere;Password=secret"},
    };
    for (const Case& c : cases) {
        std::vector<Box> boxes;
        fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
            boxes.push_back({r.text, r.type});
            return c.answer;
        });
        fakes::fakeScript().initializeResult = c.opens;
        prompts.dialogFixes = c.dialogFixes;
        std::string out;
        EXPECT_EQ(Engine::DlgConnectStringTest(c.tested, &out, nullptr), c.result) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, c.box) << c.name;
        EXPECT_EQ(boxes[0].type, c.type) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
    // Without an output string nothing is shown on success; a cancelled dialog is silent.
    std::vector<Box> boxes;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
        boxes.push_back({r.text, r.type});
        return IDOK;
    });
    fakes::fakeScript().initializeResult = S_OK;
    EXPECT_TRUE(Engine::DlgConnectStringTest(rewritten, nullptr, nullptr));
    dbprov::setNoUi(true); // the dialog answers cancelled
    fakes::fakeScript().initializeResult = E_FAIL;
    std::string out;
    EXPECT_FALSE(Engine::DlgConnectStringTest(kCanonical, &out, nullptr));
    EXPECT_TRUE(boxes.empty());
}

TEST(ConnectStringDialog, ReadOnlyLocksTheTextAndResetNeedsASource) {
    app();
    fakes::Registration fake;
    auto ds = fakeSource(kCanonical);
    struct Case {
        bool readOnly;
        bool withSource;
        bool reset, test, textLocked;
    };
    const Case cases[] = {
        {true, true, false, false, true},
        {false, false, false, true, false},
        {false, true, true, true, false},
    };
    for (const Case& c : cases) {
        CqVanduConnectStrDlg dlg(nullptr, c.withSource ? ds.get() : nullptr, c.readOnly);
        dlg.m_sConnect = "Provider=Kelvo.Fake.1;Data Source=old";
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.resetButton()->isEnabled(), c.reset);
        EXPECT_EQ(dlg.testButton()->isEnabled(), c.test);
        EXPECT_EQ(dlg.textControl()->isReadOnly(), c.textLocked);
        EXPECT_EQ(dlg.textControl()->toPlainText().toStdString(), dlg.m_sConnect);
        if (c.reset) {
            dlg.OnReset();
            EXPECT_EQ(dlg.textControl()->toPlainText().toStdString(), kCanonical);
        }
    }
}

TEST(ConnectStringDialog, OkHandsBackTheTextCancelKeepsTheOld) {
    app();
    fakes::Registration fake;
    auto ds = fakeSource(kCanonical);
    struct Case {
        bool readOnly;
        bool ok;
        std::string typed;
        bool result;
        std::string after;
    };
    const Case cases[] = {
        {false, true, "Provider=Kelvo.Fake.1;Data Source=new", true,
         "Provider=Kelvo.Fake.1;Data Source=new"},
        {false, false, "Provider=Kelvo.Fake.1;Data Source=new", false, ""},
        {true, true, "", true, kCanonical}, // read-only: OK returns the unchanged text
    };
    for (const Case& c : cases) {
        std::string connect; // empty: the dialog starts with the source's string
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CqVanduConnectStrDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->textControl()->toPlainText().toStdString(), kCanonical);
            if (!c.typed.empty()) dlg->textControl()->setPlainText(QString::fromStdString(c.typed));
            (c.ok ? dlg->okButton() : dlg->findChild<QPushButton*>("2"))->click();
        });
        EXPECT_EQ(Engine::DlgConnectString(&connect, ds.get(), c.readOnly), c.result);
        EXPECT_EQ(connect, c.after);
    }
    EXPECT_FALSE(Engine::DlgConnectString(nullptr, ds.get(), false));
}

TEST(ConnectStringDialog, Screenshot) {
    app();
    fakes::Registration fake;
    auto ds = fakeSource(kCanonical);
    CqVanduConnectStrDlg dlg(nullptr, ds.get(), false);
    dlg.m_sConnect = kCanonical;
    dlg.show();
    QCoreApplication::processEvents();
    const QImage image = dlg.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(image.save(dir + "/connection-string-dialog.png", "PNG"));
}
