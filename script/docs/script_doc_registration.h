// How the program takes in its script and text documents: the Basic script (".qvb"), VBScript
// (".vbs") and text (".qvt") document types with their views, and the application's hooks into
// them. app/main.cpp calls RegisterScriptAndTextDocumentTypes beside the grid's registration,
// before the application starts; CqVanduApp::InitInstance calls InstallScriptDocuments.
#pragma once

#include <string>

class CDocument;
class CqVanduApp;

// Registers the Basic, VBScript and text document types (templates 202, 203 and 204).
void RegisterScriptAndTextDocumentTypes();

// Gives the application what it asks of script documents: which documents are scripts, how
// the idle job runs one that was opened to run, and the peer grid a script's Grid item means.
void InstallScriptDocuments(CqVanduApp& app);

// The idle job's run of a script document opened to run: a Basic script is rebuilt and runs
// Main (then `function` when it is not empty and the run succeeded), a VBScript document runs
// its whole text once; any other document is left alone.
void RunOpenedScriptDocument(CDocument* doc, const std::string& function);
