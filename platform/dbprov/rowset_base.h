// The rowset framework every provider builds on: RowsetBase implements IRowset, IAccessor,
// IRowsetInfo, IColumnsInfo, IColumnsRowset, IRowsetChange and IRowsetLocate over a RowSource, the
// small part a provider writes (its columns, its rows in order, reading a row again by key, and the
// writes). The framework keeps the row keys of the first pass, so that RestartPosition serves the
// same rows in the same order (deleted rows drop out, inserted rows follow at the end) and never
// re-runs the query; sources without keys are kept in memory. UI thread only.
#pragma once

#include "platform/dbprov/data_value.h"
#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/property_store.h"
#include "platform/export.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dbprov {

struct ColumnDesc {
    std::string name;
    ULONG metaPropid = 0; // not 0: the column id is DBCIDGUID with this number (metadata rowsets)
    DBORDINAL ordinal = 0;
    DBTYPE type = DBTYPE_WSTR;
    DBCOLUMNFLAGS flags = 0;
    DBLENGTH size = 0;
    BYTE precision = 255;
    BYTE scale = 255;
    // What the column-metadata rowset reports for the column.
    std::optional<std::string> defaultValue; // the default's text; none when the column has none
    bool autoIncrement = false;
    bool unique = false;
    bool keyColumn = false;
    std::string baseTable;
    std::string baseColumn;
};

using RowKey = std::vector<DbValue>;

// A row's key as messages name it, each cell after its column's name: "id 3", "a 1, b x".
KV_EXPORT std::string describeKey(const std::vector<std::string>& names, const RowKey& key);

struct SourceRow {
    std::vector<DbValue> cells; // one per column, in column order
    RowKey key;
};

struct CellWrite {
    std::size_t column; // index into the columns
    DbValue value;
};

// The result of one write. A failure has posted its error record; `column` names the column the
// database blamed, when it said which.
struct WriteOutcome {
    HRESULT hr = S_OK;
    std::optional<std::size_t> column;
    DBSTATUS status = DBSTATUS_S_OK; // the status of the failing cells
};

class KV_EXPORT RowSource {
public:
    virtual ~RowSource();
    virtual const std::vector<ColumnDesc>& columns() const = 0;
    // The first pass over the rows: S_OK with a row, DB_S_ENDOFROWSET, or a failure.
    virtual HRESULT next(SourceRow* row) = 0;
    // Called once the first pass has met the end.
    virtual void firstPassDone() {}
    // Whether rows carry keys that fetch reads again; without keys the rowset keeps the rows.
    virtual bool hasKeys() const { return false; }
    // The row of a key now: S_OK, S_FALSE when it is gone, or a failure.
    virtual HRESULT fetch(const RowKey& key, SourceRow* row);
    // Whether the row of a key is still there, for rows passed over without being read: S_OK,
    // S_FALSE when it is gone, or a failure. The default fetches the row.
    virtual HRESULT probe(const RowKey& key);

    // DBPROPVAL_UP_* bits this source can honour (0: read-only).
    virtual std::int32_t updatability() const { return 0; }
    // On success `row` holds the stored values.
    virtual WriteOutcome update(SourceRow& row, const std::vector<CellWrite>& cells);
    virtual WriteOutcome remove(const SourceRow& row);
    // On success `stored` is the row as the database holds it (generated keys and defaults).
    virtual WriteOutcome insert(const std::vector<CellWrite>& cells, SourceRow* stored);
    // The consumer's word that each row is the row of its key (DBPROP_KV_ROWSOFTHEIRKEYS): a
    // query source may then leave out its check of the rows it showed.
    virtual void rowsAreTheRowsOfTheirKeys() {}
    // The consumer asked to write through the rowset (IRowsetChange).
    virtual void changesEnabled() {}
    // The consumer's wish that the first pass read only the rows of these keys
    // (DBPROP_KV_FIRSTPASSKEYS): false where the source cannot, or its first pass has begun.
    virtual bool readFirstPassOfKeys(std::vector<std::int64_t> /*keys*/) { return false; }
    // A phase of writes is over (restart, release): commit what was written.
    virtual HRESULT endWrites() { return S_OK; }

