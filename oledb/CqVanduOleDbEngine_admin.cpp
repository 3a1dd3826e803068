// The engine's database creation and removal: the provider makes or destroys the store through
// IDBDataSourceAdmin (with its own prompt allowed); an Excel workbook, which its provider cannot
// create, is made by copying the empty template workbook of the agent's support folder.
#include "oledb/CqVanduOleDbEngine.h"

#include "core/services/messages.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbProp.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/message_box.h"

#include <QWidget>

#include <filesystem>

namespace {

// The target of an Excel source: its Data Source, or (when it has none) a file the user names.
bool excelTarget(IUnknown* ds, QWidget* parent, std::string* target) {
    com::Variant v;
    CqVanduOleDbEngine::GetProperty(&v, ds, eqOleDbPropDataSource, DBPROPSET_DBINIT,
                                    DBPROP_INIT_DATASOURCE);
    *target = v.isEmpty() ? std::string() : v.toUtf8();
    if (!target->empty()) {
        std::error_code ec;
        if (std::filesystem::exists(*target, ec) &&
            AfxMessageBox("Overwrite existing (" + *target + ")?",
                          MB_YESNO | MB_ICONQUESTION | MB_KEEPBUTTON2) != IDYES)
            return false;
        return true;
    }
    // The save dialog asks before it names an existing file.
    dbprov::PromptHandler* handler = dbprov::isNoUi() ? nullptr : dbprov::promptHandler();
    return handler &&
           SUCCEEDED(handler->promptFileName(parent, DBPROMPTOPTIONS_NONE, "", "", target)) &&
           !target->empty();
}

// Copies the template workbook to the target and points the source at it; false when the copy
// failed (the provider branch is tried then).
bool copyTemplate(IUnknown* ds, const std::string& folder, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy_file(folder + "Template.xls", target, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
    CqVanduOleDbEngine::SetProperty(ds, com::Variant::fromUtf8(target), eqOleDbPropDataSource,
                                    DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
    return true;
}

} // namespace

bool CqVanduOleDbEngine::CreateDatabase(IUnknown* pDs, QWidget* parent,
                                        const char* templateFolder) {
    if (templateFolder) {
        qOleDbProvider::SetExceptions(pDs);
        if (qOleDbProvider::m_bpexExcel) {
            std::string target;
            if (!excelTarget(pDs, parent, &target)) return false;
            if (copyTemplate(pDs, templateFolder, target)) return true;
        }
    }
    auto admin = com::ComPtr<IUnknown>(pDs).as<IDBDataSourceAdmin>();
    if (!admin) {
        qOleDbSetError(E_NOINTERFACE, nullptr);
        PrintError(E_NOINTERFACE, "Could not acquire IDBDataSourceAdmin.");
        return false;
    }
    // The window travels as an opaque number; providers never treat it as a pointer.
    DBPROP props[2]{};
    props[0].dwPropertyID = DBPROP_INIT_PROMPT;
    props[0].dwOptions = DBPROPOPTIONS_REQUIRED;
    props[0].colid = makeNullDbid();
    props[0].vValue = com::Variant(std::int16_t{DBPROMPT_PROMPT}).detach();
    props[1].dwPropertyID = DBPROP_INIT_HWND;
    props[1].dwOptions = DBPROPOPTIONS_REQUIRED;
    props[1].colid = makeNullDbid();
    props[1].vValue =
        com::Variant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(parent))).detach();
    DBPROPSET set{props, 2, DBPROPSET_DBINIT};
    HRESULT hr = admin->CreateDataSource(1, &set, nullptr, IID_NULL, nullptr);
    for (DBPROP& p : props)
        VariantClear(&p.vValue);
    if (parent) parent->setFocus();
    if (SUCCEEDED(hr)) return true;
    if (hr == DB_E_CANCELED) {
        PrintMessage("Some providers force you to cancel from their own "
                     "IDBDataSourceAdmin::CreateDataSource dialog for new data stores.",
                     true, false, true);
        PrintMessage("If you were forced to cancel, please assign required properties and try "
                     "again.",
                     true, false, true);
        return false;
    }
    qOleDbSetError(hr, nullptr); // the reason is this failure's, not an older error's
    PrintError(hr, "Could not Create database.");
    return false;
}

bool CqVanduOleDbEngine::DestroyDatabase(IUnknown* pDs) {
    auto admin = com::ComPtr<IUnknown>(pDs).as<IDBDataSourceAdmin>();
    if (!admin) {
        qOleDbSetError(E_NOINTERFACE, nullptr);
        PrintError(E_NOINTERFACE, "Could not acquire IDBDataSourceAdmin.");
        return false;
    }
    HRESULT hr = admin->DestroyDataSource();
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr); // the reason is this failure's, not an older error's
        PrintError(hr, "Could not Destroy Database.");
        return false;
    }
    return true;
}
