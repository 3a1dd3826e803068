// What the program opens when it starts without arguments: the sample database beside the
// program (Sample.db, made by the build), opened through the agent that claims it, else the
// sample grid. main() asks for it before the application starts.
#pragma once

#include <string>

// The sample database beside the running program, empty when there is none.
std::string SampleDatabasePath();
// The file a start without arguments opens: the sample database, else the sample grid, else
// nothing (empty).
std::string SampleStartPath();