    // Hierarchical rowsets. The rowset behind a chapter column (DBTYPE_HCHAPTER, by ordinal);
    // DB_E_NOTAREFERENCECOLUMN for other columns.
    virtual HRESULT referencedRowset(DBORDINAL ordinal, REFIID riid, IUnknown** out);
    // The rows of one chapter of this (child) rowset as positions of the first pass,
    // [*begin, *end); false when the source has no such chapter. Chapters are read-only walks.
    virtual bool chapterRows(HCHAPTER chapter, std::size_t* begin, std::size_t* end);
};

// The rows a writable query showed, by key. A query whose columns all name one base table can
// still show cells of other rows beside a key (a join of the table with itself, a union, a common
// table expression), so a source writes a query's row only while the base table's row of its key
// holds the cells the query showed for it.
class KV_EXPORT ShownRows {
public:
    void remember(const RowKey& key, const std::vector<DbValue>& cells);
    // False when the query showed other cells for the key than `cells`; true for keys it did not
    // show (rows appended or already written through this rowset).
    bool matches(const RowKey& key, const std::vector<DbValue>& cells) const;
    void forget(const RowKey& key);
    // The refusal of a write to a row that does not hold what the query showed, in `table` (the
    // base table's name as the source shows it).
    static std::string RefusalText(const std::string& table);
    // Before a write to the row of `key`: the source's row read again must hold what the query
    // showed, else the write is refused (DB_E_INTEGRITYVIOLATION, posted as the provider).
    WriteOutcome checkWrite(RowSource& source, const RowKey& key, const ProviderName& provider,
                            const std::string& table) const;

private:
    struct Shown {
        std::uint64_t digest = 0; // of the cells
        bool twice = false;       // the key came with different cells more than once
    };
    std::unordered_map<std::string, Shown> m_rows; // by the key's text
};

// An in-memory source: schema rowsets and column-metadata rowsets.
class KV_EXPORT MemoryRowSource final : public RowSource {
public:
    MemoryRowSource(std::vector<ColumnDesc> columns, std::vector<std::vector<DbValue>> rows);
    const std::vector<ColumnDesc>& columns() const override { return m_columns; }
    HRESULT next(SourceRow* row) override;
    bool hasKeys() const override { return true; }
    HRESULT fetch(const RowKey& key, SourceRow* row) override;

private:
    std::vector<ColumnDesc> m_columns;
    std::vector<std::vector<DbValue>> m_rows;
    std::size_t m_next = 0;
};

struct RowsetOptions {
    bool columnsRowset = true; // offer IColumnsRowset
};

