// The interfaces of the data access layer, in the method shapes the engine calls: data source
// (IDBInitialize, IDBProperties, IDBCreateSession, IDBInfo, IPersist), session (IGetDataSource,
// ISessionProperties, IOpenRowset, IDBSchemaRowset, IDBCreateCommand), commands (ICommand,
// ICommandText), rowsets (IRowset, IAccessor, IColumnsInfo, IColumnsRowset, IRowsetChange,
// IRowsetLocate),
// table and index definition (ITableDefinition, IIndexDefinition), local transactions
// (ITransactionLocal),
// error records (IErrorRecords, ISQLErrorInfo) and the service components
// (IDataInitialize, IDBPromptInitialize). Identifiers are this layer's own; objects derive from
// com::ComObject. Arrays and strings handed out are task memory unless a method says BSTR.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/dbprov/dberrors.h"
#include "platform/dbprov/dbstructs.h"

struct IErrorInfo;
class QWidget;

// The identifiers share one prefix; the last group numbers the interface.
#define KV_DBPROV_IID(n)                                                                           \
    {                                                                                              \
        0x4b564442, 0x0001, 0x4000, {                                                              \
            0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, n                                            \
        }                                                                                          \
    }

struct KV_EXPORT IPersist : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x0000010c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct KV_EXPORT IDBInitialize : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x01);
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
};

struct KV_EXPORT IDBProperties : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x02);
    virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                  ULONG* pcPropertySets, DBPROPSET** prgPropertySets) = 0;
    // Descriptions are one task-memory buffer (*ppDescBuffer) the info entries point into.
    virtual HRESULT GetPropertyInfo(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                    ULONG* pcPropertyInfoSets, DBPROPINFOSET** prgPropertyInfoSets,
                                    WCHAR** ppDescBuffer) = 0;
    virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};

struct KV_EXPORT IDBCreateSession : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x03);
    virtual HRESULT CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) = 0;
};

struct KV_EXPORT IDBInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x04);
    virtual HRESULT GetKeywords(WCHAR** ppwszKeywords) = 0;
    // Values are one task-memory buffer (*ppCharBuffer) the entries point into.
    virtual HRESULT GetLiteralInfo(ULONG cLiterals, const DBLITERAL rgLiterals[],
                                   ULONG* pcLiteralInfo, DBLITERALINFO** prgLiteralInfo,
                                   WCHAR** ppCharBuffer) = 0;
};

struct KV_EXPORT IGetDataSource : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x05);
    virtual HRESULT GetDataSource(REFIID riid, IUnknown** ppDataSource) = 0;
};

struct KV_EXPORT ISessionProperties : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x06);
    virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                  ULONG* pcPropertySets, DBPROPSET** prgPropertySets) = 0;
    virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};

struct KV_EXPORT IRowsetInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x07);
    virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                  ULONG* pcPropertySets, DBPROPSET** prgPropertySets) = 0;
    virtual HRESULT GetReferencedRowset(DBORDINAL iOrdinal, REFIID riid,
                                        IUnknown** ppReferencedRowset) = 0;
    virtual HRESULT GetSpecification(REFIID riid, IUnknown** ppSpecification) = 0;
};

struct KV_EXPORT ICommandProperties : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x08);
    virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                  ULONG* pcPropertySets, DBPROPSET** prgPropertySets) = 0;
    virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};

// The records of one error object, in the order they were posted.
struct KV_EXPORT IErrorRecords : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x10);
    virtual HRESULT AddErrorRecord(ERRORINFO* pErrorInfo, DWORD dwLookupID, void* pdispparams,
                                   IUnknown* punkCustomError, DWORD dwDynamicErrorID) = 0;
    virtual HRESULT GetBasicErrorInfo(ULONG ulRecordNum, ERRORINFO* pErrorInfo) = 0;
    virtual HRESULT GetCustomErrorObject(ULONG ulRecordNum, REFIID riid, IUnknown** ppObject) = 0;
    virtual HRESULT GetErrorInfo(ULONG ulRecordNum, LCID lcid, IErrorInfo** ppErrorInfo) = 0;
    virtual HRESULT GetErrorParameters(ULONG ulRecordNum, void* pdispparams) = 0;
    virtual HRESULT GetRecordCount(ULONG* pcRecords) = 0;
};

