// CUGCtrl: the grid kit's spreadsheet control, a custom-painted QAbstractScrollArea. It owns the
// grid area (its viewport, a CUGGrid), the top and side headings, the corner button, the editor,
// the multi-selection and the cell types, and asks its data source for every cell it paints: it
// holds no table data. The application derives from it and overrides the On* notifications;
// the grid area, editor and multi-selection classes can be replaced before the window is set up
// (SetNewGridClass, SetNewEditClass, SetNewMultiSelectClass). Rows share one height. UI thread.
#pragma once

#include "platform/export.h"
#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGDataSource.h"
#include "platform/gridkit/ug_defs.h"

#include <QAbstractScrollArea>
#include <QPointF>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class CUGCellType;
class CUGCheckBoxType;
class CUGCnrBtn;
class CUGEdit;
class CUGFindReplaceDialog;
class CUGGrid;
class CUGMultiSelect;
class CUGSideHdg;
class CUGTopHdg;
class QMenu;
class QPagedPaintDevice;
class QPainter;

// The settings and positions of one control.
struct CUGGridInfo {
    int m_numberCols = 0;
    long m_numberRows = 0;
    int m_currentCol = -1; // -1 with row -1: no current cell
    long m_currentRow = -1;
    int m_dragCol = -1;
    long m_dragRow = -1;
    int m_leftCol = 0;
    long m_topRow = 0;
    int m_numLockRows = 0;
    int m_numberTopHdgRows = 1;
    int m_numberSideHdgCols = 1;
    int m_topHdgHeight = 22;
    int m_sideHdgWidth = 40;
    int m_defRowHeight = 20;
    int m_defColWidth = 75;
    int m_multiSelectFlag = UG_MULTISELECT_OFF;
    int m_vScrollMode = 0; // 1: the grid follows the thumb while it is dragged
    int m_hScrollMode = 0;
    bool m_enableJoins = true;
    int m_enableCellOverLap = 1;
    bool m_uniformRowHeightFlag = true;
    bool m_doubleBufferMode = false;
    bool m_enableUpdate = true;
    bool m_updatePending = false;   // a redraw was asked for while painting was off
    bool m_popupMenuActive = false; // the kit's own cell menu is showing
    bool m_excelBorders = false;
    std::vector<int> m_colWidths;     // by column
    std::vector<int> m_sideHdgWidths; // by side-heading column, -1 first
};

