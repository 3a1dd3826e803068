// CqVanduOleDbEngine: the facade through which the OLE DB agent and the grid documents reach
// data sources. It has no instances; every operation is static, reports its own failures through
// the message functions and lets no error escape. A data source or session handed out carries
// one reference that the caller releases. This header holds the data-source and session
// operations, reading tables and queries, column matching and key choice, and the write-back by
// key; the other operations join it as they are built. UI thread only.
#pragma once

#include "core/services/prop_desc.h"
#include "core/values/QRbl.h"
#include "oledb/qOleDbProp.h"
#include "oledb/qOleDbRead.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CqOleDbChangedRows;
class CqOleDbReadSnapshot;
class CqScreenDWord;

class QWidget;

class KV_EXPORT CqVanduOleDbEngine {
public:
    // The prompting policy of InitDataSource.
    enum eShowDlg : int {
        eShowDlgOnFailure = 0, // open first; the Data Links dialog only when that fails
        eShowDlgFirst = 1,     // the Data Links dialog first
        eShowDlgNever = 2,     // one open attempt with the provider's own prompting
    };

    // The update flags of a write-back: the key kind in the low five bits, then the phases.
    using eUpdateFlag = std::uint32_t;
    enum : eUpdateFlag {
        eKeyMask = 0x1F,
        eKeyAutomatic = 0,
        eKeyPrimary = 1,
        eKeyUniqueColumn = 2,
        eKeyUniqueIndex = 4,
        eKeyBookmark = 8,
        eKeyNaturalOrder = 16,
        eUpdateExistingOnly = 0x100, // append nothing
        eUpdateAppendOnly = 0x200,   // update nothing
        eUpdateAppendAll = 0x400,    // no key: append every local row
        eUpdateDeleteUnmatched = 0x10000,
        eUpdateCreateTable = 0x20000,
        eUpdateReplaceModified = 0x40000,
        eUpdateCreateIndex = 0x80000,
        eUpdateDropUnmatched = 0x100000,
        eUpdateOrdinalMinus2 = 0x200000, // ordinal -2 counts as -1
        // Rows that changed in the table since the grid read them are written all the same.
        eUpdateOverwriteChanged = 0x800000,
    };

    // The flags that follow from the data type rather than the column (ISLONG | ISFIXEDLENGTH).
    static constexpr DBCOLUMNFLAGS kmaskDataTypes = 0x90;

    // When set, CreateSession hands out this session (with a new reference) instead of making
    // one; the caller that sets it clears it (after releasing it) when its operation ends.
    static IUnknown* m_pSessionSingle;
    static IUnknown* m_pDsSingle;

    // Key values compare with case when set; SQLite and PostgreSQL sources always do.
    static bool m_bcompareCaseSensitive;
    // Progress of the running write phase: the row interval, the format and the total.
    static int nUserbrkSample;
    static const char* nUserbrkMsg;
    static int nUserbrkTotal;
    // The key kinds by name, for messages.
    static const CqVanduPropDesc m_apfdUpdateKey[];

    CqVanduOleDbEngine() = delete;

    static bool InitDataSource(IUnknown** ppDs, QWidget* parent, int show, HRESULT* phr);
    static bool InitDataSource(IUnknown** ppDs, const char* connect, QWidget* parent, int show,
                               HRESULT* phr);
    static IUnknown* GetDataSource(const char* connect);
    static bool GetDataSourcePrompt(IUnknown** ppDs);
    static bool DlgPropertiesDataSource(IUnknown* pDs, QWidget* parent, bool initialized);
    static bool IsInitialized(IUnknown* pDs);
    static bool UninitDataSource(IUnknown* pDs);
    static bool GetParsedObject(IUnknown** ppObj, const char* displayName, IUnknown* parser);
    static std::string GetConnectString(IUnknown* pDs);
    static std::string GetDisplayName(IUnknown* pDs);
    static bool CreateSession(IUnknown* pDs, IUnknown** ppSession);
    static bool GetProperty(com::Variant* value, IUnknown* object, QOLEDBPROPTYPE kind,
                            const GUID& set, DBPROPID id);
    static bool SetProperty(IUnknown* object, const com::Variant& value, QOLEDBPROPTYPE kind,
                            const GUID& set, DBPROPID id);

