// The editor's options in the profile: defaults, reading and writing the "ScriptEditor" section
// (TabSize, Autoindent, KeywordCase, SyntaxColoring, Font, Color0..Color10). Called by the
// editor's Init and by the Options command.
#include "script/editor/CJxEditCtrl.h"

#include "platform/fw/profile.h"
#include "platform/fw/win_app.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kSection = "ScriptEditor";

CProfile* ProfileOf(CProfile* profile) {
    if (profile) return profile;
    CWinApp* app = AfxGetApp();
    return app ? &app->Profile() : nullptr;
}

std::string ColourName(int n) {
    return "Color" + std::to_string(n);
}

// strtoul with base 0 on a piece of text: "0x" hexadecimal, a leading 0 octal, else decimal.
unsigned long ToNumber(const std::string& text) {
    return std::strtoul(text.c_str(), nullptr, 0);
}

} // namespace

void CJxEditCtrl::ResetSettings() {
    autoIndent = true;
    keywordCase = true;
    syntaxColoring = true;
    colors = JxDefaultColours();
    tabSize_ = 4;
    SetFont(nullptr, 0);
}

bool CJxEditCtrl::SaveSettings(std::string_view sectionName, CProfile* profile) {
    CProfile* p = ProfileOf(profile);
    if (!p) return false;
    const std::string section = sectionName.empty() ? kSection : std::string(sectionName);
    bool ok = p->WriteString(section, kSection, "1");
    ok &= p->WriteString(section, "Font", fontFace_ + "," + std::to_string(fontHeight_));
    ok &= p->WriteInt(section, "TabSize", tabSize_);
    ok &= p->WriteInt(section, "Autoindent", autoIndent ? 1 : 0);
    ok &= p->WriteInt(section, "KeywordCase", keywordCase ? 1 : 0);
    ok &= p->WriteInt(section, "SyntaxColoring", syntaxColoring ? 1 : 0);
    for (int n = 0; n < kJxColourCategoryCount; ++n) {
        const JxColourEntry& e = colors[std::size_t(n)];
        char text[40];
        std::snprintf(text, sizeof text, "0x%08x,%d,%d", unsigned(e.color), e.bold ? 1 : 0,
                      e.italic ? 1 : 0);
        ok &= p->WriteString(section, ColourName(n), text);
    }
    return ok;
}

bool CJxEditCtrl::LoadSettings(std::string_view sectionName, CProfile* profile) {
    CProfile* p = ProfileOf(profile);
    if (!p) return false;
    const std::string section = sectionName.empty() ? kSection : std::string(sectionName);
    if (p->GetString(section, kSection) != "1") return false;
    const int tabs = p->GetInt(section, "TabSize", tabSize_);
    autoIndent = p->GetInt(section, "Autoindent", autoIndent ? 1 : 0) != 0;
    keywordCase = p->GetInt(section, "KeywordCase", keywordCase ? 1 : 0) != 0;
    syntaxColoring = p->GetInt(section, "SyntaxColoring", syntaxColoring ? 1 : 0) != 0;
    for (int n = 0; n < kJxColourCategoryCount; ++n) {
        const std::string value = p->GetString(section, ColourName(n));
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos) continue;
        const std::string rest = value.substr(comma + 1);
        const std::size_t second = rest.find(',');
        const std::string bold = second == std::string::npos ? rest : rest.substr(0, second);
        const std::string italic = second == std::string::npos ? "" : rest.substr(second + 1);
        JxColourEntry& e = colors[std::size_t(n)];
        e.color = COLORREF(ToNumber(value.substr(0, comma)));
        e.bold = ToNumber(bold) != 0;
        e.italic = ToNumber(italic) != 0;
    }
    const std::string font = p->GetString(section, "Font");
    const std::size_t comma = font.find(',');
    if (comma != std::string::npos && comma > 0) {
        tabSize_ = tabs;
        const std::string face = font.substr(0, comma);
        const int height = int(long(ToNumber(font.substr(comma + 1))));
        SetFont(face.c_str(), height);
    } else {
        SetTabSize(tabs);
    }
    return true;
}