struct KV_EXPORT ISQLErrorInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x11);
    virtual HRESULT GetSQLInfo(BSTR* pbstrSQLState, LONG* plNativeError) = 0;
};

// Results of the data link file operations.
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeHResult(0x80030002);
inline constexpr HRESULT STG_E_INVALIDHEADER = MakeHResult(0x800300FB);
inline constexpr HRESULT STG_E_CANTSAVE = MakeHResult(0x80030103);

// The service that makes data source objects from connection strings and back.
struct KV_EXPORT IDataInitialize : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x20);
    virtual HRESULT GetDataSource(IUnknown* pUnkOuter, DWORD dwClsCtx,
                                  const WCHAR* pwszInitializationString, REFIID riid,
                                  IUnknown** ppDataSource) = 0;
    // The string leaves the password out unless fIncludePassword is set and the source's
    // DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO is true.
    virtual HRESULT GetInitializationString(IUnknown* pDataSource, bool fIncludePassword,
                                            WCHAR** ppwszInitString) = 0;
    virtual HRESULT CreateDBInstance(REFCLSID clsidProvider, IUnknown* pUnkOuter, DWORD dwClsCtx,
                                     WCHAR* pwszReserved, REFIID riid, IUnknown** ppDataSource) = 0;
    // Data link files (.udl). Writing leaves the password out unless the string's Persist
    // Security Info is true; dwCreationDisposition is CREATE_NEW (1) or CREATE_ALWAYS (2).
    virtual HRESULT LoadStringFromStorage(const WCHAR* pwszFileName,
                                          WCHAR** ppwszInitializationString) = 0;
    virtual HRESULT WriteStringToStorage(const WCHAR* pwszFileName,
                                         const WCHAR* pwszInitializationString,
                                         DWORD dwCreationDisposition) = 0;
};

// Creating and destroying the store a data source names (a database file, a catalog on a
// server). CreateDataSource leaves the source initialised; DestroyDataSource uninitialises it.
struct KV_EXPORT IDBDataSourceAdmin : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x24);
    virtual HRESULT CreateDataSource(ULONG cPropertySets, DBPROPSET rgPropertySets[],
                                     IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) = 0;
    virtual HRESULT DestroyDataSource() = 0;
};

// The Data Links prompt. Through the prompt service: with prompting switched off every call
// answers DB_E_CANCELED.
struct KV_EXPORT IDBPromptInitialize : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x21);
    virtual HRESULT PromptDataSource(IUnknown* pUnkOuter, QWidget* parent,
                                     DBPROMPTOPTIONS dwPromptOptions, ULONG cSourceTypeFilter,
                                     const DWORD* rgSourceTypeFilter,
                                     const WCHAR* pwszszzProviderFilter, REFIID riid,
                                     IUnknown** ppDataSource) = 0;
    virtual HRESULT PromptFileName(QWidget* parent, DBPROMPTOPTIONS dwPromptOptions,
                                   const WCHAR* pwszInitialDirectory, const WCHAR* pwszInitialFile,
                                   WCHAR** ppwszSelectedFile) = 0;
};

// ---- Rowsets, commands and schema rowsets ---------------------------------------------------

using DBROWSTATUS = DWORD;
using DBROWOPTIONS = DWORD;
enum DBROWSTATUSENUM : DBROWSTATUS {
    DBROWSTATUS_S_OK = 0,
    DBROWSTATUS_E_CONCURRENCYVIOLATION = 7,
    DBROWSTATUS_E_DELETED = 8,
    DBROWSTATUS_E_INTEGRITYVIOLATION = 11,
    DBROWSTATUS_E_INVALID = 12,
    DBROWSTATUS_E_PERMISSIONDENIED = 16,
    DBROWSTATUS_E_SCHEMAVIOLATION = 18,
    DBROWSTATUS_E_FAIL = 19,
};

