// The prompt service and the Data Links object that forwards to it.
#include "platform/dbprov/prompt_service.h"

#include "platform/dbprov/task_memory.h"
#include "platform/fw/message_box.h"

namespace dbprov {

namespace {

PromptHandler* gHandler = nullptr;
bool gNoUi = false;

PromptHandler* activeHandler() {
    return gNoUi ? nullptr : gHandler;
}

class DataLinks final : public com::ComObject<IDBPromptInitialize> {
public:
    HRESULT PromptDataSource(IUnknown* outer, QWidget* parent, DBPROMPTOPTIONS options, ULONG,
                             const DWORD*, const WCHAR*, REFIID riid,
                             IUnknown** ppDataSource) override {
        if (outer) return DB_E_NOAGGREGATION;
        if (!ppDataSource) return E_INVALIDARG;
        PromptHandler* handler = activeHandler();
        if (!handler) return DB_E_CANCELED;
        IUnknown* existing = *ppDataSource;
        com::ComPtr<IUnknown> created;
        HRESULT hr = handler->promptDataSource(existing, options, parent, &created);
        if (FAILED(hr)) return hr;
        if (existing) return S_OK; // edited in place
        if (!created) return DB_E_CANCELED;
        return created->QueryInterface(riid, reinterpret_cast<void**>(ppDataSource));
    }

    HRESULT PromptFileName(QWidget* parent, DBPROMPTOPTIONS options, const WCHAR* dir,
                           const WCHAR* file, WCHAR** selected) override {
        if (!selected) return E_INVALIDARG;
        *selected = nullptr;
        PromptHandler* handler = activeHandler();
        if (!handler) return DB_E_CANCELED;
        std::string chosen;
        HRESULT hr =
            handler->promptFileName(parent, options, dir ? com::Utf16ToUtf8(dir) : std::string(),
                                    file ? com::Utf16ToUtf8(file) : std::string(), &chosen);
        if (FAILED(hr)) return hr;
        *selected = taskStrDupUtf8(chosen);
        return *selected ? S_OK : E_OUTOFMEMORY;
    }
};

} // namespace

PromptHandler::~PromptHandler() = default;

void setPromptHandler(PromptHandler* handler) {
    gHandler = handler;
}
PromptHandler* promptHandler() {
    return gHandler;
}
void setNoUi(bool noUi) {
    gNoUi = noUi;
}
bool isNoUi() {
    return gNoUi;
}

ScopedNoUi::ScopedNoUi() : m_previous(gNoUi) {
    gNoUi = true;
}
ScopedNoUi::~ScopedNoUi() {
    gNoUi = m_previous;
}

HRESULT promptCompleteProperties(IUnknown* dataSource, const std::vector<DBPROPID>& missing,
                                 QWidget* parent) {
    PromptHandler* handler = activeHandler();
    if (!handler) return DB_E_CANCELED;
    return handler->completeProperties(dataSource, missing, parent);
}

HRESULT promptConfirm(const std::string& question, QWidget*) {
    if (isNoUi()) return DB_E_CANCELED;
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_KEEPBUTTON2) ==
                   IDYES
               ? S_OK
               : DB_E_CANCELED;
}

com::ComPtr<IDBPromptInitialize> createDataLinks() {
    return com::make<DataLinks>();
}

} // namespace dbprov
