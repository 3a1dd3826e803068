// How the program takes in grid documents: the grid document type with its view, the grid
// control's links to the program (commands, the context menu, the next grid, frame activation,
// find notifications) and the sample grid a start without arguments opens. app/main.cpp calls
// RegisterGridDocumentType before the application starts.
#pragma once

#include <string>

// Registers the grid document type (".qvg") and connects the grid control's host links.
void RegisterGridDocumentType();
void ConnectGridControlHost();
// The sample grid beside the program (samples/Sample.qvg), or empty when it is not there.
std::string SampleGridPath();
