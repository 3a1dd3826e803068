// The SQLite provider's session: it shares the data source's connection, keeps the data source
// alive (and initialised) while it exists, opens table rowsets and makes commands.
#include "platform/dbprov/sqlite/sqlite_provider.h"

namespace dbprov::sqlite {

Session::Session(com::ComPtr<DataSource> dataSource, std::shared_ptr<Connection> connection)
    : SqlSessionBase(std::move(dataSource), SessionWording{{kClsid, kProgId}}),
      m_connection(std::move(connection)) {}

HRESULT Session::openTable(const std::string& table, com::ComPtr<RowsetBase>* out,
                           std::string* unchangeable) {
    *unchangeable = " (a view or a read-only database cannot be changed).";
    return openTableRowset(m_connection, identity(), table, out);
}

com::ComPtr<IUnknown> Session::newCommand() {
    return com::ComPtr<IUnknown>(
        com::make<Command>(com::ComPtr<Session>(this), m_connection)->identity());
}

} // namespace dbprov::sqlite
