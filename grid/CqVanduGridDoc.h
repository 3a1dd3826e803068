// CqVanduGridDoc: the document of a grid. It owns the grid's lists (rows, columns, grid
// properties, link), maps the grid control's visible columns to column-list positions, reads
// and writes every cell through one cursor with per-column caches, turns values into display
// cells and typed text back into values, and carries out every undoable change as one of ten
// edit messages with its inverse, each recorded as a VBScript line. The grid view, the data
// source adapter, the commands and the automation members call it; it knows the grid control
// only through the pointer the view gives it (none in headless use). UI thread only.
#pragma once

#include "app/CqVanduDocManager.h"
#include "core/services/CqVanduCmdPipe.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "grid/CqVanduDoc.h"
#include "grid/grid_file.h"
#include "grid/grid_formula_cache.h"
#include "platform/gridkit/CUGCell.h"

#include <QFont>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <clocale>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CUGDataSource;
class CqVanduAgent;
class CqVanduColumnListTarget;
struct CqVanduPropDesc;
class QWidget;
class CqVanduCug;
class CView;
class CqVanduScriptEditorDoc;

// The per-column caches and the cell cursor. The cursor keeps pointers into the row list; every
// change of the lists goes through the document, which drops the cursor before it changes them.
struct CqVanduCellCache {
    bool bColumnsValid = false;
    bool bCellValid = false;
    bool bBusy = false;
    int nColumns = 0;
    int nRows = 0;
    int nVisibleColumns = 0;
    std::vector<unsigned char> abHidden;
    std::vector<std::string> asLabel;
    std::vector<short> awValueCode;
    std::vector<int> anOleDbType;
    std::vector<int> anFormulaType;
    std::vector<std::string> asFormula;
    std::vector<int> anListPos; // list position of each visible column
    int nRow = -2;
    int nColumn = -2;
    int nDataColumn = -1;
    resbuf* pRowValues = nullptr;
    resbuf* pValue = nullptr;
    std::unique_ptr<CUGCell> pCell = std::make_unique<CUGCell>();
};

class CqVanduGridDoc : public CqVanduDoc, public CqVanduCmdTarget, public CqVanduAgentDocument {
    KV_DECLARE_DYNCREATE(CqVanduGridDoc)

public:
    CqVanduGridDoc();
    ~CqVanduGridDoc() override;

    // ---- Access ---------------------------------------------------------------------------
    CView* GetGridView();
    CqVanduCug* GetGridCtrl() const { return m_pGridCtrl; }
    // The view hands over its control once it has made it (null when it goes).
    void SetGridCtrl(CqVanduCug* ctrl) { m_pGridCtrl = ctrl; }

    int GetRowCount();
    int GetColCount(bool all);
    int ListPosFromGridCol(int n);
    int GridColFromListPos(int n);
    int ListPosFromLabel(const std::string& label) const;
    int GridColFromLabel(const std::string& label);

    // A copy of the cell's value, or its display text with text; empty when there is no cell.
    QRb GetCellValue(int column, int row, bool text);
    QRb GetRow(int row) const;
    bool SetRow(int row, const QRb& values);
    // Positions the cursor and gives the formatted cell, or null; *code gets the value's type
    // code, 5000 when there is no cell.
    CUGCell* GetCell(int column, int row, short* code = nullptr);
    bool GetCurrentCell(int* column, long* row, int* formulaType = nullptr);

    int GetFormulaState() const { return m_nFormulaState; }
    void SetFormulaState(int state);
    void DisableFormulas() { SetFormulaState(1); }

    int GetSelectedCells(std::vector<QPoint>* points, QRect* bounds, bool listPos);
    int GetSelectedRows(std::vector<int>* rows);
    int GetSelectedColumns(std::vector<int>* columns, bool listPos);

