// Automation argument conversion with defaults.
#include "app/automation_args.h"

#include "app/CqVanduApp.h"
#include "core/values/QRb.h"
#include "platform/com/bstr.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/document.h"

#include <algorithm>
#include <cctype>

using com::Utf16ToUtf8;
using com::Variant;

namespace {

std::function<bool(IDispatch*, QRb&)>& propertiesReader() {
    static std::function<bool(IDispatch*, QRb&)> reader;
    return reader;
}

std::string bstrText(BSTR b) {
    return b ? Utf16ToUtf8(std::u16string_view(b, SysStringLen(b))) : std::string();
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool VariantIsMissing(const VARIANT* v) {
    return !v || v->vt == VT_ERROR || v->vt == VT_NULL || (v->vt == VT_DISPATCH && !v->pdispVal);
}

bool VariantToBool(const VARIANT* v, bool def) {
    if (!v || v->vt == VT_ERROR) return def;
    if (v->vt == VT_BOOL) return v->boolVal != 0;
    Variant converted;
    if (VariantChangeType(&converted, v, 0, VT_BOOL) < 0) return def;
    return converted.boolVal != 0;
}

std::int32_t VariantToLong(const VARIANT* v, std::int32_t def) {
    if (!v || v->vt == VT_ERROR) return def;
    if (v->vt == VT_I4) return v->lVal;
    if (v->vt == VT_I2) return v->iVal;
    if (v->vt == VT_BSTR) {
        const std::string text = bstrText(v->bstrVal);
        if (text.empty() || text[0] < '0' || text[0] > '9') return def;
    }
    Variant converted;
    if (VariantChangeType(&converted, v, 0, VT_I4) < 0) return def;
    return converted.lVal;
}

void VariantToString(std::string& out, const VARIANT* v, const char* def) {
    out = def ? def : "";
    if (!v || v->vt == VT_ERROR) return;
    if (v->vt == VT_BSTR) {
        out = bstrText(v->bstrVal);
        return;
    }
    Variant converted;
    if (VariantChangeType(&converted, v, 0, VT_BSTR) < 0) return;
    out = bstrText(converted.bstrVal);
}

void SetPropertiesReader(std::function<bool(IDispatch*, QRb&)> reader) {
    propertiesReader() = std::move(reader);
}

QRb VariantToQRb(const VARIANT* v) {
    QRb out;
    if (!v || v->vt != VT_DISPATCH || !v->pdispVal || !propertiesReader()) return out;
    QRb list;
    if (propertiesReader()(v->pdispVal, list)) out = list;
    return out;
}

CDocument* CqVanduApp::GetDocumentFromVariant(const VARIANT* v) {
    CqVanduApp* app = theApp();
    if (!app) return nullptr;
    if (!v || v->vt == VT_ERROR) return app->GetActiveDocument();
    if (v->vt == VT_BSTR) {
        const std::string name = bstrText(v->bstrVal);
        if (CDocument* found = CqVanduApp::FindDocument(name, 0)) return found;
        // A document of a file is also named by its Name (the file's name), as its recorded
        // Close names it.
        if (app->m_pDocManager)
            for (CDocument* doc : app->m_pDocManager->GetDocuments())
                if (!doc->GetPathName().empty() && SameNameNoCase(doc->GetTitle(), name))
                    return doc;
        return nullptr;
    }
    const std::int32_t index = VariantToLong(v, -1);
    return index == -1 ? app->GetActiveDocument() : app->GetDocumentByIndex(index);
}
