// The grid document's table operations, their helpers and the services their commands use: the
// dialogs that ask the options, the open grids a join can read and the making of a new grid for
// Copy. The program installs the real dialogs by default; tests put answers in their place.
// Grid module only; UI thread only.
#pragma once

#include "core/values/QRbl.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/table_op_options.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A state the history swaps with the document's: whole lists, or the order of the rows.
struct CqVanduGridDoc::TableUndo {
    bool bOrder = false;
    // bOrder: the row now at i stood at aPrevious[i]; bApplied tells which way the next swap goes.
    // The sort itself only notes its rows before and after (aBefore, aAfter: never read
    // through, only compared); the first undo makes aPrevious from them.
    std::vector<int> aPrevious;
    std::vector<const resbuf*> aBefore, aAfter;
    bool bApplied = true;
    QRbl rows;
    QRbl columns;
    QRb grid;
    // The undo step the operation became (CqVanduCmdPipe): its recorded statements carry it.
    std::uint64_t nRecordTag = 0;
};

// How the table commands ask and find what they need.
struct CqVanduTableDialogs {
    // Each shows its dialog over the model; true on OK (the model then holds the choices).
    std::function<bool(CqVanduSortDlgModel&)> sort;
    std::function<bool(CqVanduCollateDlgModel&)> group;
    std::function<bool(CqVanduCollateDlgModel&)> filter;
    std::function<bool(CqVanduJoinDlgModel&)> join;
    // The column picker: the grid's columns and the proposed name; true on OK with the chosen
    // labels (in the picker's order) and the name.
    std::function<bool(const QRbl& columns, std::string* name, std::vector<std::string>* labels)>
        copy;
    // The grid documents that are open, this one among them.
    std::function<std::vector<CqVanduGridDoc*>()> openGrids;
    // A new grid document with the properties and the name, or null.
    std::function<CqVanduGridDoc*(const QRb& properties, const std::string& name)> newGrid;

    static CqVanduTableDialogs& Instance();
    // The program's own dialogs and documents.
    void Reset();
};

// The steps the operations share (grid_table_ops.cpp).
struct CqVanduGridDocTableOps {
    struct Step;
    // The shown texts of the key column's formula cells by row, while formulas are active.
    static std::map<int, std::string> KeyFormulaTexts(CqVanduGridDoc& doc, int key);
    static void Finish(CqVanduGridDoc& doc, Step& step, bool structure, bool quietRefresh);
    // Records the added columns and the changed rows as statements that set them.
    static void RecordChangedRows(CqVanduGridDoc& doc, const QRbl& rowsBefore,
                                  const QRbl& columnsBefore);
    static std::shared_ptr<CqVanduGridDoc::TableUndo>
    Thin(CqVanduGridDoc& doc, int key, const std::vector<QPoint>& selection, bool entireRow,
         bool entireColumn, bool cutToClipboard, bool deleteRow,
         const std::function<void(QRbl&, QRbl*)>& take);
    static int ShownColumn(CqVanduGridDoc& doc, int key);
};