class KV_EXPORT RowsetBase final
    : public com::ComObject<IRowset, IAccessor, IRowsetInfo, IColumnsInfo, IColumnsRowset,
                            IRowsetChange, IRowsetLocate> {
public:
    // `creator` is the session or command that made the rowset (may be null).
    RowsetBase(std::unique_ptr<RowSource> source, com::ComPtr<IUnknown> creator,
               RowsetOptions options = {});
    ~RowsetBase() override;

    // Applies the properties a consumer asked for, writing each property's status into the sets:
    // S_OK, DB_S_ERRORSOCCURRED (some optional ones not met) or DB_E_ERRORSOCCURRED (a required
    // one not met: the caller discards the rowset).
    HRESULT applyProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]);
    // Makes the rowset writable when its source can be (as DBPROP_IRowsetChange would).
    bool enableChange();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IRowset
    HRESULT AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                       DBROWSTATUS rgRowStatus[]) override;
    HRESULT GetData(HROW hRow, HACCESSOR hAccessor, void* pData) override;
    HRESULT GetNextRows(HCHAPTER hChapter, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows,
                        DBCOUNTITEM* pcRowsObtained, HROW** prghRows) override;
    HRESULT ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS rgRowOptions[],
                        DBREFCOUNT rgRefCounts[], DBROWSTATUS rgRowStatus[]) override;
    HRESULT RestartPosition(HCHAPTER hChapter) override;

    // IAccessor
    HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;
    HRESULT CreateAccessor(DBACCESSORFLAGS dwAccessorFlags, DBCOUNTITEM cBindings,
                           const DBBINDING rgBindings[], DBLENGTH cbRowSize, HACCESSOR* phAccessor,
                           DBBINDSTATUS rgStatus[]) override;
    HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags,
                        DBCOUNTITEM* pcBindings, DBBINDING** prgBindings) override;
    HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;

    // IRowsetInfo
    HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                          ULONG* pcPropertySets, DBPROPSET** prgPropertySets) override;
    HRESULT GetReferencedRowset(DBORDINAL iOrdinal, REFIID riid,
                                IUnknown** ppReferencedRowset) override;
    HRESULT GetSpecification(REFIID riid, IUnknown** ppSpecification) override;

    // IColumnsInfo
    HRESULT GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo,
                          OLECHAR** ppStringsBuffer) override;
    HRESULT MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[],
                         DBORDINAL rgColumns[]) override;

    // IColumnsRowset
    HRESULT GetAvailableColumns(DBORDINAL* pcOptColumns, DBID** prgOptColumns) override;
    HRESULT GetColumnsRowset(IUnknown* pUnkOuter, DBORDINAL cOptColumns, const DBID rgOptColumns[],
                             REFIID riid, ULONG cPropertySets, DBPROPSET rgPropertySets[],
                             IUnknown** ppColRowset) override;

    // IRowsetChange
    HRESULT DeleteRows(HCHAPTER hReserved, DBCOUNTITEM cRows, const HROW rghRows[],
                       DBROWSTATUS rgRowStatus[]) override;
    HRESULT SetData(HROW hRow, HACCESSOR hAccessor, void* pData) override;
    HRESULT InsertRow(HCHAPTER hReserved, HACCESSOR hAccessor, void* pData, HROW* phRow) override;

    // IRowsetLocate: rows by the bookmarks a binding of ordinal 0 reads, which are the rows'
    // places in the list of rows (stable for the rowset's life).
    HRESULT GetRowsByBookmark(HCHAPTER hReserved, DBCOUNTITEM cRows, const DBBKMARK rgcbBookmarks[],
                              const BYTE* rgpBookmarks[], HROW rghRows[],
                              DBROWSTATUS rgRowStatus[]) override;