class KV_EXPORT CUGCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CUGCtrl(QWidget* parent = nullptr);
    ~CUGCtrl() override;

    // Creates the components (once) and calls OnSetup. The first show does it as well.
    void CreateGrid();
    bool IsCreated() const { return m_created; }

    // Replaceable components; the control owns the grid area and multi-selection objects, the
    // caller keeps an editor it hands over (the kit's own is used when none is given).
    void SetNewGridClass(CUGGrid* grid);
    void SetNewMultiSelectClass(CUGMultiSelect* multiSelect);
    void SetNewEditClass(CUGEdit* edit);

    // Data sources: index 0 is the control's own memory source. The control does not own added
    // sources.
    int AddDataSource(CUGDataSource* source);
    CUGDataSource* GetDataSource(int index) const;
    int SetDefDataSource(int index);
    CUGDataSource* GetDefDataSource() const { return m_dataSources[m_defDataSource]; }
    virtual int SetGridUsingDataSource(int index);

    // Cell types: number 0 is the kit's plain type and UGCT_CHECKBOX its check box; added types
    // are numbered from UGCT_FIRSTADDED on. The control does not own added types.
    int AddCellType(CUGCellType* type);
    CUGCellType* GetCellType(int index) const;

    // Cells, through the default data source over the grid and column defaults.
    int GetCell(int col, long row, CUGCell* cell);
    int GetCellIndirect(int col, long row, CUGCell* cell) { return GetCell(col, row, cell); }
    int SetCell(int col, long row, CUGCell* cell);
    int DeleteCell(int col, long row);
    std::string QuickGetText(int col, long row);
    int QuickSetText(int col, long row, const std::string& text);
    void SetGridDefault(const CUGCell& cell) { m_gridDefault = cell; }
    const CUGCell& GetGridDefault() const { return m_gridDefault; }
    void SetHeadingDefault(const CUGCell& cell) { m_headingDefault = cell; }
    void SetColDefault(int col, const CUGCell& cell);

    // Dimensions and sizes.
    int SetNumberCols(int cols, bool redraw = true);
    int GetNumberCols() const { return m_GI.m_numberCols; }
    int SetNumberRows(long rows, bool redraw = true);
    long GetNumberRows() const { return m_GI.m_numberRows; }
    int SetTH_NumberRows(int rows);
    int GetTH_NumberRows() const { return m_GI.m_numberTopHdgRows; }
    int SetSH_NumberCols(int cols);
    int GetSH_NumberCols() const { return m_GI.m_numberSideHdgCols; }
    int SetTH_Height(int height);
    int GetTH_Height() const { return m_GI.m_topHdgHeight; }
    int SetSH_Width(int width);
    int GetSH_Width() const { return m_GI.m_sideHdgWidth; }
    int SetColWidth(int col, int width);
    int GetColWidth(int col) const;
    int SetDefColWidth(int width);
    int GetDefColWidth() const { return m_GI.m_defColWidth; }
    int SetDefRowHeight(int height);
    int GetDefRowHeight() const { return m_GI.m_defRowHeight; }
    int GetRowHeight(long) const { return m_GI.m_defRowHeight; }
    int SetLockRowNumber(int rows);
    int GetLockRowNumber() const { return m_GI.m_numLockRows; }
    void SetDefFont(const QFont& font);
    QFont GetDefFont() const { return m_defFont; }
    // Lays the headings and the grid area out again and sets the scroll ranges.
    void AdjustComponentSizes();

    // Kit settings.
    void EnableJoins(bool on) { m_GI.m_enableJoins = on; }
    void EnableCellOverLap(bool on) { m_GI.m_enableCellOverLap = on ? 1 : 0; }
    void SetMultiSelectMode(int mode);
    int GetMultiSelectMode() const { return m_GI.m_multiSelectFlag; }
    void SetVScrollMode(int mode);
    void SetHScrollMode(int mode);
    void SetUniformRowHeight(bool on) { m_GI.m_uniformRowHeightFlag = on; }
    void SetDoubleBufferMode(bool on) { m_GI.m_doubleBufferMode = on; }
    void EnableExcelBorders(bool on);

    // The painting switch: while off, redraw requests only note that a redraw is pending; turning
    // it on again redraws everything.
    void EnableUpdate(bool on);
    bool GetEnableUpdate() const { return m_GI.m_enableUpdate; }
    void RedrawAll();
    void RedrawCell(int col, long row);
    void RedrawRange(int startCol, long startRow, int endCol, long endRow);
    void RedrawCol(int col);
    void RedrawRow(long row);

    // Scrolling.
    long GetTopRow() const { return m_GI.m_topRow; }
    int GetLeftCol() const { return m_GI.m_leftCol; }
    int SetTopRow(long row);
    int SetLeftCol(int col);
    // Scrolls so that the current row (column) is visible.
    void AdjustTopRow();
    void AdjustLeftCol();
    long GetBottomRow() const; // the last row (at least partly) visible
    int GetRightCol() const;
    int VisibleRows() const; // rows that fit wholly below the locked rows

    // Geometry in grid-area coordinates (heading cells in their heading windows' coordinates).
    int GetCellRect(int col, long row, QRect* rect) const;
    int GetCellFromPoint(int x, int y, int* col, long* row) const;

    // The current cell and the drag cell (where the block being selected ends).
    int GetCurrentCol() const { return m_GI.m_currentCol; }
    long GetCurrentRow() const { return m_GI.m_currentRow; }
    int GetDragCol() const { return m_GI.m_dragCol; }
    long GetDragRow() const { return m_GI.m_dragRow; }
    void SetDragCell(int col, long row) {
        m_GI.m_dragCol = col;
        m_GI.m_dragRow = row;
    }
    // Moves the current cell as a key move does (the multi-selection follows); UG_SUCCESS, or
    // UG_ERROR when the target is out of range or the source refuses the move.
    int GotoCell(int col, long row);
    int GotoCol(int col) { return GotoCell(col, m_GI.m_currentRow); }
    int GotoRow(long row) { return GotoCell(m_GI.m_currentCol, row); }
    // Makes the cell current without a key move (the multi-selection is not told).
    void SetCurrentCellDirect(int col, long row);
    void HideCurrentCell();
    int MoveCurrentRow(long delta);
    int MoveCurrentCol(int delta);
    int PageDown();
    int PageUp();

    // Selection.
    CUGMultiSelect* GetMultiSelect() const { return m_multiSelect.get(); }
    int SelectRange(int startCol, long startRow, int endCol, long endRow);
    void ClearSelections();
    bool IsSelected(int col, long row) const;
    int EnumFirstSelected(int* col, long* row);
    int EnumNextSelected(int* col, long* row);
    // The text of the selected cells: a row per line, cells separated by tabs; option 1 puts the
    // top-heading texts of the selected columns first.
    int CreateSelectedString(std::string& out, int option);
    int CopyToClipBoard(const std::string& text);

    // Editing. A start key (a character) replaces the text; without one the cell's text is
    // offered selected. UG_ERROR when the cell cannot be edited.
    int StartEdit(int key = 0);
    int StartEdit(int col, long row, int key);
    int EditCancel();
    bool IsEditing() const { return m_editInProgress; }
    CUGEdit* GetEditCtrl() const { return m_editCtrl; }
    // True while the edit that is ending was ended by a key in the editor or the grid area (the
    // focus is still with the grid).
    bool GridAreaHadFocus() const;
    bool m_editEndedByKey = false;
    int GetEditCol() const { return m_editCol; }
    long GetEditRow() const { return m_editRow; }
    // Called by the editor when it ends: cancelled, or with a request to go on editing another
    // cell. Returns TRUE when the editor may close.
    virtual int EditCtrlFinished(const std::string& text, bool cancelled, bool continueFlag,
                                 int continueCol, long continueRow);

    // Best size and finding.
    virtual int FindFirst(const std::string& text, int* col, long* row, long flags);
    virtual int FindNext(const std::string& text, int* col, long* row, long flags);

    // Printing (headless to PDF as well): options, page count, one page.
    int PrintSetOption(int option, long value);
    long PrintGetOption(int option) const;
    int PrintInit(QPagedPaintDevice* device, int startCol, long startRow, int endCol, long endRow);
    int PrintPage(QPainter* painter, int page);

    // The kit's own cell menu (opened on a right click when StartMenu agrees).
    void AddMenuItem(int id, const std::string& text);
    void EmptyMenu();

    // The keyboard modifiers of the key or mouse event being handled, else the current ones.
    static Qt::KeyboardModifiers GetKeyModifiers();

    // The one find dialog of the process and its state.
    static QPointer<CUGFindReplaceDialog> m_findReplaceDialog;
    static bool m_findDialogRunning;
    static bool m_findDialogStarted;
    static bool m_findInAllCols;

    CUGGrid* GetGridArea() const { return m_CUGGrid; }
    CUGTopHdg* GetTopHeading() const { return m_CUGTopHdg; }
    CUGSideHdg* GetSideHeading() const { return m_CUGSideHdg; }
    CUGCnrBtn* GetCornerButton() const { return m_CUGCnrBtn; }

    // Notifications (the application overrides them).
    virtual void OnSetup() {}
    virtual int OnCellTypeNotify(long id, int col, long row, long msg, long param);
    // After the data source has filled a cell that GetCell returns; a control may add to it
    // (the bitmap of its corner cell, for one).
    virtual void OnGetCell(int, long, CUGCell*) {}
    virtual void OnColSizing(int, int*) {}
    virtual void OnColSized(int, int*) {}
    virtual void OnRowSizing(long, int*) {}
    virtual void OnRowSized(long, int*) {}
    virtual void OnLClicked(int, long, int, const QRect&, const QPoint&, bool) {}
    virtual void OnRClicked(int, long, int, const QRect&, const QPoint&, bool) {}
    virtual void OnDClicked(int, long, const QRect&, const QPoint&, bool) {}
    virtual void OnTH_LClicked(int, long, int, const QRect&, const QPoint&, bool) {}
    virtual void OnSH_LClicked(int, long, int, const QRect&, const QPoint&, bool) {}
    virtual void OnCB_LClicked(int updn, const QRect& rect, const QPoint& point, bool processed);
    virtual void OnCB_RClicked(int, const QRect&, const QPoint&, bool) {}
    virtual void OnKeyDown(int*, bool) {}
    virtual void OnCharDown(int*, bool) {}
    virtual int OnEditStart(int, long, QWidget**) { return 1; }
    virtual int OnEditFinish(int, long, QWidget*, const std::string&, bool) { return 1; }
    virtual int OnEditContinue(int, long, int*, long*) { return 1; }
    virtual int OnCanMove(int, long, int, long) { return 1; }
    virtual void OnCellChange(int, int, long, long) {}
    virtual void OnSetFocus(int) {}
    virtual void OnKillFocus(int) {}
    virtual void OnDrawFocusRect(QPainter* painter, QRect* rect);
    virtual int StartMenu(int, long, const QPoint&, int) { return 1; }
    virtual void OnMenuCommand(int, long, int, int) {}
    virtual void OnContextMenu(QWidget* window, const QPoint& screenPoint);

    // Internal entry points of the components.
    void HandleGridKey(QKeyEvent* event);
    void HandleGridMouse(QMouseEvent* event);
    void DoRightClick(int col, long row, const QRect& rect, const QPoint& point);
    void PaintCells(QPainter* painter, const QRect& area);
    void PaintTopHeading(QPainter* painter, const QRect& area);
    void PaintSideHeading(QPainter* painter, const QRect& area);
    void PaintCorner(QPainter* painter, const QRect& area);
    void ApplyColWidthFromUser(int col, int width);
    void ApplyRowHeightFromUser(long row, int height);
    void ApplySideWidthFromUser(int width);

    CUGGridInfo m_GI;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

    CUGGrid* m_CUGGrid = nullptr; // the viewport, owned by Qt
    CUGTopHdg* m_CUGTopHdg = nullptr;
    CUGSideHdg* m_CUGSideHdg = nullptr;
    CUGCnrBtn* m_CUGCnrBtn = nullptr;
    CUGEdit* m_editCtrl = nullptr;
    bool m_editInProgress = false;
    int m_editCol = -1;
    long m_editRow = -1;

