// How the program takes in its script and text documents: the Basic script (".qvb"), VBScript
// (".vbs") and text (".qvt") document types with their views. app/main.cpp calls
// RegisterScriptAndTextDocumentTypes beside the grid's registration, before the application starts.
#pragma once

// Registers the Basic, VBScript and text document types (templates 202, 203 and 204).
void RegisterScriptAndTextDocumentTypes();