private:
    struct Accessor {
        DBACCESSORFLAGS flags;
        std::vector<DBBINDING> bindings;
        DBREFCOUNT refs;
        std::vector<std::size_t> columns; // the column index of each binding
    };
    // The column index of a binding of the bookmark.
    static constexpr std::size_t kBookmarkColumn = static_cast<std::size_t>(-1);
    // The keys of the rows in rowset order, with the rows deleted through the rowset marked.
    // Single integer keys (rowids) are kept as plain integers; sources without keys keep the
    // rows themselves.
    class KeySet {
    public:
        std::size_t size() const { return m_deleted.size(); }
        void push(const RowKey& key, std::vector<DbValue> cells);
        RowKey key(std::size_t i) const;
        void keyInto(std::size_t i, RowKey* out) const; // reuses the vector of `out`
        void setKey(std::size_t i, const RowKey& key);
        bool deleted(std::size_t i) const { return m_deleted[i]; }
        void markDeleted(std::size_t i) { m_deleted[i] = true; }
        const std::vector<DbValue>& cells(std::size_t i) const { return m_cells[i]; }
        bool hasCells(std::size_t i) const { return i < m_cells.size() && !m_cells[i].empty(); }
        void setCells(std::size_t i, const std::vector<DbValue>& cells) { m_cells[i] = cells; }

    private:
        static bool isInteger(const RowKey& key) {
            return key.size() == 1 && key[0].kind == DbValue::Kind::Integer;
        }
        void generalise();
        bool m_integers = true;
        std::vector<std::int64_t> m_ints;
        std::vector<RowKey> m_keys;
        std::vector<bool> m_deleted;
        std::vector<std::vector<DbValue>> m_cells;
    };
    struct HeldRow {
        HROW handle;
        std::vector<DbValue> cells;
        std::size_t slot;
        DBREFCOUNT refs;
    };

    // The next row of the walk; without `cells` a row after the first pass is only checked to
    // be there (rows passed over by a skip).
    HRESULT fetchOne(SourceRow* row, std::size_t* slot, bool cells = true);
    HRESULT finishFirstPass();
    // GetNextRows and RestartPosition within one chapter (rowset_chapters.cpp); each chapter
    // keeps a position of its own.
    HRESULT nextRowsOfChapter(HCHAPTER chapter, DBROWOFFSET offset, DBROWCOUNT count,
                              DBCOUNTITEM* obtained, HROW** rows);
    HRESULT restartChapter(HCHAPTER chapter);
    HROW hold(SourceRow&& row, std::size_t slot);
    // The row of one bookmark, held in *out, with its row status; fails only when the source
    // fails.
    HRESULT rowOfBookmark(DBBKMARK length, const BYTE* bookmark, HROW* out, DBROWSTATUS* status);
    // The held row of a handle (handles are handed out in increasing order), or null.
    HeldRow* findRow(HROW h);
    // The accessor of a handle, or null; the last one asked for is remembered (reads of a
    // rowset ask for the same accessor row after row).
    const Accessor* findAccessor(HACCESSOR h);
    void dropRow(HROW h);
    std::optional<std::size_t> columnIndexOfOrdinal(DBORDINAL ordinal) const;
    std::int32_t updatability() const;
    // Reads the cells a SetData or InsertRow buffer asks to write; statuses of refused cells are
    // written back. False when any cell was refused.
    bool collectWrites(const Accessor& accessor, void* pData, bool inserting,
                       std::vector<CellWrite>* writes, std::vector<std::size_t>* bindingOf);
    void reportOutcome(const Accessor& accessor, void* pData, const std::vector<CellWrite>& writes,
                       const std::vector<std::size_t>& bindingOf, const WriteOutcome& outcome);

    std::unique_ptr<RowSource> m_source;
    com::ComPtr<IUnknown> m_creator;
    RowsetOptions m_options;
    PropertyStore m_properties;
    bool m_changeEnabled = false;

    KeySet m_slots;
    // DBPROP_KV_ROWSOFTHEIRKEYS: the first pass's rows are kept, and a row reached by bookmark is
    // the row as read (the consumer reads and writes in one go) rather than read again by key.
    bool m_rowsAsRead = false;
    std::size_t m_cursor = 0; // the next slot to serve once the first pass is over
    bool m_firstPass = true;
    std::vector<HeldRow> m_rows;               // sorted by handle
    std::vector<std::vector<DbValue>> m_spare; // cell vectors of released rows, for reuse
    RowKey m_key;                              // the key being fetched, kept for its memory
    SourceRow m_walk;                          // the row being fetched, kept for its memory
    // The scratch of SetData, kept for its memory (a write-back sets many rows in a row).
    RowKey m_writeKey;
    std::vector<CellWrite> m_writes;
    std::vector<std::size_t> m_writeBindings;
    HROW m_nextRow = 1;
    std::unordered_map<HACCESSOR, Accessor> m_accessors;
    HACCESSOR m_nextAccessor = 1;
    std::unordered_map<HCHAPTER, std::size_t> m_chapterCursors; // the next position of each
    HACCESSOR m_lastAccessorHandle = DB_NULL_HACCESSOR;
    const Accessor* m_lastAccessor = nullptr;
};

// The rowset properties (DBPROPSET_ROWSET) a rowset of this framework knows, with their defaults;
// commands keep their requested rowset properties in a store defined by this.
KV_EXPORT void defineRowsetProperties(PropertyStore& store, bool columnsRowset);

// Frees the DBCOLUMNINFO array and strings buffer GetColumnInfo hands out.
KV_EXPORT void freeColumnInfo(DBCOLUMNINFO* info, OLECHAR* strings);

} // namespace dbprov