    // ---- Changes and refresh --------------------------------------------------------------
    void RefreshGrid(bool redraw, bool structure, bool resetUndo, bool modified);
    bool ApplyColumnChanges(const QRbl& columns);
    void ApplyGridProperties();
    bool SetSelectedCells(const QRb& value, bool undoable, bool redraw);
    void StoreColumnWidths();
    void ApplyColumnsToGrid();
    // False (with a message) when the dimensions exceed what the grid can hold.
    bool NormaliseDimensions(bool force);
    void InvalidateGrid(bool all);
    // The view calls this once it made the control: the document's adapter becomes the
    // control's data source; a grid new by type name gets its columns sized to their contents.
    void AttachDataSource(std::unique_ptr<CUGDataSource> adapter);
    void DeleteContents() override;
    // Declaring the grid unmodified (saved, loaded) makes the history's position the save point.
    void SetModifiedFlag(bool modified = true) override;
    void OnCloseDocument() override;

    // ---- The grid file (grid_doc_file.cpp) ------------------------------------------------
    // Writes or reads the document's lists; a load binds the agent the file names. A failed
    // check throws CArchiveException, so the framework keeps the old file or the old document.
    void Serialize(CArchive& ar) override;
    // Saves through Serialize into a temporary file renamed into place; a failure keeps the
    // old file and is reported in the Results page, never in the framework's box.
    bool OnSaveDocument(const std::string& path) override;
    // Reads the file (nothing recorded meanwhile), sizes the grid and queues its peer script
    // when that may start (a trusted folder only). Failures are reported in the Results page.
    bool OnOpenDocument(const std::string& path) override;
    // Column indexes, row lengths and the row count agree (messages for what fails).
    bool Audit() const;
    // How a load finds the agent a file names (default: the application's agents by class
    // name or name). Tests put fakes here; null restores the default.
    using AgentLookup = CqVanduAgent* (*)(const std::string& name);
    static void SetAgentLookup(AgentLookup lookup);

    // ---- Editing commands (grid_commands.cpp) ---------------------------------------------
    bool IsGridEditing() const;
    // Ends a cell edit in progress as Enter would: false when the cell refused the text.
    bool CommitCellEdit();
    bool CommitOpenEdit() override { return CommitCellEdit(); }
    bool HasCurrentCell();
    // Goes to the cell, or with nearestSelected to the last selected cell not after it (the
    // first selected cell when none is); keepSelection leaves the selection as it is.
    void GotoCell(int col, long row, bool nearestSelected, bool keepSelection);
    void ClearCurrentCell();
    // The go-to dialog's move: a column below 0 clears the current cell; Shift extends the
    // selection, Ctrl adds to it.
    void GotoFromDialog(int col, long row, Qt::KeyboardModifiers modifiers);
    bool EditMemoOfCurrentCell();
    bool OnGotoDialog();
    bool OnGridProperties();
    // The grid properties dialog's result: the size through the resize message, the rest as
    // one change of the grid properties; false when nothing changed.
    bool ApplyGridPropertiesFromDialog(const QRb& properties);
    // ---- Table operations (grid_table_ops.cpp) -------------------------------------------
    // Sort, Group, Filter and Join on the rows: the key column is a list position, the
    // selection lists (list position, row) points. Each is one undoable step (the history is
    // kept) and does nothing without a grid control; false when nothing was done.
    bool SortRows(int key, const std::vector<QPoint>& selection, bool entireRow, bool entireColumn,
                  bool reverse, bool caseSensitive, bool blanksLast);
    bool CollateRows(int key, const std::vector<QPoint>& selection, bool entireRow,
                     bool entireColumn, bool caseSensitive, bool cutToClipboard, bool clearKey,
                     bool deleteRow);
    bool FilterRows(int key, const std::string& text, const std::vector<QPoint>& selection,
                    bool entireRow, bool entireColumn, bool caseSensitive, bool partialMatch,
                    bool cutToClipboard, bool clear, bool deleteRow);
    bool JoinGrids(int key, const std::vector<QPoint>& selection, CqVanduGridDoc* source,
                   int sourceKey, bool entireRow, bool entireColumn, bool caseSensitive,
                   bool ignoreBlanks, bool append, bool update, bool outer, bool addColumns);
    // The named columns (all when none) into a new grid document; false when a label is not
    // found exactly or no document was made.
    bool CopyGrid(const std::string& target, const std::vector<std::string>& labels);
    // The Data menu's commands (their dialogs ask through CqVanduTableDialogs).
    void OnDataSort();
    void OnDataGroup();
    void OnDataFilter();
    void OnDataJoin();
    void OnDataCopy();
    void MapTableCommands();
    // Runs work as one undoable step of this grid: the cell edits it makes are kept together
    // and undone at once; false (and no step) when work changed nothing.
    bool RunAsOneStep(const std::function<bool()>& work);

