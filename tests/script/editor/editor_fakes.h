// What the editor tests share: a window stand-in with a clipboard and focus, an editor over a
// registry of fixed 8 x 16 cells, typing helpers, and the colour of a character.
#pragma once

#include "script/editor/CJxEditCtrl.h"
#include "script/editor/CJxVBScriptFormater.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class EditorHost : public ITextBlockHost {
public:
    bool focus = true;
    std::optional<std::string> clipText;
    std::optional<std::vector<std::uint8_t>> clipBlock;
    int menus = 0;
    int lastMenu = 0;

    bool HasWindow() const override { return true; }
    int ClientWidth() const override { return 640; }
    int ClientHeight() const override { return 320; }
    void Invalidate() override {}
    bool HasFocus() const override { return focus; }
    void TakeFocus() override { focus = true; }
    void SetCapture(bool) override {}
    bool HasCapture() const override { return false; }
    void ShowCaret(int, POINT) override {}
    void HideCaret() override {}
    void SetScrollBar(bool, const ScrollBarState&) override {}
    int ScrollBarThickness(bool) const override { return 10; }
    std::int64_t ClockMs() const override { return 1000; }
    int DoubleClickTime() const override { return 500; }
    int DoubleClickWidth() const override { return 4; }
    int DoubleClickHeight() const override { return 4; }
    void ShowContextMenu(int id, POINT) override {
        ++menus;
        lastMenu = id;
    }
    bool PutClipboard(const std::string& text, const std::vector<std::uint8_t>* block) override {
        clipText = text;
        clipBlock.reset();
        if (block) clipBlock = *block;
        return true;
    }
    bool ClipboardHasText() const override { return clipText.has_value(); }
    bool TakeClipboard(std::optional<std::string>& text,
                       std::optional<std::vector<std::uint8_t>>& block) override {
        text = clipText;
        block = clipBlock;
        return true;
    }
};

// An editor set up as a view sets one up, over its own registry.
template <class Editor = CJxEditCtrl> struct EditorFixture {
    CWylFormatRegistry registry{std::make_shared<CWylCellMetrics>(8, 16, 13, 96)};
    EditorHost host;
    CJxVBScriptFormater vbscript;
    Editor editor{registry};

    EditorFixture() {
        editor.AttachHost(&host);
        editor.Init(false);
        editor.SetFormatter(&vbscript);
    }
    void Type(std::string_view text) {
        for (char c : text)
            editor.OnChar(char32_t(static_cast<unsigned char>(c)));
    }
    void Key(unsigned vk, bool ctrl = false, bool shift = false, bool alt = false) {
        editor.OnKeyDown(vk, ctrl, shift, alt);
    }
    // The format of the character at pos.
    const CHARFORMATA& FormatOf(int pos) const {
        const CWylCharFormat* own = editor.Model().CharFormatOf(pos);
        return own ? own->cf : editor.Model().FormatAt(pos).cf;
    }
    COLORREF ColourAt(int pos) const { return FormatOf(pos).crTextColor; }
    bool BoldAt(int pos) const { return (FormatOf(pos).dwEffects & CFE_BOLD) != 0; }
};
