// The XML provider: registration, the data source (nothing to open: each table is a file), the
// session that reads a file into tables when it is opened as a rowset, and the row source that
// serves a table and the chapters of its child tables.
#include "platform/dbprov/xml/xml_provider.h"

#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/provider_registry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace dbprov {

void registerXmlProvider(ProviderRegistry& registry) {
    registerProvider<xml::DataSource>(registry,
                                      {xml::kProgId, xml::kClsid, "Kelvo XML Provider",
                                       "XML files as read-only tables, nested elements as chapters",
                                       xml::kOspProgId, xml::kOspClsid});
}

namespace xml {

HRESULT postXmlError(HRESULT hr, REFIID iid, const std::string& description) {
    return postError({hr, kClsid, iid, description, kProgId, "", 0});
}

// ---- Row source ---------------------------------------------------------------------------

XmlRowSource::XmlRowSource(std::shared_ptr<const XmlTable> table, com::ComPtr<IUnknown> creator)
    : m_table(std::move(table)), m_creator(std::move(creator)) {
    DBORDINAL ordinal = 1;
    for (const XmlColumn& c : m_table->columns) {
        ColumnDesc d;
        d.name = c.name;
        d.baseColumn = c.name;
        d.ordinal = ordinal++;
        if (c.chapter) {
            d.type = DBTYPE_HCHAPTER;
            d.size = sizeof(HCHAPTER);
            d.flags = DBCOLUMNFLAGS_ISCHAPTER | DBCOLUMNFLAGS_ISFIXEDLENGTH;
        } else {
            d.type = DBTYPE_WSTR;
            d.size = std::max<DBLENGTH>(c.maxLength, 1);
            if (c.hasNulls) d.flags = DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        }
        m_columns.push_back(std::move(d));
    }
}

HRESULT XmlRowSource::next(SourceRow* row) {
    if (m_next >= m_table->rows.size()) return DB_S_ENDOFROWSET;
    row->cells = m_table->rows[m_next];
    row->key = {DbValue::fromInteger(static_cast<std::int64_t>(m_next))};
    ++m_next;
    return S_OK;
}

HRESULT XmlRowSource::fetch(const RowKey& key, SourceRow* row) {
    if (key.size() != 1 || key[0].kind != DbValue::Kind::Integer || key[0].integer < 0 ||
        static_cast<std::size_t>(key[0].integer) >= m_table->rows.size())
        return S_FALSE;
    row->cells = m_table->rows[static_cast<std::size_t>(key[0].integer)];
    row->key = key;
    return S_OK;
}

HRESULT XmlRowSource::referencedRowset(DBORDINAL ordinal, REFIID riid, IUnknown** out) {
    if (ordinal < 1 || ordinal > m_table->columns.size()) return DB_E_BADORDINAL;
    const std::size_t c = ordinal - 1;
    const XmlColumn& column = m_table->columns[c];
    if (!column.chapter || !column.child) return DB_E_NOTAREFERENCECOLUMN;
    com::ComPtr<IUnknown>& child = m_children[c];
    if (!child) {
        auto rowset = com::make<RowsetBase>(std::make_unique<XmlRowSource>(column.child, m_creator),
                                            m_creator);
        child = com::ComPtr<IUnknown>(rowset->identity());
    }
    return child->QueryInterface(riid, reinterpret_cast<void**>(out));
}

bool XmlRowSource::chapterRows(HCHAPTER chapter, std::size_t* begin, std::size_t* end) {
    if (chapter < 1 || chapter > m_table->chapters.size()) return false;
    *begin = m_table->chapters[chapter - 1].first;
    *end = m_table->chapters[chapter - 1].second;
    return true;
}

// ---- Data source ---------------------------------------------------------------------------

DataSource::DataSource(const CLSID& reportAs) : DataSourceBase(reportAs, kProgId) {
    defineDataSourceProperties(
        m_properties,
        {DBPROP_INIT_DATASOURCE, DBPROP_INIT_MODE, DBPROP_INIT_PROMPT, DBPROP_INIT_HWND,
         DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO},
        {DBPROP_DBMSNAME, DBPROP_DATASOURCEREADONLY, DBPROP_PROVIDERFRIENDLYNAME,
         DBPROP_PROVIDERNAME, DBPROP_PROVIDERVER},
        {{DBPROP_INIT_MODE, com::Variant(std::int32_t{DB_MODE_READ})},
         {DBPROP_DBMSNAME, com::Variant::fromUtf8("XML")},
         {DBPROP_DATASOURCEREADONLY, com::Variant(true)},
         {DBPROP_PROVIDERFRIENDLYNAME, com::Variant::fromUtf8("Kelvo XML Provider")}},
        false);
}

HRESULT DataSource::open() {
    // The data source names the document object of the original platform or a folder; each
    // table is a file of its own, so there is nothing to open here.
    m_initialized = true;
    opened();
    return S_OK;
}

com::ComPtr<IUnknown> DataSource::newSession() {
    return com::ComPtr<IUnknown>(com::make<Session>(com::ComPtr<DataSource>(this))->identity());
}

// ---- Session --------------------------------------------------------------------------------

namespace {

// Files larger than this are not read whole into memory.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{512} << 20;

HRESULT readFile(const std::string& path, std::string* bytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return postXmlError(DB_E_NOTABLE, IOpenRowset::iid,
                            "The XML file \"" + path + "\" does not exist.");
    if (std::filesystem::is_directory(status))
        return postXmlError(DB_E_NOTABLE, IOpenRowset::iid,
                            "\"" + path + "\" is a folder, not an XML file.");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes)
        return postXmlError(E_FAIL, IOpenRowset::iid,
                            "The XML file \"" + path + "\" is too large to be read.");
    std::ifstream in(path, std::ios::binary);
    bytes->resize(static_cast<std::size_t>(size));
    if (!in || !in.read(bytes->data(), static_cast<std::streamsize>(size)))
        return postXmlError(E_FAIL, IOpenRowset::iid,
                            "Could not read \"" + path + "\": " + std::strerror(errno) + ".");
    return S_OK;
}

} // namespace

Session::Session(com::ComPtr<DataSource> dataSource)
    : SessionBase(std::move(dataSource), SessionWording{{kClsid, kProgId},
                                                        "XML files have no indexes.",
                                                        "No XML file was given."}) {}

HRESULT Session::openTable(const std::string& path, com::ComPtr<RowsetBase>* out,
                           std::string* unchangeable) {
    std::string bytes;
    HRESULT hr = readFile(path, &bytes);
    if (FAILED(hr)) return hr;
    std::shared_ptr<const XmlTable> table;
    std::string why;
    if (!readXmlTable(bytes, &table, &why))
        return postXmlError(E_FAIL, IOpenRowset::iid,
                            "\"" + path + "\" is not a readable XML file: " + why + ".");
    *unchangeable = " (XML files are read only).";
    *out = com::make<RowsetBase>(std::make_unique<XmlRowSource>(table, identity()), identity());
    return S_OK;
}

} // namespace xml
} // namespace dbprov