    // ---- Find, replace and select (grid_find.cpp) ----------------------------------------
    // Searches the cells from (column, row) (row -1: the whole grid) with the find flags; the
    // display column and data row of the match.
    bool FindText(const std::string& text, int* column, long* row, long flags);
    void PrimeFindText();
    void MapFindCommands();

    // ---- The data link (grid_data_link.cpp) -------------------------------------------------
    // Binds a new grid to the agent of the pending request, which fills its link; false when
    // the agent refuses, so that the document is not kept.
    bool AttachAgent() override;
    // A new grid: with an agent its data is read from the source.
    bool OnNewDocument() override;
    // Reloads through the agent and merges the rows by the flags (0, 0x100 update by key,
    // 0x10010 rows, 0x20000 all); *pChanged tells whether the rows differ from before.
    bool ReadData(unsigned flags, bool* pChanged);
    // The reload commands: ReadData, and on success the recorded line.
    bool OnReload(unsigned flags);
    // A reload chosen by the user: while the grid holds changes not written to its source, asks
    // first whether to write them (Yes writes, and reloads only if the write succeeded; No
    // reloads and drops them; Cancel does nothing), as closing asks about saving.
    bool ReloadAsked(unsigned flags);
    // A close chosen by the user asks the same before the question about the grid's file: Yes
    // writes (and the grid stays open when the write fails), No goes on to the file's question,
    // Cancel keeps the grid open. False when the grid stays open.
    bool CloseWriteAsked();
    // Whether the cells or rows changed since the grid was last read from or written to its
    // source.
    bool HasUnwrittenChanges() const { return m_bUnwritten; }
    // A grid of a data source without a file of its own holds no work to lose once its rows are
    // written back: its edits are the table's then. Any other grid: its unsaved changes.
    bool HasUnsavedWork() const override;
    // Writes the rows back through the agent; false with a message when it failed.
    bool WriteData();
    // The Data Link command: the agent's dialog over the link and columns; true on a change.
    bool OnDataLink();

    // ---- Cells (values and display) -------------------------------------------------------
    bool LoadCell();
    bool StoreCell();
    bool ShowValue(CUGCell* cell, const resbuf* value, int oleDbType);
    bool ParseCellText(QRb* out, const CUGCell* cell, short code, const CUGCell* refCell);
    int GetFormulaType(std::string* name, bool noReserved);

    // The locale record used for currency text; the user's locale unless set (null resets).
    static void SetCellLocale(const lconv* record);

    // ---- Edit messages --------------------------------------------------------------------
    bool OnEditMessage(int id, int op, const QRb& args, bool restore) override;
    bool SendSetCell(const QRb& value, int column, int row);
    // Why the grid takes no edits of its cells and rows (its source cannot be written, as an
    // Access file), in the words of its agent; empty when it takes them.
    std::string ReadOnlyReason() const;
    // Why a cell of the column (column-list position) takes no value: the table computes the
    // column (a generated or always-identity column, which the source does not let us write while
    // it lets us write others); empty when it takes values.
    std::string ComputedColumnRefusal(int listPos) const;
    bool SetCellValue(const QRb& value, int column, int row, bool undoable, bool redraw);
    CqVanduCmdPipe* GetCmdPipe() const { return m_pCmdPipe.get(); }
    // Undo and redo through the pipe; the modified flag follows the save point.
    bool Undo();
    bool Redo();
    // A write to the table succeeded: the steps recorded so far are in the table.
    void NoteWritten();

