// CqOleDbRowset: the rowset binder. It lays out one row buffer for all columns of a rowset from
// the column information and the type table, creates the row accessor, walks the rowset and
// turns rows into value rows, and writes value rows back (update, delete, insert with the
// read-back of generated values). Internal to the library: the readers and the write-back make
// one per operation on the stack. UI thread only.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "oledb/CqScreenDWord.h"
#include "oledb/qOleDbRead.h"
#include "platform/dbprov/dbinterfaces.h"

#include <functional>
#include <string>
#include <vector>

class CqOleDbChangedRows;
class CqOleDbColumnInfo;
struct QOLEDBINFO;

class CqOleDbRowset {
public:
    enum MoveOp : int {
        moveRefresh = 0, // read the current row again
        moveRelease,     // give the current row back
        moveRestart,
        moveFirst,
        moveNext,
        moveCountToEnd,
        moveGoTo, // row n, counted from 1
    };

    // In rows to write, an empty cell (RTVOID) leaves its column as it is; a cell of this code
    // writes NULL (a value the user cleared).
    static constexpr short kWriteNull = RTNIL;
    // Said when the rows cannot be written back at all (the source offers them for reading only).
    static constexpr const char* kRowsNotWritable =
        "These rows cannot be written back: the source offers them for reading only.  A query "
        "can be written back only when all its columns come from one table and it shows that "
        "table's key; a join, or a query without the key, can only be read.";

    explicit CqOleDbRowset(const CqOleDbColumnInfo& columns);
    virtual ~CqOleDbRowset();
    CqOleDbRowset(const CqOleDbRowset&) = delete;
    CqOleDbRowset& operator=(const CqOleDbRowset&) = delete;

    bool CreateAccessor(IUnknown* rowset);
    bool ReadRows(QRbl* rows, IUnknown* rowset, HCHAPTER chapter, qOleDbUserbrkFn userbrk,
                  bool bAtStart);
    // The same, handing each row to `take` (which may keep it) in place of a list.
    // With `bookmarks`, the bookmark of each row read goes there in the order of the rows, so
    // that the rows can be reached again whatever others delete or add meanwhile; it is left
    // empty when the source has no bookmarks.
    bool ReadRowsEach(IUnknown* rowset, HCHAPTER chapter, qOleDbUserbrkFn userbrk, bool bAtStart,
                      const std::function<void(QRb&)>& take,
                      std::vector<std::uint64_t>* bookmarks = nullptr);
    bool UpdateRows(const QRbl& rows, IUnknown* rowset, HCHAPTER chapter, qOleDbUserbrkFn userbrk,
                    CqScreenDWord* status, int* updated);
    // The same for the rows to write only, each as its changed cells (the other columns are
    // left as they are): row k goes to rowset position rows()[k].position (ascending, from 0)
    // of a walk over listCount rows; statuses are kept by k. With `bookmarks` (one per position,
    // from ReadRowsEach) each row is reached by its bookmark; a row deleted since it was read
    // fails the write with a message. A row reached by bookmark is the row that was read, so its
    // cells are written as they are, not compared with the table's again: the caller gives only
    // the cells that differ from the row read.
    bool UpdateChangedRows(const CqOleDbChangedRows& rows, size_t listCount, IUnknown* rowset,
                           HCHAPTER chapter, qOleDbUserbrkFn userbrk, CqScreenDWord* status,
                           int* updated, const std::vector<std::uint64_t>* bookmarks = nullptr);
    // How a refusal names the row it could not delete, from the row as the table holds it (its
    // key); empty names it by its place alone.
    using RowNamer = std::function<std::string(const QRb& row)>;
    // Deletes the rows marked, by position or, with `bookmarks` (one per mark), by bookmark; a
    // marked row someone else deleted already is passed over.
    bool DeleteRows(const std::vector<bool>& marks, IUnknown* rowset, HCHAPTER chapter,
                    qOleDbUserbrkFn userbrk, CqScreenDWord* status,
                    const std::vector<std::uint64_t>* bookmarks = nullptr,
                    const RowNamer& nameRow = {});
    bool InsertRows(const QRbl& rows, IUnknown* rowset, HCHAPTER chapter, qOleDbUserbrkFn userbrk,
                    CqScreenDWord* status, QRbl* newRows);
    // Asked of each row that UpdateChangedRows or DeleteRows reaches, before it is written, with
    // its position in the walk and its cells as the source holds them now: false stops the write
    // there (the row is no longer as the caller checked it; the caller says why).
    using RowCheck = std::function<bool(size_t position, const resbuf* row)>;
    void SetRowCheck(RowCheck check) { m_rowCheck = std::move(check); }

    bool Move(int op, int n, HCHAPTER chapter);
    bool GetField(QRb* out, int col, bool append);
    bool SetField(const QRb& value, int col, bool nth);
    bool GetRow(QRb* out, int* failedColumn);
    // The number of columns that will be written; 0 for a row of the wrong length or a failing
    // read, -1 when a value cannot be stored (its column in *failedColumn).
    int SetRowData(const QRb& row, int* failedColumn);
    int SetRowData(const resbuf* row, int* failedColumn);
    // The same for `count` cells, each of the column beside it (ascending); the other columns
    // are left as they are.
    int SetRowCells(const resbuf* const* cells, const int* columns, size_t count,
                    int* failedColumn);
    bool UpdateCurrentRow(HRESULT* out);
    bool DeleteCurrentRow(HCHAPTER chapter, HRESULT* out);
    bool InsertRow(HCHAPTER chapter, HRESULT* out, HROW* newRow);
    bool GrowColumn(int col, DBLENGTH newSize);
    void ReleaseAccessor();
    void FreeRowValues();

