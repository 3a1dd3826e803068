// CJxVBScriptFormater: the generic formatter filled with VBScript: "'" and REM comments,
// quoted strings, "&H" hexadecimal literals, the keyword, constant, operator-word and built-in
// function tables with their signatures, and Sub/Function templates. It also corrects keyword
// case and names automation types the VBScript way. The VBScript engine host creates one per
// engine.
#pragma once

#include "script/editor/CJxGenericFormater.h"

class CJxVBScriptFormater : public CJxGenericFormater {
    KV_DECLARE_DYNCREATE(CJxVBScriptFormater)
public:
    CJxVBScriptFormater();

    bool CorrectCase(std::string& word, std::uint16_t cls) override;
    std::string FormatParameter(const std::string& name, VARTYPE type, bool byValue, bool optional,
                                bool typed, const GUID& typeGuid) override;
    std::string TypeName(VARTYPE type, const GUID& typeGuid) override;
    std::uint16_t ScanNumber(const char16_t* text, int length, int start, int& position) override;

    // Parameters get " As <type>" even when the caller does not ask for it.
    void SetAlwaysTyped(bool flag) { alwaysTyped_ = flag; }

private:
    void AddWordTables();
    bool alwaysTyped_ = false;
};