    // ---- Automation members (grid_automation.cpp) ------------------------------------------
    const com::DispatchTableBase* OwnDispatchTable() const override;
    void* OwnDispatchSelf() override { return this; }
    static const com::DispatchTable<CqVanduGridDoc>& GridDispatchTable();
    // The 1-based grid column an automation column argument names: a number as it is, a
    // label's column, -1 for a label that matches none, 0 when missing or empty.
    int AutomationColumn(const VARIANT& v);

    // ---- Formulas (grid_formula*.cpp) ----------------------------------------------------
    // The peer Basic script (same folder and base name, ".qvb"), bound on first use; with
    // bOpen it is opened hidden, or made new, when it is not open yet.
    CqVanduScriptEditorDoc* GetFormulaDocument(bool bOpen);
    // Formulas are on and the peer script runs (connected or paused).
    bool IsFormulaActive();
    // The Refresh command: formulas on again and the peer script run (re-parsed and Main
    // called with bRestart); true without a peer.
    bool Recalculate(bool bRestart);
    // The text a formula shows: the function's result (column and row 0-based, both -1 for an
    // expression), "#" when it failed, "..." for an expression while expressions are off.
    std::string EvaluateFormula(const std::string& text, int column, int row);
    // Edits, or creates with the default body, one function of the peer script and runs the
    // script again; columnDefault (may be null) is the dialog's "Set as Column Default.".
    bool EditFormulaFunction(const std::string& name, const std::string& defaultValue,
                             bool bShowDialog, bool* columnDefault);
    // Creates every column formula function the peer script does not have yet.
    void CreateColumnFormulaFunctions();
    // Records the lines that give a replay's grid the peer script as it stands (made hidden
    // under the peer's name when the replay has none, then its text set), when the text
    // differs from what the record already gives it.
    void RecordFormulaScript();
    // The peer script was saved under another name (formulas are off without it), or closed
    // (closing: running formulas go on from its file, opened again hidden after the close).
    void OnFormulaDocumentClosed(bool closing = false);
    // Saves the peer script beside the grid as well (asking before it replaces another file).
    bool DoSave(const std::string& path, bool replace = true) override;
    // The text in an open cell editor is a change too: it is committed before the document is
    // asked about (Save All, Close, Exit); a text the cell refuses keeps the document open. Changes
    // the grid's formula dialogs made in its hidden script are asked about with the grid.
    bool SaveModified() override;
    // The display of a formula cell at the cursor; false for a cell without a formula.
    bool ShowFormulaCell(CUGCell* cell);
    // Computes the formulas of the cells the grid control shows, before it paints them.
    void PrepareVisibleFormulas();
    void PrepareFormulaCells(int leftCol, int rightCol, int topRow, int bottomRow);
    // Drops the computed results (a cell, the columns, the script or the state changed).
    void ForgetFormulaResults() { m_formulaResults.Clear(); }
    // Opens the peer script from its file again at the next turn of the event loop and runs it.
    void TakeUpFormulaDocumentLater();
    // Opens the peer script hidden, without running it, at the next turn of the event loop.
    void BindFormulaDocumentLater();
    // Before a write or reload: formula cells get their results, their values go to saved;
    // RestoreRowValues puts them back. False (saved empty) when no formula cell was found.
    // results, when given, gets the cell puts that give a replay the results of the cells its
    // peer script does not compute (expressions, which compute only where they are enabled).
    bool PrepareRowsForWrite(QRbl* saved, std::vector<std::string>* results = nullptr);
    // The value of a formula function for a write: a number stays a number, anything else is
    // the text the cell shows.
    QRb FormulaWriteValue(const std::string& name, int column, int row, const std::string& shown);
    // A data column the table has not got yet, holding values of one kind only (typed or
    // computed: whole numbers, numbers, booleans, dates, dates with a time), is given that
    // kind's type, so that the write adds it with that type; texts of the kind become values.
    void TypeNewColumnsByValues();
    bool IsNewTextDataColumn(int listPos) const;
    // The kind of the values of a column: none, integer, real, mixed, boolean, date or a date
    // with a time (0 to 6).
    int ColumnNumberKind(int listPos) const;
    void RestoreRowValues(QRbl* saved);
    void MapFormulaCommands();
    // The Formula commands (grid_formula_commands.cpp).
    void OnFormulaGlobal();
    void OnFormulaColumn();
    void OnFormulaCell();
    void OnFormulaExpression();
    void OnFormulaType();
    void OnFormulaEnable();
    void OnFormulaActivate();
    void OnEditPeerScript();
    void EditCurrentFormula();
    // The result of one formula cell, reported and marked as the error cell when it failed.
    std::string ComputeFormula(const std::string& name, int kind, int column, int row);
    // Stops the peer script (after the formula call that is running in it, if any).
    void StopFormulaScript();
    CqVanduFormulaCache m_formulaResults;

