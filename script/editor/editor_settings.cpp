// The editor's options in the profile: defaults, reading and writing the "ScriptEditor" section
// (TabSize, Autoindent, KeywordCase, SyntaxColoring, Font, Color0..Color10). Called by the
// editor's Init and by the Options command.
#include "script/editor/CJxEditCtrl.h"

#include "platform/fw/profile.h"
#include "platform/fw/win_app.h"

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
    for (int n = 0; n < kJxColourCategoryCount; ++n)
        ok &= p->WriteString(section, ColourName(n), JxFormatColourValue(colors[std::size_t(n)]));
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
    for (int n = 0; n < kJxColourCategoryCount; ++n)
        JxParseColourValue(p->GetString(section, ColourName(n)), colors[std::size_t(n)]);
    std::string face;
    int height = 0;
    if (JxParseFontValue(p->GetString(section, "Font"), face, height)) {
        tabSize_ = tabs;
        SetFont(face.c_str(), height);
    } else {
        SetTabSize(tabs);
    }
    return true;
}
