// CJxVBScriptEngine: the engine host for VBScript. It creates the engine by the ProgID
// "VBScript" and owns the language's syntax formatter and text parser, which the views and
// edit controls ask the engine for (they borrow them for the engine's lifetime).
#pragma once

#include "script/host/CJxEngine.h"
#include "script/host/CJxTextParser.h"

#include "script/editor/CJxVBScriptFormater.h"

#include <memory>

class CJxVBScriptEngine : public CJxEngine {
    KV_DECLARE_DYNCREATE(CJxVBScriptEngine)

public:
    CJxVBScriptEngine();
    ~CJxVBScriptEngine() override;

    HRESULT Create(CJxDebugApplication* debugApp, const char* shortName, const char* longName,
                   bool bDebugDocument) override;

    virtual CJxFormater* CreateFormatter();
    virtual CJxTextParser* CreateTextParser();

private:
    std::unique_ptr<CJxVBScriptFormater> m_formatter;
    std::unique_ptr<CJxVBScriptTextParser> m_parser;
};