    // ---- The lists and state -------------------------------------------------------------
    CqVanduAgent* m_pAgent = nullptr;
    QRbl m_rblRows;
    int m_nRowCursor = -1;
    QRbl m_rblColumns;
    QRb m_rbGrid;
    QRbl m_rblLink;
    bool m_bGridReady = true;
    // Set while the document closes: its lists are freed there and then, not at idle time.
    bool m_bClosing = false;
    CqVanduCellCache m_cache;
    QFont m_font;
    QPen m_pen;
    QRb m_rbAppliedGrid;
    CDocument* m_pFormulaDoc = nullptr;
    std::string m_strRecordedFormulaScript; // the peer script text the record last gave
    // Whether the statements of a step were recorded before the last write: the pipe's last
    // tag at that write, the number of writes, and for steps whose statements a redo recorded
    // again, the number of writes then.
    bool StepWrittenSinceRecorded(std::uint64_t tag) const;
    std::uint64_t m_nWrittenTag = 0;
    int m_nWrites = 0;
    std::map<std::uint64_t, int> m_linesPlacedAtWrite;
    // While a written step is undone: the statements its inverse edits record.
    std::vector<std::string>* m_pUndoLines = nullptr;
    QPoint m_ptErrorCell{-2, -2};
    int m_nFormulaState = 0;
    bool m_bNewAccepted = true;
    std::string m_strAgentTitle; // the title the agent gave a new grid (its table's name)

protected:
    void OnSavePoint() override;

    friend struct CqVanduGridDocTableOps;

private:
    // The shape of the rows a file load has just audited, for the open that sizes the grid next:
    // a large list is walked once (count -1: none).
    GridRowShape m_loadedShape{-1, 0, 0};

    void BindAgentOfFile();
    CqVanduScriptEditorDoc* OpenFormulaDocument(const std::string& peerPath, bool byTitle);
    // Tells the user that the formulas are off because the file at the peer's path could not be
    // read as a script, and why.
    void ReportUnusablePeerFile(const std::string& peerPath, std::string reason);
    std::string FormulaResult(const std::string& name, int kind, int column, int row);
    void RequestFormulaPreparation(int column, int row);
    void QueuePeerScriptOf(const std::string& path);
    void RecordOpen(const std::string& path) const;
    void MapGridCommands();
    void MapDataLinkCommands();
    static void StartEditAt(CqVanduCug& grid, bool atEnd);
    void MoveCurrent(CqVanduCug& grid, int dx, int dy);
    void OnDeleteRows(CqVanduCug& grid);
    void OnInvertColumn(CqVanduCug& grid);
    void OnPaste(CqVanduCug& grid);
    void OnGridSized(CqVanduCug& grid);
    void RecordLongText(int col, long row, const std::string& text) const;

    // The data link.
    void RecordNewGrid(const QRb& requested, bool gridWasEmpty, const CqVanduPropDesc* linkDesc,
                       const CqVanduPropDesc* tableDesc);
    bool MergeReloaded(QRbl* rows, QRbl* columns, unsigned flags);

