// CqVanduCug: the spreadsheet control that shows a grid document, built on the grid kit's
// CUGCtrl. It holds no table data: the grid document's data source gives and takes every cell.
// It adds the system's cell types, the context menu, find and replace across columns and grids,
// column fitting, edit bookkeeping (an unchanged text is never written back), and turns cell
// buttons and size changes into commands of the host program (CqVanduCugHost). The grid view
// creates it by its run-time class (agents may name a subclass). UI thread only.
#pragma once

#include "platform/export.h"
#include "platform/fw/runtime_class.h"
#include "platform/gridkit/CUGCtrl.h"

#include <memory>
#include <string>

class CDocument;
class CView;
class CqVanduCellType;
class CqVanduDateTimeCellType;
class CqVanduEllipsisCellType;
class CqVanduGridEdit;

// Command ids the control sends to the program.
enum : unsigned {
    ID_GRID_PROPERTIES_CMD = 40969, // corner button of a grid without a data link (posted)
    ID_DATA_LINK_CMD = 241,         // corner button of a linked grid (posted)
    ID_CELL_BUTTON_CMD = 41079,     // ellipsis button of a cell (posted)
    ID_GRID_SIZE_CMD = 41044,       // a column width or the row height changed (routed)
    ID_CELL_NOEDIT_CMD = 43008,     // double click on a cell that cannot be edited in place
    IDR_GRID_CONTEXT_MENU = 214,
    IDC_GRID_EDIT = 133,
};

// The parameter block of ID_GRID_SIZE_CMD, reached through CqVanduState::m_pVoidCmd.
struct CqVanduSizeCmd {
    int nKind;   // 0 column, 1 row
    void* pData; // a column: points to the column number (int); a row: not to be read
};

// Find flags beyond the kit's: search all grids, start at the top of the grid.
inline constexpr long QV_FIND_ALLGRIDS = 0x100;
inline constexpr long QV_FIND_FROMTOP = 0x200;

class KV_EXPORT CqVanduCug : public CUGCtrl, public CObject {
    Q_OBJECT
    KV_DECLARE_DYNCREATE(CqVanduCug)

public:
    explicit CqVanduCug(QWidget* parent = nullptr);
    ~CqVanduCug() override;

    CDocument* GetDocument() const;
    // Takes the grid document's data source: added, made the default and shown.
    int AttachDataSource(std::unique_ptr<CUGDataSource> source);

    // Kit notifications.
    int OnCellTypeNotify(long id, int col, long row, long msg, long param) override;
    void OnSetup() override;
    void OnColSized(int col, int* width) override;
    void OnRowSized(long row, int* height) override;
    void OnRClicked(int col, long row, int updn, const QRect& rect, const QPoint& point,
                    bool processed) override;
    void OnDClicked(int col, long row, const QRect& rect, const QPoint& point,
                    bool processed) override;
    void OnCB_LClicked(int updn, const QRect& rect, const QPoint& point, bool processed) override;
    // A column heading: the column becomes current and is selected.
    void OnTH_LClicked(int col, long row, int updn, const QRect& rect, const QPoint& point,
                       bool processed) override;
    void OnCB_RClicked(int updn, const QRect& rect, const QPoint& point, bool processed) override {
        CUGCtrl::OnCB_RClicked(updn, rect, point, processed);
    }
    void OnKeyDown(int* vcKey, bool processed) override;
    void OnCharDown(int* vcKey, bool processed) override;
    int OnEditStart(int col, long row, QWidget** editor) override;
    int OnEditFinish(int col, long row, QWidget* editor, const std::string& text,
                     bool cancelled) override;
    void OnDrawFocusRect(QPainter* painter, QRect* rect) override;
    int EditCtrlFinished(const std::string& text, bool cancelled, bool continueFlag,
                         int continueCol, long continueRow) override;
    void OnContextMenu(QWidget* window, const QPoint& screenPoint) override;

    // Operations of the control.
    virtual void OnPostSetCell(int col, long row);
    // Ends a cell edit in progress as Enter would, without moving on: false when the editor
    // stays open or the cell refused the text (the user has been told why).
    bool CommitEdit();
    int StartMenu(int col, long row, const QPoint& point, int section) override;
    int SetGridUsingDataSource(int index) override;
    virtual int SelectRange(int startCol, long startRow, int endCol, long endRow);
    virtual int CopySelected(int option);
    virtual void OnContextMenu(const QPoint& screenPoint);
    // Handles a notification of the find dialog; 1 when the dialog is gone or closing.
    virtual int ProcessFindDialog(long wParam, long lParam);

    void DeleteSelection();
    int BestFit(int firstCol, int lastCol, int rowCount, int flags);
    // Widens the row heading so that the last row's number shows whole; it never narrows it.
    void FitRowHeading();
    int FindDialog(bool replace, bool selectMode);
    static bool FindNextAll(CqVanduCug* grid, const std::string& findText,
                            const std::string& replacement, long flags, bool replaceAll,
                            bool selectMode);
    void ReplaceTextA(const std::string& replacement, const std::string& findText, int col,
                      long row, long flags);
    bool SelectText(const std::string& findText, int col, long row, long flags, bool clearFirst);

    CView* m_pView = nullptr;
    bool m_bFocusRect = true;
    std::unique_ptr<CqVanduGridEdit> m_pEdit;
    bool m_bFindSelectMode = false;
    std::string m_sEditStart;
    bool m_bEditUnchanged = false;
    bool m_bEditRefused = false; // the last edit's text was refused by the cell
    std::unique_ptr<CUGDataSource> m_pDataSource;
    std::unique_ptr<CqVanduCellType> m_pCellTypePlain;
    long m_nCellTypePlain = -1;
    std::unique_ptr<CqVanduEllipsisCellType> m_pCellTypeEllipsis;
    long m_nCellTypeEllipsis = -1;
    std::unique_ptr<CqVanduDateTimeCellType> m_pCellTypeDateTime;
    long m_nCellTypeDateTime = -1;
    bool m_bDisplayText = false;

    static std::string m_sFindPrevious;
    static std::string m_sReplacePrevious;
    static long m_flagsFindPrevious;
    static int m_nReplacements;

protected:
    // Routes a command through the hosting document (synchronously).
    bool RouteToDocument(unsigned id);
};