// Parameters of a command; this layer's commands take none.
struct DBPARAMS {
    void* pData;
    DBCOUNTITEM cParamSets;
    HACCESSOR hAccessor;
};

// The column identifiers of the optional metadata columns (IColumnsRowset): DBCIDGUID with the
// property number of each column.
inline constexpr GUID DBCIDGUID{
    0x0c733a81, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
enum DBCOLUMNPROPID : ULONG {
    DBCOLUMN_IDNAME_PROPID = 2,
    DBCOLUMN_NAME_PROPID = 3,
    DBCOLUMN_NUMBER_PROPID = 4,
    DBCOLUMN_TYPE_PROPID = 5,
    DBCOLUMN_PRECISION_PROPID = 7,
    DBCOLUMN_SCALE_PROPID = 8,
    DBCOLUMN_FLAGS_PROPID = 9,
    DBCOLUMN_BASECOLUMNNAME_PROPID = 10,
    DBCOLUMN_BASETABLENAME_PROPID = 11,
    DBCOLUMN_DEFAULTVALUE_PROPID = 14,
    DBCOLUMN_HASDEFAULT_PROPID = 16,
    DBCOLUMN_ISAUTOINCREMENT_PROPID = 17,
    DBCOLUMN_ISUNIQUE_PROPID = 21,
    DBCOLUMN_GUID_PROPID = 29,
    DBCOLUMN_PROPID_PROPID = 30,
    DBCOLUMN_COLUMNSIZE_PROPID = 37,
    DBCOLUMN_KEYCOLUMN_PROPID = 41,
};
inline DBID makeColumnsRowsetId(ULONG propid) {
    DBID id{};
    id.uGuid.guid = DBCIDGUID;
    id.eKind = DBKIND_GUID_PROPID;
    id.uName.ulPropid = propid;
    return id;
}

// A session opens a table's rowset by name (a DBKIND_NAME id); no index is supported.
struct KV_EXPORT IOpenRowset : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x30);
    virtual HRESULT OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID* pIndexID, REFIID riid,
                               ULONG cPropertySets, DBPROPSET rgPropertySets[],
                               IUnknown** ppRowset) = 0;
};

// Schema rowsets; GetSchemas lists the schemas with one restriction-support mask each (bit n-1
// for restriction n). Restrictions are VT_EMPTY or text.
struct KV_EXPORT IDBSchemaRowset : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x31);
    virtual HRESULT GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG cRestrictions,
                              const VARIANT rgRestrictions[], REFIID riid, ULONG cPropertySets,
                              DBPROPSET rgPropertySets[], IUnknown** ppRowset) = 0;
    virtual HRESULT GetSchemas(ULONG* pcSchemas, GUID** prgSchemas,
                               ULONG** prgRestrictionSupport) = 0;
};

struct KV_EXPORT IDBCreateCommand : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x32);
    virtual HRESULT CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) = 0;
};

struct KV_EXPORT ICommand : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x33);
    virtual HRESULT Cancel() = 0;
    // With IID_NULL every statement of the text runs and no rowset comes back. Asked for a
    // rowset, the text must be one statement; one that returns no rows gives S_OK with *ppRowset
    // null and is not run, so asking for rows never changes data.
    virtual HRESULT Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS* pParams,
                            DBROWCOUNT* pcRowsAffected, IUnknown** ppRowset) = 0;
    virtual HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) = 0;
};

struct KV_EXPORT ICommandText : ICommand {
    using Base = ICommand;
    static constexpr IID iid KV_DBPROV_IID(0x34);
    virtual HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) = 0;
    virtual HRESULT SetCommandText(REFGUID rguidDialect, const OLECHAR* pwszCommand) = 0;
};

