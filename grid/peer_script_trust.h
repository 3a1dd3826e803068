// Whether the peer script beside a grid file (the .qvb of the same folder and base name) may
// start by itself when the grid opens: only from a folder the user trusts. The setting
// "TrustedFolders" (Settings section, folders separated by ';') lists them, by default the
// user's documents folder and the program's sample folder; for any other folder the user is
// asked once, and a Yes adds the folder to the setting. The grid document's open step calls
// this before it queues the script. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The folders trusted by default.
std::vector<std::string> DefaultTrustedFolders();
// The trusted folders as the setting gives them (the defaults when it is not set).
std::vector<std::string> TrustedFolders();

// Asks the user whether scripts from the folder may run; the default shows a Yes/No box.
using TrustQuestion = std::function<bool(const std::string& folder, const std::string& script)>;
void SetTrustQuestion(TrustQuestion question);
// Forgets this session's answers (tests).
void ForgetTrustAnswers();

// True when the script's folder is trusted, or the user says so now (asked once per folder
// and session; a Yes is kept in the setting).
bool PeerScriptTrusted(const std::string& scriptPath);
// The same for the expressions of the grid file itself (a grid made in this session has no
// folder and is trusted); the question names the grid, not a script.
bool GridExpressionsTrusted(const std::string& gridPath);
// True when path lies inside folder (whole path components, after resolving links).
bool PathInsideFolder(const std::string& path, const std::string& folder);
