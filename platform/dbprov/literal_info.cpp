// The identifier-quote literal answer shared by the providers.
#include "platform/dbprov/literal_info.h"

#include "platform/dbprov/task_memory.h"

#include <cstring>
#include <vector>

namespace dbprov {

HRESULT quoteLiteralInfo(char16_t quote, char16_t suffix, ULONG cLiterals,
                         const DBLITERAL rgLiterals[], ULONG* pcInfo, DBLITERALINFO** prgInfo,
                         WCHAR** ppBuffer) {
    const std::vector<DBLITERAL> all = {DBLITERAL_QUOTE_PREFIX, DBLITERAL_QUOTE_SUFFIX};
    std::vector<DBLITERAL> asked =
        cLiterals ? std::vector<DBLITERAL>(rgLiterals, rgLiterals + cLiterals) : all;
    auto* info = static_cast<DBLITERALINFO*>(CoTaskMemAlloc(asked.size() * sizeof(DBLITERALINFO)));
    auto* buffer = static_cast<WCHAR*>(CoTaskMemAlloc(4 * sizeof(WCHAR)));
    if (!info || !buffer) {
        CoTaskMemFree(info);
        CoTaskMemFree(buffer);
        return E_OUTOFMEMORY;
    }
    buffer[0] = quote;
    buffer[1] = 0;
    buffer[2] = suffix != u'\0' ? suffix : quote;
    buffer[3] = 0;
    std::size_t supported = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        std::memset(&info[i], 0, sizeof(DBLITERALINFO));
        info[i].lt = asked[i];
        const bool isQuote =
            asked[i] == DBLITERAL_QUOTE_PREFIX || asked[i] == DBLITERAL_QUOTE_SUFFIX;
        if (isQuote && quote != u'\0') {
            info[i].fSupported = 1;
            info[i].pwszLiteralValue = asked[i] == DBLITERAL_QUOTE_SUFFIX ? buffer + 2 : buffer;
            info[i].cchMaxLen = 1;
            ++supported;
        }
    }
    *pcInfo = static_cast<ULONG>(asked.size());
    *prgInfo = info;
    *ppBuffer = buffer;
    if (supported == asked.size()) return S_OK;
    return supported ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

} // namespace dbprov