// Walking a rowset. Row handles come in a task-memory array (*prghRows, allocated by the
// provider when null); the end gives DB_S_ENDOFROWSET. The order is stable across
// RestartPosition.
struct KV_EXPORT IRowset : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x35);
    virtual HRESULT AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                               DBROWSTATUS rgRowStatus[]) = 0;
    // Fills the consumer's buffer by the accessor's bindings; a value longer than its binding is
    // cut, its status DBSTATUS_S_TRUNCATED and its length the full length.
    virtual HRESULT GetData(HROW hRow, HACCESSOR hAccessor, void* pData) = 0;
    virtual HRESULT GetNextRows(HCHAPTER hChapter, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows,
                                DBCOUNTITEM* pcRowsObtained, HROW** prghRows) = 0;
    virtual HRESULT ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[],
                                DBROWOPTIONS rgRowOptions[], DBREFCOUNT rgRefCounts[],
                                DBROWSTATUS rgRowStatus[]) = 0;
    virtual HRESULT RestartPosition(HCHAPTER hChapter) = 0;
};

struct KV_EXPORT IAccessor : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x36);
    virtual HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) = 0;
    // rgStatus (one per binding, may be null) receives each binding's DBBINDSTATUS.
    virtual HRESULT CreateAccessor(DBACCESSORFLAGS dwAccessorFlags, DBCOUNTITEM cBindings,
                                   const DBBINDING rgBindings[], DBLENGTH cbRowSize,
                                   HACCESSOR* phAccessor, DBBINDSTATUS rgStatus[]) = 0;
    virtual HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags,
                                DBCOUNTITEM* pcBindings, DBBINDING** prgBindings) = 0;
    virtual HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) = 0;
};

// The columns of a rowset: an array in task memory whose names point into one strings buffer
// (also task memory).
struct KV_EXPORT IColumnsInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x37);
    virtual HRESULT GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo,
                                  OLECHAR** ppStringsBuffer) = 0;
    virtual HRESULT MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[],
                                 DBORDINAL rgColumns[]) = 0;
};

// The metadata columns of a rowset as a rowset of its own: one row per column, with
// DBCOLUMN_NUMBER and the optional columns asked for.
struct KV_EXPORT IColumnsRowset : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x38);
    // *prgOptColumns is task memory; names in it are BSTRs.
    virtual HRESULT GetAvailableColumns(DBORDINAL* pcOptColumns, DBID** prgOptColumns) = 0;
    virtual HRESULT GetColumnsRowset(IUnknown* pUnkOuter, DBORDINAL cOptColumns,
                                     const DBID rgOptColumns[], REFIID riid, ULONG cPropertySets,
                                     DBPROPSET rgPropertySets[], IUnknown** ppColRowset) = 0;
};

// Writing rows from the consumer's buffer: cells with DBSTATUS_S_IGNORE are left as they are;
// per-cell statuses come back in the buffer with DB_S_ERRORSOCCURRED/DB_E_ERRORSOCCURRED.
struct KV_EXPORT IRowsetChange : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x39);
    virtual HRESULT DeleteRows(HCHAPTER hReserved, DBCOUNTITEM cRows, const HROW rghRows[],
                               DBROWSTATUS rgRowStatus[]) = 0;
    virtual HRESULT SetData(HROW hRow, HACCESSOR hAccessor, void* pData) = 0;
    virtual HRESULT InsertRow(HCHAPTER hReserved, HACCESSOR hAccessor, void* pData,
                              HROW* phRow) = 0;
};

// Reaching rows again by their bookmark, whatever rows were deleted or added since they were
// read. A row's bookmark is read through a binding of ordinal 0 as DBTYPE_UI8 (kBookmarkOrdinal);
// each bookmark passed is that value's 8 bytes. A row gone since gets DBROWSTATUS_E_DELETED.
struct KV_EXPORT IRowsetLocate : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x3E);
    static constexpr DBORDINAL kBookmarkOrdinal = 0;
    virtual HRESULT GetRowsByBookmark(HCHAPTER hReserved, DBCOUNTITEM cRows,
                                      const DBBKMARK rgcbBookmarks[], const BYTE* rgpBookmarks[],
                                      HROW rghRows[], DBROWSTATUS rgRowStatus[]) = 0;
};

