// A test that needs the X11 platform (a real picture of the screen, key events as the X server
// delivers them) runs itself again against an X server of its own (Xvfb, when installed).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace x11test {

// Set in the copy of the test program that runs on the X server.
inline bool OnX11() {
    return qEnvironmentVariableIsSet("KELVO_TEST_ON_X11");
}

inline bool HaveXvfb() {
    return !QStandardPaths::findExecutable("Xvfb").isEmpty();
}

// An X server of the test's own on a display number it picks itself; stopped with the object.
class XvfbServer {
public:
    XvfbServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Xvfb writes the display number it took to descriptor 3.
            ::close(fds[0]);
            if (fds[1] != 3) {
                ::dup2(fds[1], 3);
                ::close(fds[1]);
            }
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~XvfbServer() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct Run {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

// This test program again, on the X11 platform of a fresh X server, running one test.
inline Run RerunOnX11(const std::string& test) {
    Run run;
    XvfbServer server;
    if (server.display().empty()) {
        run.output = "Xvfb did not start";
        return run;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVO_TEST_ON_X11", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(server.display()));
    // The X libraries keep their connection caches to the end.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                {QString::fromStdString("--gtest_filter=" + test)});
    run.finished = child.waitForFinished(60000);
    run.output = child.readAll().toStdString();
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    if (run.output.find("[  PASSED  ] 1 test") == std::string::npos) run.exitCode = -1;
    return run;
}

// Keys typed on the X server's keyboard (the XTEST extension), reaching the window that has the
// X input focus as a user's keys do. The X libraries are loaded when the test runs.
class XKeyboard {
public:
    static constexpr unsigned long kTab = 0xff09, kReturn = 0xff0d, kShift = 0xffe1;

    XKeyboard() {
        m_x11 = ::dlopen("libX11.so.6", RTLD_NOW);
        m_xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (!m_x11 || !m_xtst) return;
        m_open = reinterpret_cast<OpenFn>(::dlsym(m_x11, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseFn>(::dlsym(m_x11, "XCloseDisplay"));
        m_keycode = reinterpret_cast<KeycodeFn>(::dlsym(m_x11, "XKeysymToKeycode"));
        m_flush = reinterpret_cast<FlushFn>(::dlsym(m_x11, "XFlush"));
        m_fake = reinterpret_cast<FakeFn>(::dlsym(m_xtst, "XTestFakeKeyEvent"));
        if (m_open && m_close && m_keycode && m_flush && m_fake) m_display = m_open(nullptr);
    }
    ~XKeyboard() {
        if (m_display) m_close(m_display);
        if (m_xtst) ::dlclose(m_xtst);
        if (m_x11) ::dlclose(m_x11);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;
    bool ok() const { return m_display != nullptr; }

    // Press and release, sent at once; nothing waits for the program to take them.
    void Tap(unsigned long keysym) {
        Down(keysym);
        Up(keysym);
    }
    void Down(unsigned long keysym) { Send(keysym, true); }
    void Up(unsigned long keysym) { Send(keysym, false); }
    // A character key: its keysym is its Latin-1 code.
    void Type(const std::string& text) {
        for (char c : text) {
            const bool shifted =
                std::string_view("()!\"$%&*+:<>?@^_{|}~ABCDEFGHIJKLMNOPQRSTUVWXYZ").find(c) !=
                std::string_view::npos;
            const unsigned long sym = c >= 'A' && c <= 'Z' ? c - 'A' + 'a'
                                      : c == '('           ? '9'
                                      : c == ')'           ? '0'
                                                           : (unsigned char)c;
            if (shifted) Down(kShift);
            Tap(sym);
            if (shifted) Up(kShift);
        }
    }

private:
    using OpenFn = void* (*)(const char*);
    using CloseFn = int (*)(void*);
    using KeycodeFn = unsigned char (*)(void*, unsigned long);
    using FlushFn = int (*)(void*);
    using FakeFn = int (*)(void*, unsigned, int, unsigned long);

    void Send(unsigned long keysym, bool down) {
        if (!m_display) return;
        m_fake(m_display, m_keycode(m_display, keysym), down ? 1 : 0, 0);
        m_flush(m_display);
    }

    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    OpenFn m_open = nullptr;
    CloseFn m_close = nullptr;
    KeycodeFn m_keycode = nullptr;
    FlushFn m_flush = nullptr;
    FakeFn m_fake = nullptr;
};

// Runs the event loop for a while (X events arrive on their own time).
inline void PumpFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop until the condition holds, at most the time given.
template <class F> bool PumpUntil(F condition, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace x11test
