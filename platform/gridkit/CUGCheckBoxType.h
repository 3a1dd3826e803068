// The grid kit's check-box cell type (number UGCT_CHECKBOX of every control): a cell whose value
// is yes or no, shown as a box placed by the cell's alignment, ticked (extended bit
// UGCT_CHECKBOXCHECKMARK) or crossed while the cell's bool is set; a cell neither set nor
// holding any text (a NULL) shows a grey square, neither ticked nor empty. A click on the box, or
// Space on the current cell, toggles it through the control's SetCell, so the data source stores
// the new value as it stores any edit; the editor never opens on such a cell. Made by CUGCtrl.
#pragma once

#include "platform/export.h"
#include "platform/gridkit/CUGCellType.h"

class KV_EXPORT CUGCheckBoxType : public CUGCellType {
public:
    const char* GetName() override { return "CheckBox"; }
    int GetUGID() override { return 0x5C8B; }
    bool CanTextEdit() override;
    bool OnLClicked(int col, long row, int updn, const QRect& rect, const QPoint& point) override;
    bool OnDClicked(int col, long row, const QRect& rect, const QPoint& point) override;
    bool OnKeyDown(int col, long row, int* vcKey) override;
    bool OnCharDown(int col, long row, int* vcKey) override;
    void OnDraw(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                int selected, int current) override;
    void GetBestSize(QSize* size, CUGCell* cell) override;

    // Where the box of a cell lies inside the cell's rectangle.
    static QRect BoxRect(const QRect& cellRect, const CUGCell& cell);
    // Sets the cell to the other state through the control (nothing for a read-only cell or
    // while the editor is open); true when the data source took it.
    bool Toggle(int col, long row);

private:
    bool HitsBox(int col, long row, const QRect& rect, const QPoint& point) const;
    bool m_pressToggled = false; // the button-down toggled: its button-up is ours too
};
