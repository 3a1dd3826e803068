// The kelvo program: the one application object, then the framework's entry, which creates the
// Qt application, runs start-up, the event loop and shut-down, and returns the exit code.
#include "app/CqVanduApp.h"
#include "app/command_line_help.h"
#include "app/sample_start.h"
#include "grid/grid_registration.h"
#include "script/docs/script_doc_registration.h"

#include <optional>
#include <string>

int main(int argc, char** argv) {
    // --help and --version answer on standard output before anything of the program starts.
    if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv, stdout))
        return *answered;
    RegisterGridDocumentType();
    RegisterScriptAndTextDocumentTypes();
    CqVanduApp app;
    // Started without arguments, the program opens its sample database (else its sample grid).
    std::string sample = argc == 1 ? SampleStartPath() : std::string();
    char* withSample[] = {argv[0], sample.data(), nullptr};
    return sample.empty() ? AfxWinMain(argc, argv) : AfxWinMain(2, withSample, 1);
}
