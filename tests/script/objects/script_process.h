// Runs kelvo-script on a script file, as another program would, and gives back what it said.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/stat.h>

#include <fstream>
#include <string>

struct ScriptOutcome {
    int code = -1;
    std::string out, err;
};

// The environment of a user of its own whose home, settings and runtime folder (where the
// program's channel is) lie in `home`, in which kelvo-script starts `program`.
inline QProcessEnvironment UserEnvironment(const std::string& home, const char* program) {
    const std::string runtime = home + "/run";
    ::mkdir(runtime.c_str(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVO_PROGRAM", program);
    return env;
}

// Writes `text` to `file` and runs kelvo-script with `options`, the file and `arguments`, in
// `env`; a run that outlasts `timeoutMs` is killed and says "timed out".
inline ScriptOutcome RunKelvoScript(const QProcessEnvironment& env, const std::string& file,
                                    const std::string& text, QStringList options = {},
                                    const QStringList& arguments = {}, int timeoutMs = 60000) {
    std::ofstream(file, std::ios::binary) << text;
    QProcess p;
    p.setProcessEnvironment(env);
    options << QString::fromStdString(file) << arguments;
    p.start(KELVO_SCRIPT, options);
    ScriptOutcome o;
    if (!p.waitForFinished(timeoutMs)) {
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
