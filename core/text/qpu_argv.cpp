// Command-line tokenizer: one left-to-right pass with a quote flag, so no byte value is reserved
// as a placeholder and arguments holding any text survive unchanged.
#include "core/text/qpu_argv.h"

#include "core/text/fn_paths.h"
#include "core/text/str_helpers.h"
#include "core/values/memory.h"

#include <QCoreApplication>

#include <cstring>

namespace {

bool isSeparator(char c) {
    return c != 0 && std::strchr(stringuws, c) != nullptr;
}

std::string applicationName() {
    if (QCoreApplication::instance()) {
        std::string name = QCoreApplication::applicationName().toStdString();
        if (!name.empty()) return name;
    }
    return fngetpbe(qfnGetAppPath(), fnBase);
}

} // namespace

std::vector<std::string> qpu_splitargs(std::string_view cmdline) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false; // something (even an empty pair of quotes) has started an argument
    bool quoted = false;
    for (std::size_t i = 0; i < cmdline.size(); ++i) {
        char c = cmdline[i];
        char next = i + 1 < cmdline.size() ? cmdline[i + 1] : 0;
        if (c == '\\' && (next == '"' || next == '\\')) {
            current += next;
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && isSeparator(c)) {
            if (inArgument) args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}

int qpu_getargv(int* argc, char*** argv, const char* cmdline) {
    std::vector<std::string> args = qpu_splitargs(cmdline ? cmdline : "");
    args.insert(args.begin(), applicationName());

    auto** vec = static_cast<char**>(qmallocz((args.size() + 1) * sizeof(char*)));
    if (!vec) {
        if (argc) *argc = 0;
        if (argv) *argv = nullptr;
        return 0;
    }
    for (std::size_t i = 0; i < args.size(); ++i)
        vec[i] = qstrdup(args[i].c_str());

    int count = static_cast<int>(args.size());
    if (argc) *argc = count;
    if (argv)
        *argv = vec;
    else
        qpu_freeargv(count, &vec);
    return count - 1;
}

void qpu_freeargv(int argc, char*** argv) {
    if (!argv || !*argv) return;
    for (int i = 0; i < argc; ++i)
        qfree((*argv)[i]);
    qfree(*argv);
    *argv = nullptr;
}