    // Sizes the grid as NormaliseDimensions(force) does; *shape gets the shape of the rows the
    // grid then holds, for an audit of the same rows. With shapeTaken *shape already holds the
    // shape of the rows as they are, and they are not walked for it again.
    bool NormaliseDimensions(bool force, GridRowShape* shape, bool shapeTaken = false);

    // Cache and cursor. knownRows, when not negative, is the row count just counted.
    void RebuildCache(bool force, int knownRows = -1);
    void InvalidateCell();
    bool PositionCursor(int column, int row);
    rblist* RowNode(int row);
    int ValueCodeOfColumn(int listPos);

    // Column lists.
    bool ColumnListFits(const QRbl& columns, bool report) const;
    bool ApplyColumnList(const QRbl& columns);
    // Before the grid's columns become `columns`: the record of the read sets aside the data
    // columns that go (the table still holds them), from the rows as they are now. `carried`:
    // the list names each column's old place (its index); a column it does not carry over, one
    // added again under a removed column's name among them, stays set aside. Otherwise (a list
    // restored by undo) every column named is the grid's again.
    void SetAsideColumnsOfTheRead(const QRbl& columns, bool carried = true);
    void SetColumnsFromList(QRbl&& columns);

    // Edit messages, one handler each.
    bool MsgSetCell(const QRb& args, bool restore);
    bool MsgDeleteRow(const QRb& args);
    bool MsgInsertRow(const QRb& args);
    bool MsgExchangeRows(const QRb& args);
    bool MsgDeleteColumn(const QRb& args);
    bool MsgInsertColumn(const QRb& args);
    bool MsgExchangeColumns(const QRb& args);
    bool MsgSetColumn(const QRb& args);
    bool MsgResize(const QRb& args, bool restore);
    bool MsgGridProperties(const QRb& args);
    bool MsgTableState(const QRb& args);
    // Table operations: the kept states the history swaps in and out.
public:
    struct TableUndo;

private:
    int KeepTableUndo(std::shared_ptr<TableUndo> undo);
    void SwapTableState(TableUndo& undo);
    std::map<int, std::shared_ptr<TableUndo>> m_tableUndo;
    int m_nTableUndoNext = 0;
    std::function<bool()> m_oneStepWork; // the work of RunAsOneStep while it runs
    bool ConvertForColumn(QRb* value, int listPos);
    void AfterMessage(bool normal);
    void Record(const std::string& line) const;
    bool RecordingAllowed() const;

    std::unique_ptr<CqVanduCmdPipe> m_pCmdPipe;
    CqVanduCug* m_pGridCtrl = nullptr;
    CView* m_pGridView = nullptr;
    rblist* m_pRowNode = nullptr; // the node at m_nRowCursor
    // The state of the undo history (CqVanduCmdPipe::statetag) in which the document equals its
    // file; kNoSavePoint when no state of the history does (the saved state was undone and then
    // replaced by a new edit, or was never held).
    static constexpr std::uint64_t kNoSavePoint = ~std::uint64_t{0};
    std::uint64_t m_nSavePoint = 0;
    bool m_bUnwritten = false; // see HasUnwrittenChanges

public:
    // ---- The column properties dialog's result (grid_column_dialog.cpp) -------------------
    // Applies a column list edited in the column properties dialog as one undoable change,
    // recorded like every column-list change; false, and nothing changed, when the list equals
    // the grid's or cannot be applied.
    bool ApplyEditedColumns(const QRbl& columns);
    // The Columns command: the column properties dialog on a copy of the column list, opened on
    // the current column; OK applies the edited list as above. True when the grid changed.
    bool EditColumns(QWidget* parent);

private:
    struct ColumnListTargetDeleter {
        void operator()(CqVanduColumnListTarget* target) const;
    };
    friend class CqVanduColumnListTarget;
    bool MsgSetColumnList(const QRb& args, bool undoing);
    // The pipe's target of the column-list change; declared last, so it leaves the pipe after
    // the document did and before the pipe goes.
    std::unique_ptr<CqVanduColumnListTarget, ColumnListTargetDeleter> m_pColumnListTarget;
};
