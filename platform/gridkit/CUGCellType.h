// The cell-type base of the grid kit: a cell type draws a cell, measures its best size, gives the
// editor's area and reacts to clicks, keys and mouse moves on cells of its type. Number 0 of every
// control is this plain type and number 2 the kit's check box (CUGCheckBoxType.h); applications
// derive button types and register them with CUGCtrl::AddCellType. Drawing helpers (background,
// border, text) serve derived types.
#pragma once

#include "platform/export.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string_view>

class CUGCell;
class CUGCtrl;
class QFontMetrics;
class QPainter;

class KV_EXPORT CUGCellType {
public:
    CUGCellType() = default;
    virtual ~CUGCellType() = default;
    CUGCellType(const CUGCellType&) = delete;
    CUGCellType& operator=(const CUGCellType&) = delete;

    virtual const char* GetName() { return "Normal"; }
    virtual int GetUGID() { return 0; }
    // Narrows the editor's rectangle to the part of the cell it may use; non-zero when changed.
    virtual int GetEditArea(QRect* rect);
    // Whether the editor may open on cells of this type (a check box takes no text).
    virtual bool CanTextEdit();
    // TRUE when the cell type handled the event (the kit then does nothing more with it).
    // updn: 1 button down, 0 up.
    virtual bool OnLClicked(int col, long row, int updn, const QRect& rect, const QPoint& point);
    virtual bool OnDClicked(int col, long row, const QRect& rect, const QPoint& point);
    virtual bool OnKeyDown(int col, long row, int* vcKey);
    virtual bool OnCharDown(int col, long row, int* vcKey);
    virtual bool OnMouseMove(int col, long row, const QPoint& point, bool leftButtonDown);
    virtual void OnDraw(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                        int selected, int current);
    virtual void OnKillFocus(int col, long row, CUGCell* cell);
    // The size the cell's contents need.
    virtual void GetBestSize(QSize* size, CUGCell* cell);

    // The characters a text shows in a cell `width` pixels wide: all of a text that fits, else
    // a bounded beginning of it with an ellipsis (*cut then true), so that painting a long text
    // costs what painting a short one does.
    static QString ShownPrefix(const QFontMetrics& metrics, std::string_view text, int width,
                               bool* cut = nullptr);

    CUGCtrl* m_ctrl = nullptr; // set by AddCellType
    int m_nID = 0;             // the index AddCellType gave

protected:
    // Fills the background (selection and heading colours included).
    void DrawBackground(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                        int selected, int current);
    // Draws the grid lines and the cell's border; rect shrinks to the inside.
    void DrawBorder(QPainter* painter, QRect* rect, int col, long row, CUGCell* cell);
    // Draws the cell's bitmap (when it has one) at its left; returns the rectangle left for
    // the text.
    QRect DrawBitmap(QPainter* painter, const QRect& rect, CUGCell* cell);
    // Draws the cell's bitmap, then its display text (label text when set) with its alignment,
    // colour and font.
    void DrawText(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                  int selected, int current);
    // Draws text and background for a plain cell (what OnDraw of this class does).
    void DrawPlain(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                   int selected, int current);
};
