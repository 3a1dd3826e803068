// What Kelvo registers with the desktop: its application entries (the program's, the Basic
// scripts' with their verbs as actions, the VBScript files'), the MIME package of its file types
// and its theme icons, as files for the desktop registration of platform/desktop. Used by
// CqVanduApp::RegisterShell and the tests.
#pragma once

#include "platform/desktop/desktop_registration.h"

#include <string>
#include <vector>

inline constexpr const char* kKelvoDesktopFile = "quorvantis-kelvo.desktop";
inline constexpr const char* kKelvoIconName = "quorvantis-kelvo";
// Where the list of what registration wrote is kept, below the user's data folder.
inline constexpr const char* kKelvoRegistrationList = "Quorvantis/Kelvo/registration.list";

// The program's own application entry (grids, texts and packages) for the program at exe (an
// absolute path).
std::string KelvoDesktopEntry(const std::string& exe);
// The shared-mime-info package of the program's file types.
std::string KelvoMimePackage();
// Every file registration writes, relative to the user's data folder.
std::vector<desktop::RegistrationFile> KelvoRegistrationFiles(const std::string& exe);
