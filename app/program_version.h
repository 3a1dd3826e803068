// The program's version, as the About box and `kelvo --version` give it.
#pragma once

inline constexpr const char* kProgramVersionText = "1.0";
