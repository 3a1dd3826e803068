// CJxVBScriptEngine: creation by ProgID and the owned language objects.
#include "script/host/CJxVBScriptEngine.h"

KV_IMPLEMENT_DYNCREATE(CJxVBScriptEngine, CJxEngine)

CJxVBScriptEngine::CJxVBScriptEngine() {
    SetFormatter(CreateFormatter());
    SetTextParser(CreateTextParser());
}

CJxVBScriptEngine::~CJxVBScriptEngine() {
    RemoveAllNamedItems();
    Close();
}

HRESULT CJxVBScriptEngine::Create(CJxDebugApplication* debugApp, const char* shortName,
                                  const char* longName, bool bDebugDocument) {
    return CreateScriptEngine(kVBScriptProgId, debugApp, shortName, longName, bDebugDocument);
}

CJxFormater* CJxVBScriptEngine::CreateFormatter() {
    m_formatter = std::make_unique<CJxVBScriptFormater>();
    return m_formatter.get();
}

CJxTextParser* CJxVBScriptEngine::CreateTextParser() {
    m_parser = std::make_unique<CJxVBScriptTextParser>();
    return m_parser.get();
}