    // ---- Reading tables and queries ------------------------------------------------------
    // pData may be null (header only); nChapterLevels 0 reads no chapters, -1 all levels.
    static bool GetTable(QRbl* pData, QRbl* pHeader, IUnknown* pDs, const std::string& table,
                         qOleDbUserbrkFn pfnUserbrk, int nChapterLevels);
    static bool GetQuery(QRbl* pData, QRbl* pHeader, IUnknown* pDs, const std::string& query,
                         qOleDbUserbrkFn pfnUserbrk, int nChapterLevels);
    // What a query reports that ran but gave no rows to read (an UPDATE, a CREATE).
    static constexpr const char* kNoRowsetMessage = "Query did not produce a rowset.";
    static bool getTableRowset(IUnknown** ppRowset, IUnknown* pSession, const std::string& table,
                               bool flag);
    // The table's rowset for writing, whose first pass reads only the rows of `keys` (a table
    // keyed by one integer column); false, saying nothing, where the source cannot.
    static bool getTableRowsetOfKeys(IUnknown** ppRowset, IUnknown* pSession,
                                     const std::string& table,
                                     const std::vector<std::int64_t>& keys);
    // rowsOfTheirKeys: the query is the engine's own selection of one table's rows by key.
    static bool getQueryRowset(IUnknown** ppRowset, IUnknown* pSession, const std::string& query,
                               bool update, bool rowsOfTheirKeys = false);

    // ---- Column matching and key choice ----------------------------------------------------
    static bool PrepareColumnForWrite(QRbl* pColumns, bool bClearOrdinals);
    static int MatchColumns(std::vector<int>* pMap, const QRbl& columns, const QRbl& partners,
                            eUpdateFlag flags);
    static int matchColumn(const QRb& column, const QRbl& partners, eUpdateFlag flags);
    static int matchColumnOrd(const QRb& column, const QRbl& partners);
    static int matchColumnName(const QRb& column, const QRbl& partners, eUpdateFlag flags);
    static bool chooseKey(std::vector<int>* pKeys, const QRbl& columns, eUpdateFlag flags,
                          const char* keyName);
    static bool chooseBestKey(std::vector<int>* pKeys, eUpdateFlag* pKind, const QRbl& columns,
                              eUpdateFlag flags);
    static bool chooseKeys(std::vector<int>* pLocalKeys, std::vector<int>* pExternalKeys,
                           const QRbl& local, const QRbl& external, eUpdateFlag flags,
                           const char* keyName, bool bQuiet);