private:
    friend class CUGCellType;
    int MoveCurrentCellTo(int col, long row);
    bool ClickCell(int col, long row, bool ctrl, bool shift);
    void LeaveCurrentCell();
    void UpdateScrollBars();
    void PlaceHeadings();
    int SideHdgColLeft(int col) const;
    void PaintHeadingCell(QPainter* painter, int col, long row, const QRect& rect);
    void DrawCellAt(QPainter* painter, int col, long row, const QRect& rect, bool heading);
    void ShowKitMenu(int col, long row, const QPoint& screenPoint, int section);
    int NavigationKey(int key, Qt::KeyboardModifiers mods);
    void PlaceEditor(int col, long row);
    // The pages of the last PrintInit.
    struct PrintLayout {
        double scale = 1;
        QPointF origin;
        std::vector<std::pair<int, int>> colPages; // first and last column of each page column
        long startRow = 0;
        long endRow = -1;
        long rowsPerPage = 1;
        long rowPages = 1;
        int sideWidth = 0;
        int topHeight = 0;
    };

    bool m_created = false;
    std::unique_ptr<CUGMultiSelect> m_multiSelect;
    std::unique_ptr<CUGEdit> m_ownEdit;
    std::unique_ptr<CUGMem> m_memSource;
    std::unique_ptr<CUGCellType> m_normalCellType;
    std::unique_ptr<CUGCheckBoxType> m_checkBoxCellType;
    std::vector<CUGDataSource*> m_dataSources;
    int m_defDataSource = 0;
    std::vector<CUGCellType*> m_cellTypes;
    CUGCell m_gridDefault;
    CUGCell m_headingDefault;
    std::vector<std::pair<bool, CUGCell>> m_colDefaults;
    QFont m_defFont;
    std::unique_ptr<QMenu> m_menu;
    bool m_enumStarted = false;
    int m_enumCol = 0;
    long m_enumRow = 0;
    std::unique_ptr<PrintLayout> m_print;
    long m_printOptions[8] = {1, 1, 1, 10, 10, 10, 10, 1};
    bool m_syncingScroll = false;
    bool m_placing = false; // the viewport margins are being set
    int m_pressCol = -1;    // the cell the left button went down on
    long m_pressRow = -1;
    bool m_dragSelecting = false;
};