// Defining tables and indexes. Identifiers are DBKIND_NAME ids; every change is made whole or
// not at all (a failure leaves the table as it was).
struct KV_EXPORT ITableDefinition : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x3A);
    // No rowset is opened; ppTableID (may be null) receives a copy of the id (task memory).
    virtual HRESULT CreateTable(IUnknown* pUnkOuter, DBID* pTableID, DBORDINAL cColumnDescs,
                                const DBCOLUMNDESC rgColumnDescs[], REFIID riid,
                                ULONG cPropertySets, DBPROPSET rgPropertySets[], DBID** ppTableID,
                                IUnknown** ppRowset) = 0;
    virtual HRESULT DropTable(DBID* pTableID) = 0;
    virtual HRESULT AddColumn(DBID* pTableID, DBCOLUMNDESC* pColumnDesc, DBID** ppColumnID) = 0;
    virtual HRESULT DropColumn(DBID* pTableID, DBID* pColumnID) = 0;
};

struct KV_EXPORT IIndexDefinition : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x3B);
    virtual HRESULT CreateIndex(DBID* pTableID, DBID* pIndexID, DBORDINAL cIndexColumnDescs,
                                const DBINDEXCOLUMNDESC rgIndexColumnDescs[], ULONG cPropertySets,
                                DBPROPSET rgPropertySets[], DBID** ppIndexID) = 0;
    virtual HRESULT DropIndex(DBID* pTableID, DBID* pIndexID) = 0;
};

// A session's local transaction: the changes made through the session (and the other sessions
// of its connection) between StartTransaction and Commit or Abort stand or fall together.
inline constexpr HRESULT XACT_E_NOTRANSACTION = MakeHResult(0x8004D00E);
inline constexpr HRESULT XACT_E_NOTSUPPORTED = MakeHResult(0x8004D00F);
inline constexpr HRESULT XACT_E_XTIONEXISTS = MakeHResult(0x8004D013);
struct KV_EXPORT ITransaction : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x3C);
    virtual HRESULT Commit(bool fRetaining, DWORD grfTC, DWORD grfRM) = 0;
    virtual HRESULT Abort(void* pboidReason, bool fRetaining, bool fAsync) = 0;
};

struct KV_EXPORT ITransactionLocal : ITransaction {
    using Base = ITransaction;
    static constexpr IID iid KV_DBPROV_IID(0x3D);
    // Only the default isolation; pulTransactionLevel (may be null) receives 1.
    virtual HRESULT StartTransaction(DWORD isoLevel, ULONG isoFlags, void* pOtherOptions,
                                     ULONG* pulTransactionLevel) = 0;
};

// ---- Streams and enumerators ----------------------------------------------------------------

// A byte stream; commands that produce text write it into one given as DBPROP_OUTPUTSTREAM.
struct KV_EXPORT ISequentialStream : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid{
        0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

// The sources an enumerator lists: one row per provider, data source or nested enumerator with
// SOURCES_NAME, SOURCES_PARSENAME, SOURCES_DESCRIPTION, SOURCES_TYPE and SOURCES_ISPARENT.
struct KV_EXPORT ISourcesRowset : IUnknown {
    using Base = IUnknown;
    static constexpr IID iid KV_DBPROV_IID(0x23);
    virtual HRESULT GetSourcesRowset(IUnknown* pUnkOuter, REFIID riid, ULONG cPropertySets,
                                     DBPROPSET rgProperties[], IUnknown** ppSourcesRowset) = 0;
};
enum DBSOURCETYPEENUM : DBTYPE {
    DBSOURCETYPE_DATASOURCE = 1,
    DBSOURCETYPE_ENUMERATOR = 2,
    DBSOURCETYPE_DATASOURCE_MDP = 3,
    DBSOURCETYPE_BINDER = 4,
};