    // ---- Write-back by key -----------------------------------------------------------------
    // The callback and the last integer are accepted and not used: progress and cancel go
    // through Userbrk.
    // With a snapshot of the rows as the grid read them, only the rows the user changed are
    // written, and a row that also changed in the table since (or was deleted or added there) is
    // not written but named; the write then reports failure. The snapshot is brought up to date
    // with what was written. Without one every paired row is made equal to the grid.
    // shapeTable, when given, makes the table and gives it the grid's new columns and indexes
    // (Write Data): it runs after the columns the grid read are found still in the table, inside
    // the write's transaction where the source's transactions hold schema changes (SQLite,
    // PostgreSQL), so that a refused or failed write takes them back; elsewhere only once the
    // rows were checked against the table as it is.
    static bool UpdateTable(QRbl* pData, const QRbl& columns, IUnknown* pDs,
                            const std::string& table, eUpdateFlag flags, const char* keyName,
                            qOleDbUserbrkFn pfnUserbrk, int n,
                            CqOleDbReadSnapshot* pSnapshot = nullptr,
                            const std::function<bool()>& shapeTable = {});
    static bool UpdateQuery(QRbl* pData, const QRbl& columns, IUnknown* pDs,
                            const std::string& query, eUpdateFlag flags, qOleDbUserbrkFn pfnUserbrk,
                            int n, CqOleDbReadSnapshot* pSnapshot = nullptr);
    static bool updateRowset(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession, QRbl* pData,
                             const QRbl& columns, const char* table, eUpdateFlag flags,
                             const char* keyName, bool bAtStart,
                             CqOleDbReadSnapshot* pSnapshot = nullptr);
    // The snapshot of rows as read, for a grid read with these link flags and key name: its
    // key is the one a write-back with them would choose.
    static CqOleDbReadSnapshot TakeReadSnapshot(const QRbl& rows, const QRbl& columns,
                                                eUpdateFlag flags, const char* keyName);
    // What the write-back checks against a snapshot, and what it found, and the rows it is
    // narrowed to when the snapshot tells which rows the user changed, and the local transaction
    // a write-back runs in when the source has one (oledb/write).
    struct WriteCheck;
    struct WriteScope;
    struct WriteTransaction;
    // Hands every row of the external table to `take`, in rowset order; false when the rows
    // could not be read.
    using ExternalRows = std::function<bool(const std::function<void(QRb&)>& take)>;
    // The rows to update are only those with a cell to write, each as its cells to write, at
    // its position among the external rows; pUpdatePartners has the local partner of every
    // external row (null for none). The external rows are read through externalRows while they
    // are paired; *pReadFailed tells a failed read from a failed pairing.
    static bool alignForUpdate(CqOleDbChangedRows* pUpdate,
                               std::vector<const resbuf*>* pUpdatePartners, QRbl* pAppend,
                               std::vector<const resbuf*>* pAppendPartners,
                               const std::vector<rblist*>& localRows, const QRbl& columns,
                               const std::vector<int>& localKeys, const ExternalRows& externalRows,
                               bool* pReadFailed, const QRbl& externalColumns,
                               const std::vector<int>& externalKeys, WriteCheck* pCheck = nullptr);
    static void printErrors(const CqScreenDWord& status, const QRbl& rows, const QRbl& columns,
                            const std::vector<int>* pRowNumbers);
    // The same with the cells of the rows by row and column (null: none).
    using CellAt = std::function<const resbuf*(int row, int column)>;
    static void printErrors(const CqScreenDWord& status, const CellAt& cellAt, const QRbl& columns,
                            const std::vector<int>* pRowNumbers);
    static bool Userbrk(int n);
    // Set while someone watches the write (a Write Data in the program's window): rows that
    // Delete Unmatched Rows would delete are deleted only when the user agrees.
    static bool m_bAskBeforeDeleting;
    // What the last write-back kept of the rows deleted in the grid (Delete Unmatched Rows off),
    // as it told the Results page; empty when it kept none. The status bar shows it again once
    // the write has ended, where the user looks for the write's outcome.
    static std::string m_strKeptRowsNote;
    static void compareClear() { m_bcompareCaseSensitive = false; }

    // ---- Listing sources, tables, indexes and data types -----------------------------------
    // Each listing empties its output first; the elements are property lists keyed by column
    // codes (see CqVanduOleDbEngine_list.cpp).
    static bool GetSources(QRbl* pOut, IUnknown* pEnumerator, const char* parseName);
    static bool GetTables(QRbl* pOut, IUnknown* pDs);
    static bool GetIndexes(QRbl* pOut, IUnknown* pDs, const std::string& table);
    // Parallel arrays, one entry per provider type; any array may be null.
    static bool GetDataTypes(std::vector<DBTYPE>* pTypes, std::vector<std::string>* pTypeNames,
                             std::vector<std::string>* pLocalTypeNames,
                             std::vector<DBCOLUMNFLAGS>* pFlags, std::vector<std::uint32_t>* pSizes,
                             std::vector<std::string>* pCreateParams, IUnknown* pDs);
    static bool GetDataTypes(QRbl* pOut, IUnknown* pDs, bool maskFlags);

    // ---- Table definition ------------------------------------------------------------------
    // Through ITableDefinition/IIndexDefinition when the session offers them, else as SQL run
    // by Execute (recorded). Names go into SQL quoted; see CqVanduOleDbEngine_tabledef.cpp.
    static bool CreateTable(IUnknown* pDs, const std::string& table, const QRbl& columns,
                            eUpdateFlag* pFlags, bool unused, std::vector<std::string>* pTypeNames);
    static bool TableSetColumns(IUnknown* pDs, const std::string& table, const QRbl& columns,
                                eUpdateFlag flags, const char* keyName, bool confirm);
    static bool TableAddIndex(IUnknown* pDs, const std::string& table, const QRbl& columns,
                              eUpdateFlag flags);
    static bool DropTable(IUnknown* pDs, const std::string& table, bool ignoreFailure);