    int columnCount() const { return static_cast<int>(m_count); }
    DBSTATUS status(int col) const;
    const std::string& lastWarning() const { return m_warningText; }
    HRESULT lastWarningHr() const { return m_warningHr; }

private:
    DBSTATUS& statusRef(int col);
    DBLENGTH& lengthRef(int col);
    std::uint8_t* valuePtr(int col) { return m_buffer.data() + m_bindings[col].obValue; }
    const QOLEDBINFO* boundInfo(int col) const;
    resbuf* makeCell(int col, bool* ok);
    resbuf* wideTextCell(short code, const char16_t* chars, std::size_t len);
    bool setCell(const resbuf* cell, int col);
    static resbuf* numberCell(short code, long long i, double d, bool real);
    bool createAccessorOnly();
    // Values in their own class, for sources whose columns take a value of any class.
    bool readOwnClass(int col, resbuf** out);
    bool planCell(const resbuf* cell, int col);
    bool fillValueBuffer();
    void takeValueStatuses();
    void clearValueVariants();
    bool refuseCell(const resbuf* cell, int col, DBSTATUS why);
    bool fetch(DBROWOFFSET skip, HCHAPTER chapter, bool first);
    bool readFetchedRow();
    bool createBookmarkAccessor();
    bool readBookmark(std::uint64_t* out);
    // Moves onto the row of a bookmark and, when asked, reads it; *gone when it was deleted
    // since it was read.
    bool moveToBookmark(std::uint64_t bookmark, bool* gone, bool read = true);
    bool deleteCurrentMarkedRow(size_t index, HCHAPTER chapter, const RowNamer& nameRow);
    static bool cancelledAt(size_t index, qOleDbUserbrkFn userbrk);
    bool deleteByBookmark(const std::vector<bool>& marks,
                          const std::vector<std::uint64_t>& bookmarks, HCHAPTER chapter,
                          qOleDbUserbrkFn userbrk, const RowNamer& nameRow);
    bool readCurrentRow();
    // The row check on the current row (true without one).
    bool currentRowAsChecked(size_t position);
    bool handleTruncation(bool* grown);
    bool releaseRow();
    bool rowsetChange(com::ComPtr<IRowsetChange>* out, const char* missingText);
    bool readBoolProperty(DBPROPID id, bool* value) const;
    void storeStatuses(CqScreenDWord* status, int row);
    struct RowToWrite {
        size_t position; // in the walk, from 0
        const resbuf* cells; // a chain of one cell per column, or the first of `some`
        int statusRow;       // where its statuses are kept
        const resbuf* const* some = nullptr; // or only the cells to write, of `columns`
        const int* columns = nullptr;
        size_t count = 0;
    };
    struct ChangedRowsView;
    // Rows is a vector of RowToWrite or a view giving them by index (size(), operator[]).
    template <class Rows>
    bool updateRowsAt(const Rows& rows, size_t listCount, IUnknown* rowset, HCHAPTER chapter,
                      qOleDbUserbrkFn userbrk, CqScreenDWord* status, int* updated,
                      const std::vector<std::uint64_t>* bookmarks = nullptr);
    bool updateCurrentRow(IRowsetChange* change, HRESULT* out);
    // The number of columns to write (see SetRowData) of one cell, 0 or 1; -1 when it cannot
    // be stored.
    int setOneCell(const resbuf* cell, int col, int* failedColumn);

    std::vector<DBBINDING> m_bindings;
    std::vector<DBOBJECT> m_objects; // one per column, used by IUNKNOWN bindings
    ULONG m_count = 0;
    DBLENGTH m_rowSize = 0;
    std::vector<std::uint8_t> m_buffer;
    std::vector<DBCOLUMNFLAGS> m_flags;
    std::vector<short> m_codes;           // the value code of each bound type
    bool m_ownsValues = false;            // some bound type holds memory the consumer frees
    std::u16string m_wide;                // scratch for wide text
    std::vector<DBSTATUS*> m_statusSlots; // scratch for the change calls
    bool m_writeAll = false;
    com::ComPtr<IUnknown> m_rowset;
    com::ComPtr<IRowset> m_irowset;
    com::ComPtr<IAccessor> m_accessor;
    HACCESSOR m_hAccessor = DB_NULL_HACCESSOR;
    com::ComPtr<IRowsetLocate> m_locate;               // when the source has bookmarks
    HACCESSOR m_hBookmarkAccessor = DB_NULL_HACCESSOR; // reads a row's bookmark
    long m_updatability = 0;
    HROW m_row = DB_NULL_HROW;
    long m_position = -1;
    long m_rowCount = -1;
    bool m_endReached = false;
    std::string m_warningText;
    HRESULT m_warningHr = S_OK;

    // Writing values in their own class (see planCell): per column a variant binding (numbers,
    // binary values) and a text binding (texts as their bytes), of which one is sent.
    struct PlannedValue {
        int kind = -1; // a ValueKind of the binder, -1 when the column is not written
        std::int64_t integer = 0;
        double real = 0;
        std::string bytes;
    };
    bool m_keepsClass = false;
    std::vector<PlannedValue> m_plan;
    std::vector<DBBINDING> m_valueBindings;
    std::vector<std::uint8_t> m_valueBuffer;
    std::vector<DBLENGTH> m_valueRoom;
    HACCESSOR m_hValueAccessor = DB_NULL_HACCESSOR;
    // Reading values of another class than their column's (see readOwnClass).
    std::vector<HACCESSOR> m_ownAccessors;
    std::vector<DBLENGTH> m_ownRoom;
    std::vector<std::uint8_t> m_ownBuffer;
    RowCheck m_rowCheck;
};
