// CWylTextBlockWidget: the window of a text-block control. It paints the control's text into a
// back buffer, draws a blinking caret, drives the scroll bars, takes the keys (ahead of the
// window's shortcuts for the edit keys), the mouse and the focus, and carries the clipboard
// (plain text plus the attribute block). The control logic stays in CWylTextBlockCtrlBase and
// its subclasses; the widget only translates. UI thread only.
#pragma once

#include "script/textblock/control/CWylRichEditCtrl.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CWylTextBlockWidget : public QAbstractScrollArea, public ITextBlockHost {
public:
    // Without a control the widget makes a CWylRichEditCtrl.
    explicit CWylTextBlockWidget(QWidget* parent = nullptr,
                                 std::unique_ptr<CWylTextBlockCtrlBase> control = nullptr,
                                 int resourceId = 0);
    ~CWylTextBlockWidget() override;

    CWylTextBlockCtrlBase& Control() { return *control_; }
    // The control as the rich-edit layer, or null when it is a plainer one.
    CWylRichEditCtrl* RichEdit() { return dynamic_cast<CWylRichEditCtrl*>(control_.get()); }
    // The context menu: called with the control's resource id and the click in widget points.
    void SetContextMenuHandler(std::function<void(int, QPoint)> handler) {
        contextMenu_ = std::move(handler);
    }
    // The accelerator table: keys turned into commands sent to the control, ahead of its own
    // keys and of the window's shortcuts.
    void SetAccelerators(std::vector<std::pair<QKeySequence, unsigned>> table) {
        accelerators_ = std::move(table);
    }
    // Makes the process-wide format registry measure with Qt fonts (once).
    static void InstallQtMetrics();

    bool HasWindow() const override { return true; }
    int ClientWidth() const override;
    int ClientHeight() const override;
    void Invalidate() override;
    bool HasFocus() const override { return hasFocus(); }
    void TakeFocus() override { setFocus(Qt::MouseFocusReason); }
    void SetCapture(bool capture) override { captured_ = capture; }
    bool HasCapture() const override { return captured_; }
    void ShowCaret(int height, POINT at) override;
    void HideCaret() override;
    void SetScrollBar(bool vertical, const ScrollBarState& state) override;
    int ScrollBarThickness(bool vertical) const override;
    std::int64_t ClockMs() const override { return clock_.elapsed() + 1; }
    int DoubleClickTime() const override;
    int DoubleClickWidth() const override;
    int DoubleClickHeight() const override { return DoubleClickWidth(); }
    void ShowContextMenu(int resourceId, POINT at) override;
    bool PutClipboard(const std::string& text, const std::vector<std::uint8_t>* block) override;
    bool ClipboardHasText() const override;
    bool TakeClipboard(std::optional<std::string>& text,
                       std::optional<std::vector<std::uint8_t>>& block) override;
    bool KeyPending() const override;

    bool CaretShown() const { return caretHeight_ > 0; }
    QPoint CaretPosition() const { return QPoint(caretAt_.x, caretAt_.y); }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::unique_ptr<CWylTextBlockCtrlBase> control_;
    std::function<void(int, QPoint)> contextMenu_;
    std::vector<std::pair<QKeySequence, unsigned>> accelerators_;
    // The command of an accelerator for the key, 0 for none.
    unsigned AcceleratorFor(const QKeyEvent* e) const;
    QElapsedTimer clock_;
    QTimer blink_;
    bool blinkOn_ = true;
    int caretHeight_ = 0;
    POINT caretAt_;
    bool captured_ = false;
    bool settingBars_ = false;
};
