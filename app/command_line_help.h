// What `kelvo --help` and `kelvo --version` print: answered before the program starts, so they
// need no display and open no window.
#pragma once

#include <cstdio>
#include <optional>

// The usage (for --help) or the version (for --version) written to out, and the exit code the
// program ends with; nothing when the command line asks for neither.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::FILE* out);
