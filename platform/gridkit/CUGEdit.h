// The grid kit's in-cell text editor: a multi-line edit over the cell being edited. It reports the
// end of editing to its control (EditCtrlFinished): Esc cancels, Enter, Tab, Shift+Tab and the
// Up and Down arrows finish and ask to go on in the neighbouring cell, losing the focus
// finishes. An editor the user did not open to work in its text (opened by typing, or by going
// on from the cell before) gives the four arrows to the grid: the edit ends and the current cell
// moves, as in a spreadsheet; F2, a double click or a click into the text make them move the
// caret again. Other keys reach OnEditKeyDown and OnEditChar, which a derived editor overrides to
// change what reaches the edit window (the kit's key handling above stays in force).
#pragma once

#include "platform/export.h"

#include <QPlainTextEdit>
#include <string>

class CUGCtrl;

class KV_EXPORT CUGEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CUGEdit(QWidget* parent = nullptr);
    ~CUGEdit() override;

    void SetCtrl(CUGCtrl* ctrl) { m_ctrl = ctrl; }
    CUGCtrl* GetCtrl() const { return m_ctrl; }
    void SetCtrlId(int id) { m_id = id; }
    int GetCtrlId() const { return m_id; }
    // Shows the bytes of a cell text (as the cells show them) for editing.
    void SetCellText(const std::string& bytes);
    // The edited text; the bytes that were given while the shown text is unchanged, so an edit
    // that changes nothing gives back a text that is not UTF-8 as it was.
    std::string GetTextUtf8() const;
    // Ends the edit as the keys do (the control decides whether the editor closes).
    void Finish(bool cancelled, bool continueFlag, int dCol, long dRow);
    // Whether the plain arrow keys move the caret (true) or end the edit and move the cell.
    void SetArrowsMoveCaret(bool caret) { m_arrowsMoveCaret = caret; }
    bool ArrowsMoveCaret() const { return m_arrowsMoveCaret; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Keys the kit's handling leaves to the edit window.
    virtual void OnEditKeyDown(QKeyEvent* event);
    // Character keys.
    virtual void OnEditChar(QKeyEvent* event);

    CUGCtrl* m_ctrl = nullptr;
    int m_id = 0;
    bool m_finishing = false;

private:
    // Ends the edit and hands the arrow key to the grid, unless the text was refused.
    void FinishAndMove(QKeyEvent* event);

    bool m_arrowsMoveCaret = true;
    std::string m_cellBytes;
    QString m_cellShown;
};
