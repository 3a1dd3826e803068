// The --help and --version answers of the kelvo program.
#include "app/command_line_help.h"

#include "app/program_version.h"

#include <string_view>

namespace {

// The switches the program knows; any of them may be written with "/", "-" or "--".
constexpr const char* kUsage =
    "usage: kelvo [SWITCHES] [FILE]\n"
    "Opens FILE (a grid, a script, a package or a data file) in Kelvo, or hands it to the Kelvo\n"
    "already running.\n"
    "\n"
    "  /run FILE       open FILE and run it\n"
    "  /runq FILE      open FILE hidden and run it\n"
    "  /hide           keep the main window hidden\n"
    "  /nod            run scripts without the script debugger\n"
    "  /register       register the program with the desktop (also /regserver)\n"
    "  /unregister     remove that registration (also /unregserver)\n"
    "  /q              no message box after /register or /unregister (also /nologo)\n"
    "  /p FILE         print FILE\n"
    "  /pt FILE PRINTER DRIVER PORT\n"
    "                  print FILE on that printer\n"
    "  /dde, /embedding, /automation\n"
    "                  started by the desktop or by an automation client\n"
    "  /?              show the switches in a message box\n"
    "  --help          show this text\n"
    "  --version       show the program's version\n"
    "\n"
    "Switches may be written with /, - or --. An unknown word after - or -- is ignored; any\n"
    "other word is a file.\n";

} // namespace

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::FILE* out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (arg == "--version") {
            std::fprintf(out, "kelvo %s\n", kProgramVersionText);
            return 0;
        }
    }
    return std::nullopt;
}
