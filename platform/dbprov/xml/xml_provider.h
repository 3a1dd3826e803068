// The XML provider's objects: a read-only data source (IDBInitialize, IDBProperties,
// IDBCreateSession once initialised, IPersist) whose sessions (IOpenRowset) open an XML file as
// a rowset, the file's path being the table name; nested repeating elements are chapters. It has
// no commands and no schema rowsets. Internal to platform/dbprov; others reach it through the
// registry, by its own ProgID or as MSDAOSP.1 (the name data links for XML files use).
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/provider_base.h"
#include "platform/dbprov/rowset_base.h"
#include "platform/dbprov/xml/xml_table.h"

#include <map>
#include <memory>
#include <string>

namespace dbprov::xml {

inline constexpr const char* kProgId = "Kelvo.XML.1";
inline constexpr const char* kOspProgId = "MSDAOSP.1";
inline constexpr CLSID kClsid = providerClsid(0x584d, 0x01);
inline constexpr CLSID kOspClsid = providerClsid(0x584d, 0x02);

// Posts an error record from the provider; returns hr.
HRESULT postXmlError(HRESULT hr, REFIID iid, const std::string& description);

// The rows of one table of a file; chapter columns hand out the rowset of their child table.
class XmlRowSource final : public RowSource {
public:
    XmlRowSource(std::shared_ptr<const XmlTable> table, com::ComPtr<IUnknown> creator);
    const std::vector<ColumnDesc>& columns() const override { return m_columns; }
    HRESULT next(SourceRow* row) override;
    bool hasKeys() const override { return true; }
    HRESULT fetch(const RowKey& key, SourceRow* row) override;
    HRESULT referencedRowset(DBORDINAL ordinal, REFIID riid, IUnknown** out) override;
    bool chapterRows(HCHAPTER chapter, std::size_t* begin, std::size_t* end) override;

private:
    std::shared_ptr<const XmlTable> m_table;
    com::ComPtr<IUnknown> m_creator;
    std::vector<ColumnDesc> m_columns;
    std::size_t m_next = 0;
    std::map<std::size_t, com::ComPtr<IUnknown>> m_children; // by column: one rowset each
};

class DataSource;

class Session final : public SessionBase<DataSource> {
public:
    explicit Session(com::ComPtr<DataSource> dataSource);

private:
    // The table is the file of that path, read whole.
    HRESULT openTable(const std::string& path, com::ComPtr<RowsetBase>* out,
                      std::string* unchangeable) override;
};

class DataSource final : public DataSourceBase<> {
public:
    explicit DataSource(const CLSID& reportAs);

private:
    bool initialized() const override { return m_initialized; }
    HRESULT open() override;
    void close() override { m_initialized = false; }
    com::ComPtr<IUnknown> newSession() override;
    // A session reads files of its own: the source may be uninitialised under it.
    bool sessionsNeedSource() const override { return false; }

    bool m_initialized = false;
};

} // namespace dbprov::xml
