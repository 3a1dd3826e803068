// The application tests' harness: a Qt application (offscreen under CTest), a configuration
// folder of the test's own, the message-box hook that records every box and answers it, and a
// CqVanduApp with the test's arguments and agent folder. Start-up and shut-down run on demand.
#pragma once

#include "app/CqVanduApp.h"
#include "app/CqVanduMainFrame.h"
#include "app/app_ids.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/services/CqVanduState.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/command_table.h"
#include "platform/fw/file_dialog.h"
#include "platform/fw/message_box.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline std::string TestAgentFolder(const char* variant) {
    return std::string(KELVO_BINARY_DIR) + "/test-agents/" + variant + "/";
}

// The folder of the agents the program is built with.
inline std::string BuiltAgentFolder() {
    return std::string(KELVO_BINARY_DIR) + "/bin/Agent/";
}

// File > Open Data, with `file` chosen in its file dialog.
inline void ChooseOpenData(const std::string& file) {
    fw::ScopedFileDialogHook hook([&](const fw::FileDialogRequest&) {
        fw::FileDialogAnswer a;
        a.ok = true;
        a.name = file;
        return a;
    });
    CCommandTable::Instance().Action(ID_OPEN_DATA)->trigger();
}

class AppHarness {
public:
    explicit AppHarness(std::vector<std::string> args = {}, std::string agentFolder = {})
        : m_hook([this](const fw::MessageBoxRequest& r) {
              boxes.push_back(r.text);
              return answer ? answer(r) : fw::MessageBoxDefaultAnswer(r.type);
          }) {
        EnsureQApp();
        // QSettings keeps the user folder it found first; each harness gets its own.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        // Desktop registration at start-up writes below the test's folder, never the user's.
        qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        Restart(std::move(args), std::move(agentFolder));
    }
    // A new program run (after Exit) with the same configuration folder.
    void Restart(std::vector<std::string> args, std::string agentFolder = {}) {
        CloseFrame();
        app.reset();
        CqVanduState::m_fState = 0;
        app = std::make_unique<CqVanduApp>();
        app->m_arguments = std::move(args);
        app->m_strAgentFolder = agentFolder.empty() ? m_home.path().toStdString() + "/no-agents/"
                                                    : std::move(agentFolder);
        app->m_beep = [this] { ++beeps; };
    }
    ~AppHarness() {
        CloseFrame();
        app.reset();
        CqVanduState::m_fState = 0;
        // The program links the grid control to its windows at start-up (the find dialog's
        // notifications to its active view, the walk over its grids); with the program gone the
        // links go back to the control's defaults, or a later test's grids would send their
        // find requests to a program that is not there.
        CqVanduCugHost::Instance().Reset();
    }

    bool Init() { return app->InitInstance(); }
    CqVanduMainFrame* Frame() const { return app->GetMainFrame(); }
    // Ends the program as the framework does: the frame goes, then ExitInstance.
    int Exit() {
        CloseFrame();
        return app->ExitInstance();
    }
    void CloseFrame() {
        if (!app) return;
        delete app->m_pMainWnd;
        app->m_pMainWnd = nullptr;
    }
    // Runs idle passes until the application has nothing more to do.
    void RunIdle() {
        for (long n = 0; n < 1000 && app->OnIdle(n); ++n) {
        }
    }
    std::string ConfigHome() const { return m_home.path().toStdString(); }
    std::string DataHome() const { return m_home.path().toStdString() + "/data"; }

    std::vector<std::string> boxes;
    std::function<int(const fw::MessageBoxRequest&)> answer;
    int beeps = 0;
    std::unique_ptr<CqVanduApp> app;

private:
    QTemporaryDir m_home;
    fw::ScopedMessageBoxHook m_hook;
};

// A program run with the agents it is built with, started and its first idle work done, with no
// data source asking the user anything; null when it does not start.
inline std::unique_ptr<AppHarness> StartedWithBuiltAgents() {
    dbprov::setNoUi(true);
    auto h = std::make_unique<AppHarness>(std::vector<std::string>{}, BuiltAgentFolder());
    if (!h->Init()) return nullptr;
    h->RunIdle();
    return h;
}
