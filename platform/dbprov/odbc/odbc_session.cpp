// The ODBC provider's session: it shares the data source's connection, keeps the data source alive
// (and initialised) while it exists, opens table rowsets by name and makes commands.
#include "platform/dbprov/odbc/odbc_provider.h"

#include "platform/dbprov/odbc/odbc_rowset.h"

namespace dbprov::odbc {

Session::Session(com::ComPtr<DataSource> dataSource, std::shared_ptr<Link> link)
    : SqlSessionBase(std::move(dataSource), SessionWording{{kClsid, kProgId}}),
      m_link(std::move(link)) {}

HRESULT Session::openTable(const std::string& table, com::ComPtr<RowsetBase>* out,
                           std::string* unchangeable) {
    TableShape shape;
    HRESULT hr = describeTable(*m_link->connection, m_link->profile, table, &shape);
    if (FAILED(hr)) return hr;
    *unchangeable = shape.writable ? "."
                                   : ": it cannot be changed (no key, a view, or a read-only "
                                     "driver).";
    *out = makeTableRowset(std::move(shape), m_link, identity());
    return S_OK;
}

com::ComPtr<IUnknown> Session::newCommand() {
    return com::ComPtr<IUnknown>(
        com::make<Command>(com::ComPtr<Session>(this), m_link)->identity());
}

} // namespace dbprov::odbc
