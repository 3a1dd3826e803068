// Registers the names of this layer's interfaces, so that error texts can name the interface
// whose method failed.
#include "platform/dbprov/dbinterfaces.h"

#include "platform/com/error_info.h"
#include "platform/dbprov/provider_registry.h"

namespace {

template <class I> void name(const char* text) {
    com::RegisterInterfaceName(I::iid, text);
}

struct RegisterNames {
    RegisterNames() {
        name<IDBInitialize>("IDBInitialize");
        name<IDBProperties>("IDBProperties");
        name<IDBCreateSession>("IDBCreateSession");
        name<IDBInfo>("IDBInfo");
        name<IGetDataSource>("IGetDataSource");
        name<ISessionProperties>("ISessionProperties");
        name<IRowsetInfo>("IRowsetInfo");
        name<ICommandProperties>("ICommandProperties");
        name<IOpenRowset>("IOpenRowset");
        name<IDBSchemaRowset>("IDBSchemaRowset");
        name<IDBCreateCommand>("IDBCreateCommand");
        name<ICommand>("ICommand");
        name<ICommandText>("ICommandText");
        name<IRowset>("IRowset");
        name<IAccessor>("IAccessor");
        name<IColumnsInfo>("IColumnsInfo");
        name<IColumnsRowset>("IColumnsRowset");
        name<IRowsetChange>("IRowsetChange");
        name<IRowsetLocate>("IRowsetLocate");
        name<IErrorRecords>("IErrorRecords");
        name<ISQLErrorInfo>("ISQLErrorInfo");
        name<IDataInitialize>("IDataInitialize");
        name<IDBPromptInitialize>("IDBPromptInitialize");
        name<dbprov::IParseDisplayName>("IParseDisplayName");
        name<IDBDataSourceAdmin>("IDBDataSourceAdmin");
        name<ITableDefinition>("ITableDefinition");
        name<IIndexDefinition>("IIndexDefinition");
        name<ITransaction>("ITransaction");
        name<ITransactionLocal>("ITransactionLocal");
        name<ISourcesRowset>("ISourcesRowset");
    }
};
const RegisterNames gRegisterNames;

} // namespace
