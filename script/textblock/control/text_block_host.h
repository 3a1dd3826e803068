// What the text-block controls need of the window that shows them: client size, repainting,
// the caret, scroll bars, focus and mouse capture, the clock and double-click settings, the
// context menu and the clipboard. The Qt widget (CWylTextBlockWidget) implements it; tests
// drive the controls through a fake. Also the window-message and key codes the controls use
// to name an edit when they ask whether it is allowed.
#pragma once

#include "script/textblock/richedit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The edits a control announces before it makes them.
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_CUT = 0x0300;
inline constexpr unsigned WM_PASTE = 0x0302;
inline constexpr unsigned WM_CLEAR = 0x0303;
inline constexpr unsigned EM_REPLACESEL = 0x00C2;
inline constexpr unsigned EM_SETCHARFORMAT = 0x0444;

// Virtual key codes.
inline constexpr unsigned VK_BACK = 0x08;
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_PRIOR = 0x21;
inline constexpr unsigned VK_NEXT = 0x22;
inline constexpr unsigned VK_END = 0x23;
inline constexpr unsigned VK_HOME = 0x24;
inline constexpr unsigned VK_LEFT = 0x25;
inline constexpr unsigned VK_UP = 0x26;
inline constexpr unsigned VK_RIGHT = 0x27;
inline constexpr unsigned VK_DOWN = 0x28;
inline constexpr unsigned VK_INSERT = 0x2D;
inline constexpr unsigned VK_DELETE = 0x2E;

// Scroll-bar requests.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;

struct ScrollBarState {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    bool Shown() const { return page < max; }
    friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

class ITextBlockHost {
public:
    virtual ~ITextBlockHost() = default;
    virtual bool HasWindow() const = 0;
    // The client area (inside any shown scroll bars).
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual void Invalidate() = 0;
    virtual bool HasFocus() const = 0;
    virtual void TakeFocus() = 0;
    virtual void SetCapture(bool capture) = 0;
    virtual bool HasCapture() const = 0;
    // A caret of the given height (0: none) at a client point.
    virtual void ShowCaret(int height, POINT at) = 0;
    virtual void HideCaret() = 0;
    virtual void SetScrollBar(bool vertical, const ScrollBarState& state) = 0;
    virtual int ScrollBarThickness(bool vertical) const = 0;
    virtual std::int64_t ClockMs() const = 0;
    virtual int DoubleClickTime() const = 0;
    virtual int DoubleClickWidth() const = 0;
    virtual int DoubleClickHeight() const = 0;
    virtual void ShowContextMenu(int resourceId, POINT at) = 0;
    // The clipboard: text and, when given, the attribute block beside it.
    virtual bool PutClipboard(const std::string& text, const std::vector<std::uint8_t>* block) = 0;
    virtual bool ClipboardHasText() const = 0;
    virtual bool TakeClipboard(std::optional<std::string>& text,
                               std::optional<std::vector<std::uint8_t>>& block) = 0;
    // True when a key press for this window is already waiting to be handled.
    virtual bool KeyPending() const { return false; }
};

// A host with no window: what a control has before it is shown.
class CWylNoWindowHost : public ITextBlockHost {
public:
    bool HasWindow() const override { return false; }
    int ClientWidth() const override { return 0; }
    int ClientHeight() const override { return 0; }
    void Invalidate() override {}
    bool HasFocus() const override { return false; }
    void TakeFocus() override {}
    void SetCapture(bool) override {}
    bool HasCapture() const override { return false; }
    void ShowCaret(int, POINT) override {}
    void HideCaret() override {}
    void SetScrollBar(bool, const ScrollBarState&) override {}
    int ScrollBarThickness(bool) const override { return 0; }
    std::int64_t ClockMs() const override { return 0; }
    int DoubleClickTime() const override { return 500; }
    int DoubleClickWidth() const override { return 4; }
    int DoubleClickHeight() const override { return 4; }
    void ShowContextMenu(int, POINT) override {}
    bool PutClipboard(const std::string&, const std::vector<std::uint8_t>*) override {
        return false;
    }
    bool ClipboardHasText() const override { return false; }
    bool TakeClipboard(std::optional<std::string>&,
                       std::optional<std::vector<std::uint8_t>>&) override {
        return false;
    }
};
