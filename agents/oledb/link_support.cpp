// The link codes' helpers, the data source helpers of a link record, the provider rules for data
// files and the translation of foreign file-provider strings. The agent's data path and its
// dialogs call these.
#include "agents/oledb/link_support.h"

#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbDataSource.h"
#include "platform/com/bstr.h"
#include "platform/dbprov/connection_string.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace oledbagent {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool startsNoCase(const std::string& text, const char* prefix) {
    return upper(text).rfind(upper(prefix), 0) == 0;
}

// A value in double quotes, with quotes inside doubled: a path can never end the value early.
std::string quotedValue(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string sqliteConnect(const std::string& path) {
    return "Provider=Kelvo.SQLite.1;Data Source=" + quotedValue(path);
}

// Access files go through the ODBC provider and the mdbtools driver, which only reads. A value of
// an ODBC string in braces may hold ";" but not "}".
std::string accessConnect(const std::string& path) {
    std::string odbc = "Driver={MDBTools};DBQ=";
    odbc += path.find_first_of(";{}") == std::string::npos ? path : "{" + path + "}";
    return "Provider=Kelvo.ODBC.1;Extended Properties=" + quotedValue(odbc);
}

std::string notSupported(const char* kind, const std::string& path) {
    return std::string(kind) + " files are not supported: " + path + ".";
}

QWidget* mainWindow() {
    return AfxGetMainWnd();
}

} // namespace

std::string textOf(const QRb& props, short code) {
    const QRb value = props.find(code);
    if (value.isempty()) return {};
    const char* text = static_cast<const char*>(value);
    return text ? std::string(text) : std::string();
}

void setOrRemove(QRb* props, short code, const QRb& value) {
    const char* text = value.isempty() ? nullptr : static_cast<const char*>(value);
    if (value.isempty() || (text && !*text)) {
        while (props->del(code)) {
        }
        return;
    }
    props->set(value, code);
}

IUnknown* linkObject(const QRb& props) {
    const QRb value = props.find(kDsObject);
    return value.isempty() ? nullptr : static_cast<IUnknown*>(value);
}

bool uninitializeLinkSource(QRb* props) {
    IUnknown* ds = linkObject(*props);
    const QRb initialized = props->find(kInitialized);
    if (!ds || (!initialized.isempty() && !static_cast<bool>(initialized))) return true;
    if (!CqVanduOleDbEngine::UninitDataSource(ds)) return false;
    if (!initialized.isempty()) props->set(QRb(kInitialized, false));
    return true;
}

bool releaseLinkSource(QRb* props) {
    if (!uninitializeLinkSource(props)) return false;
    props->del(kDsObject);
    props->del(kInitialized);
    return true;
}

std::optional<FileRule> fileRule(const std::string& path, const std::string& typeText) {
    // The file type the Open dialog hands over is the extension alone (".db"), which a path
    // reads as a name without an extension; a type given as a file name counts by its own.
    const bool bareExtension = typeText.size() > 1 && typeText.front() == '.' &&
                               typeText.find_first_of("./\\", 1) == std::string::npos;
    const std::string ext =
        upper(bareExtension
                  ? typeText
                  : std::filesystem::path(typeText.empty() ? path : typeText).extension().string());
    FileRule rule;
    if (ext == ".DB" || ext == ".SQLITE" || ext == ".SQLITE3" || ext == ".DB3") {
        rule.connect = sqliteConnect(path);
    } else if (ext == ".MDB" || ext == ".ACCDB") {
        rule.connect = accessConnect(path);
    } else if (ext == ".XLS" || ext == ".XLSX") {
        rule.refusal = notSupported("Excel workbook", path);
    } else if (ext == ".DBF" || ext == ".DBC") {
        rule.refusal = notSupported("dBASE and FoxPro", path);
    } else if (ext == ".XML") {
        rule.connect = "Provider=MSDAOSP.1;Data Source=MSXML2.DSOControl.3.0";
        rule.table = FileTable::WholePath;
    } else if (ext == ".UDL") {
        rule.fromDataLink = true;
    } else {
        return std::nullopt;
    }
    return rule;
}

std::string translateConnect(const std::string& connect, std::string* refusal) {
    const auto parsed = dbprov::ConnectionString::Parse(connect);
    if (!parsed) return connect;
    const std::string* provider = parsed->find("Provider");
    if (!provider) return connect;
    const std::string* source = parsed->find("Data Source");
    const std::string* extended = parsed->find("Extended Properties");
    const std::string path = source ? *source : std::string();
    if (startsNoCase(*provider, "Microsoft.Jet.OLEDB") ||
        startsNoCase(*provider, "Microsoft.ACE.OLEDB")) {
        if ((extended && upper(*extended).find("EXCEL") != std::string::npos)) {
            if (refusal) *refusal = notSupported("Excel workbook", path);
            return {};
        }
        return accessConnect(path);
    }
    if (startsNoCase(*provider, "VFPOLEDB")) {
        if (refusal) *refusal = notSupported("dBASE and FoxPro", path);
        return {};
    }
    return connect;
}

bool isAccessConnect(const std::string& connect) {
    return upper(translateConnect(connect, nullptr)).find("MDBTOOLS") != std::string::npos;
}

bool isAccessSource(IUnknown* ds) {
    if (!ds) return false;
    com::Variant name;
    if (!CqVanduOleDbEngine::GetProperty(&name, ds, eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO,
                                         DBPROP_DBMSNAME))
        return false;
    const com::Variant text = name.convertedTo(VT_BSTR);
    // The driver's answer may carry bytes after its name.
    return text.vt == VT_BSTR &&
           upper(com::BstrToUtf8(text.bstrVal)).find("MDBTOOLS") != std::string::npos;
}

bool changesData(const std::string& sql) {
    const std::size_t start = sql.find_first_not_of(" \t\r\n(");
    if (start == std::string::npos) return false;
    std::size_t end = start;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end])))
        ++end;
    return upper(sql.substr(start, end - start)) != "SELECT";
}

std::string maskedConnect(const std::string& connect) {
    auto parsed = dbprov::ConnectionString::Parse(connect);
    if (!parsed) return "(the connection string is not shown)";
    for (const char* key : {"Password", "Pwd"})
        if (parsed->find(key)) parsed->set(key, "*****");
    if (const std::string* extended = parsed->find("Extended Properties")) {
        const std::string inner = maskedConnect(*extended);
        parsed->set("Extended Properties", inner);
    }
    return parsed->format();
}

bool openSource(IUnknown** ds, const std::string& connect, bool initialize, HRESULT* hr,
                std::string* refusal) {
    *ds = nullptr;
    const std::string usable = translateConnect(connect, refusal);
    if (usable.empty()) {
        if (hr) *hr = E_FAIL;
        return false;
    }
    std::string working = usable;
    return qOleDbOpenDataSource(ds, &working, initialize, mainWindow(), hr, true) && *ds;
}

} // namespace oledbagent