    // ---- Data link files and connection strings -----------------------------------------
    // A data link file holds no password unless its string's Persist Security Info is true.
    static bool UdlOpen(const std::string& path, IUnknown** ppDs);
    static bool UdlLoad(IUnknown** ppDs, QWidget* parent, std::string* pPath);
    static bool UdlSave(IUnknown* pDs, QWidget* parent, std::string* pPath, const char* fileName,
                        std::string* pConnect);
    static bool DlgConnectString(std::string* pConnect, IUnknown* pDs, bool readOnly);
    static bool DlgConnectStringTest(const std::string& connect, std::string* pOut,
                                     QWidget* parent);

    // ---- Database creation and removal -----------------------------------------------------
    // templateFolder (ending with a separator) holds "Template.xls" for Excel sources.
    static bool CreateDatabase(IUnknown* pDs, QWidget* parent, const char* templateFolder);
    static bool DestroyDatabase(IUnknown* pDs);

    // ---- Command execution -----------------------------------------------------------------
    // Runs one command text; true when the provider ran it. pOutput (may be null) receives the
    // text the provider wrote to an output stream; record hands the statement to the recorder.
    static bool Execute(IUnknown* pDs, const std::string& command, std::string* pOutput,
                        bool record, bool quiet);
    // Forgets which connection string the recorded script has assigned to sDs, so that the next
    // recorded run assigns it again. The host calls it whenever a new recording begins (the
    // command window cleared, recording switched on, a macro started).
    static void ForgetRecordedSource();

private:
    friend void qOleDbBeforeSchemaChange();
    static bool updateRows(IUnknown* pRowset, IUnknown* pDs, IUnknown* pSession, QRbl* pData,
                           const QRbl& columns, const char* table, eUpdateFlag flags,
                           const char* keyName, bool bAtStart, CqOleDbReadSnapshot* pSnapshot,
                           const WriteScope* pScope, WriteTransaction* pTransaction);
    // Opens the rowset to write on the session and runs the write-back in one transaction.
    static bool writeInTransaction(IUnknown* pDs, QRbl* pData, const QRbl& columns,
                                   const char* table, eUpdateFlag flags, const char* keyName,
                                   CqOleDbReadSnapshot* pSnapshot,
                                   const std::function<bool(IUnknown*, IUnknown**)>& openRowset,
                                   const std::function<bool()>& shapeTable = {});
    static bool getTableRowsetIndex(IUnknown** ppRowset, IUnknown** ppIndex, IUnknown* pSession,
                                    const std::string& table, const std::string& index,
                                    bool update);
};

// Called before the engine changes a table's schema: a write-back whose transaction starts with
// its first change starts it, so that the change is inside it.
void qOleDbBeforeSchemaChange();

// Rowset-level writers; rows are paired with rowset rows by position.
KV_EXPORT bool qOleDbUpdateTable(IUnknown* pRowset, const QRbl& rows, qOleDbUserbrkFn pfnUserbrk,
                                 CqScreenDWord* pStatus, int* pnUpdated);
KV_EXPORT bool qOleDbAppendTable(IUnknown* pRowset, const QRbl& rows, qOleDbUserbrkFn pfnUserbrk,
                                 CqScreenDWord* pStatus, QRbl* pNewRows);
// With pBookmarks (one per mark, from qOleDbGetTableEach) the marked rows are reached by bookmark.
// nameRow, when given, names a row that could not be deleted from its cells (by its key). With a
// row check (CqOleDbRowset::SetRowCheck) each marked row is asked before it goes.
KV_EXPORT bool
qOleDbDeleteRows(IUnknown* pRowset, const std::vector<bool>& marks, qOleDbUserbrkFn pfnUserbrk,
                 CqScreenDWord* pStatus, const std::vector<std::uint64_t>* pBookmarks = nullptr,
                 const std::function<std::string(const QRb& row)>& nameRow = {},
                 const std::function<bool(size_t position, const resbuf* row)>& rowCheck = nullptr);
KV_EXPORT bool qOleDbCreateTable(IUnknown*, const QRbl&, const QRbl&, qOleDbUserbrkFn);
