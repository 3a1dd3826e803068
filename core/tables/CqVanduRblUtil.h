// Table operations on row lists: the row comparison and its compare settings, Sort, Collate
// (Group), Filter and Select; grid verification, data columns and ordinals; Join, Paste, Clear
// and column mapping. A row list is a QRbl whose elements hold one value per column; a column
// list holds one property list per column (codes 1 Name, 6 Label, 70 Type, 90 Ordinal, 91 Flags,
// 92 Parent, 96 Index). A selection lists cells as points, x the column and y the row (both
// 0-based), ordered by row and within a row by column. The grid documents, the OLE DB agent and
// the engine's write-back call these. The compare settings are process-wide: UI thread only,
// and no comparing operation may run inside another.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/dbprov/dbtypes.h"
#include "platform/export.h"

#include <QPoint>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using CqVanduSelection = std::vector<QPoint>;
// From a row chain of one list to the row chain made from it in another.
using CqVanduRowMap = std::unordered_map<const resbuf*, resbuf*>;

class KV_EXPORT CqVanduRblUtil {
public:
    // ---- Compare settings and row comparison ----------------------------------------------

    static bool bcompareCaseSensitive;    // true: text keys compare case-sensitively
    static bool bcompareReverse;          // descending order
    static bool bcompareBlankLast;        // ascending: an empty key after every other key
    static DBTYPE ncompareColType;        // a numeric type makes keys compare as numbers
    static std::vector<int> aicompareCol; // the key columns, in key order
    // Position of every row before a sort, for the tie-break; set only while an operation runs.
    static std::unordered_map<const resbuf*, int>* pmapcompareRbToRow;

    static void compareClear();

    // True for the column types whose cells compare and sort as numbers (the integers, reals,
    // currency, booleans and the decimal types); the engine's type table answers with it too.
    static bool IsNumericType(DBTYPE type);

    // Compares rows a and b by their key cells under the settings: below, at or above 0. Key
    // cells are compared one by one (so ("a|b","c") and ("a","b|c") differ); numeric keys read
    // the leading number of the first key cell and tie within 1e-6. That tolerance is not
    // transitive, so numeric orders are made by Sort, never by handing rbcmp to a sort. Equal
    // keys fall back to the positions in pmapcompareRbToRow when tieBreak is set.
    static int rbcmp(const resbuf* a, const resbuf* b, bool tieBreak);

    // Stable sort by one column. Keys are computed once per row; numbers within 1e-6 of their
    // neighbours tie and keep their order, ascending and descending alike.
    static void Sort(QRbl& rows, int column, DBTYPE type, bool reverse, bool caseSensitive,
                     bool blanksLast);
    // Takes out every row whose key equals that of the row before it (deleted, or blanked when
    // del is false); the taken rows go to out (last one first) or are freed.
    static void Collate(QRbl& rows, int column, bool caseSensitive, QRbl* out, bool clear,
                        bool del);
    // Takes out every row whose cell does not match text (equal, or containing it when partial).
    static void Filter(QRbl& rows, int column, const std::string& text, bool caseSensitive,
                       bool partial, QRbl* out, bool clear, bool del);
    // Copies the selected cells of source into out: one row per selected row, as wide as the
    // source's first row, cells at their own columns; outSelection addresses them there, and
    // rowMap tells for each new row the source row it came from.
    static void Select(QRbl& out, CqVanduSelection* outSelection, CqVanduRowMap* rowMap,
                       const QRbl& source, const CqVanduSelection& selection, bool wholeRows);

    // ---- Verification, data columns and ordinals ------------------------------------------

    // Every row has one value per column (a row that does not is named in an error) and, as
    // asked, no label and no data name occurs twice.
    static bool VerifyGrid(const QRbl& rows, const QRbl& columns, bool checkLabels,
                           bool checkDataNames);
    // The ordinal (-1 when none), data name and type of a column definition; true for a data
    // column (a type and an ordinal other than -2; flag 0x200000 turns -2 into -1).
    static bool ColumnDataInfo(long* ordinal, std::string* name, DBTYPE* type, const QRb& column,
                               std::uint32_t flags);
    static bool ColumnDataInfoName(int* position, long* ordinal, DBTYPE* type, const QRbl& columns,
                                   const char* name, std::uint32_t flags);
    static bool ColumnDataInfoOrd(int* position, std::string* name, DBTYPE* type,
                                  const QRbl& columns, long ordinal);
    // Column positions in data order (ordinals 1, 2, ..., then the data columns without one);
    // false with a message when the ordinals are not consistent.
    static bool ColumnDataOrdinals(std::vector<unsigned>* order, const QRbl& columns);
    // Hands the list's elements to the host for freeing at idle time; the list is left empty.
    static void IdleDelete(QRbl& list);

    // ---- Joining, pasting and column mapping ----------------------------------------------

    // One entry per destination column: the position of the source column with the same label
    // (ignoring case), or -1. Returns the number of paired columns.
    static int ColumnMap(std::vector<int>& map, const QRbl& columns, const QRbl& sourceColumns,
                         bool newColumnsOnly);
    static void JoinColumns(QRbl* rows, QRbl& columns, const QRbl& sourceColumns);
    static bool Join(QRbl& rows, const QRbl& columns, const std::vector<int>& keys,
                     const QRbl& sourceRows, const QRbl& sourceColumns,
                     const std::vector<int>& sourceKeys, bool caseSensitive, bool ignoreBlanks,
                     bool unionRows, bool inner, bool outer);
    // Copies the source rows onto the selected cells, one source row per selected row, empty
    // source cells never overwriting. Selected rows left over when the source ends are cleared;
    // source rows left over when the selection ends are appended.
    static void Paste(QRbl& rows, const CqVanduSelection& selection, const QRbl& source,
                      bool wholeRows);
    static void Clear(QRbl& rows, const CqVanduSelection& selection, bool wholeRows, bool dataOnly);
    static void ClearColumn(QRbl& rows, int column, int count);
    static void SelectExtendColumns(CqVanduSelection& selection, int rowCount);
    static void ClearUnusedColumns(QRbl& rows, const CqVanduSelection& selection);
};

// The same operation as CqVanduRblUtil::ColumnDataInfo, under the engine's name.
KV_EXPORT bool qOleDbColumnInfo(long* ordinal, std::string* name, DBTYPE* type, const QRb& column,
                                std::uint32_t flags);

// Renumbers: in every element whose value of code is at least from, that value grows by delta.
KV_EXPORT void propChangeIndex(long from, long delta, QRbl& list, short code, bool unused = false);

KV_EXPORT int qaiFind(const std::vector<int>& array, int value);
KV_EXPORT bool qaibFind(const std::vector<int>& array, int value);
