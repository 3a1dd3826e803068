// CJxEditCtrl: the language-aware code editor. A rich-edit text-block control that colours its
// text through a borrowed CJxFormater as it changes, corrects keyword case when the caret leaves
// a word, tracks block-comment delimiters, records its own undo history, reports the caret's
// line and column for the status bar, keeps its options in the "ScriptEditor" profile section,
// and offers the line commands (indent, outdent, comment, uncomment) and its keys. The script
// views, the command window and CJxEditCtrlEx build on it. UI thread only.
#pragma once

#include "platform/fw/accelerator_table.h"
#include "script/editor/CJxFormater.h"
#include "script/editor/CJxUndoManager.h"
#include "script/editor/editor_colours.h"
#include "script/textblock/control/CWylRichEditCtrl.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CProfile;
class CJxReplaceDlg;
struct CJxFindReplaceInfo;
class ITextPainter;

// Edit kinds recorded between an announced edit and its change notification.
enum JxEditKind : int {
    jxeNone = 0,
    jxeTyped = 1,
    jxeReplaced = 2,
    jxeDeleted = 3,
    jxeCut = 5,
    jxePaste = 6,
    jxeMoved = 7,
    jxeCopiedByMouse = 8,
};

// Editor command ids.
inline constexpr unsigned ID_JX_OPTIONS = 60705;
inline constexpr unsigned ID_JX_INDENT = 60712;
inline constexpr unsigned ID_JX_OUTDENT = 60713;
inline constexpr unsigned ID_JX_COMMENT = 60714;
inline constexpr unsigned ID_JX_UNCOMMENT = 60715;
inline constexpr unsigned ID_JX_STATUS_PANE = 60704;
inline constexpr int IDR_JX_DEFAULT_CONTEXT = 28165;
// The whole editing menu (undo, clipboard, line commands, marks, lists, find) for an editor
// given no menu of its own kind; the script edit controls have their menu 370.
inline constexpr int IDR_JX_EDITOR_CONTEXT = 28166;

// The editor's line height, tab width and screen resolution come from the format registry's
// metrics; the status pane and the beep go to process-wide hooks the main window installs.
class CJxEditCtrl : public CWylRichEditCtrl, public IUndoTextTarget {
    KV_DECLARE_DYNAMIC(CJxEditCtrl)
public:
    explicit CJxEditCtrl(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());
    ~CJxEditCtrl() override;

    // Set-up.
    void SetFormatter(CJxFormater* formatter) { formatter_ = formatter; }
    CJxFormater* GetFormatter() const { return formatter_; }
    // Whether Shift was held with the last key (a TAB that follows it goes backwards).
    bool TabWithShift() const { return tabShift_; }
    // The context menu and the accelerator table of the id (none when the id has no table).
    void SetCommandResource(int id);
    int CommandResource() const { return commandResourceId_; }
    const AcceleratorTable* Accelerators() const { return accelerators_; }
    // The first step of the key handling: a key of the accelerator table whose command the editor
    // handles sends that command (when its update enables it) and is consumed; true then.
    // Keys of commands the editor does not handle go on to the normal key handling.
    unsigned AcceleratorCommand(QKeyCombination key);
    bool TranslateAccelerator(QKeyCombination key);
    virtual bool Init(bool loadSettings);
    // The window that hears the editor's selection and change notifications after the editor.
    void SetOwner(ITextBlockParent* owner) { owner_ = owner; }

    // The whole text, coloured as a whole; the selection goes to 0.
    void SetText(std::string_view text);
    void ReformatAll();
    void ColorizeRange(int start, int end, bool noCaseCorrection);
    void ColorizeLines(int start, int end, bool noCaseCorrection);
    void LockRedraw(bool countOnly = false);
    void UnlockRedraw();
    int GetLineHeight() const;

    // Options (kept in the profile section "ScriptEditor").
    void ResetSettings();
    // section empty: "ScriptEditor". profile null: the application's profile.
    bool LoadSettings(std::string_view section = {}, CProfile* profile = nullptr);
    bool SaveSettings(std::string_view section = {}, CProfile* profile = nullptr);
    // Shows the options dialog; true when the user pressed OK and the options were applied.
    virtual bool OptionsDialog();
    // face null: "Courier New"; height 0: -13 (pixels, LOGFONT sign).
    virtual void SetFont(const char* faceName, int height);
    void SetTabSize(int size);
    int TabSize() const { return tabSize_; }
    int TabTwips() const { return tabTwips_; }
    const std::string& FontFace() const { return fontFace_; }
    int FontHeight() const { return fontHeight_; }
    const CHARFORMATA& EditorCharFormat() const { return charFormat_; }
    const PARAFORMAT& EditorParaFormat() const { return paraFormat_; }
    bool autoIndent = true;
    bool keywordCase = true;
    bool syntaxColoring = true;
    bool beepOnRefusal = true;
    JxColourTable colors;

    // Lines and commands.
    std::string GetLineCommentPrefix() const;
    void Indent() { ChangeLines(false, true); }
    void Outdent() { ChangeLines(false, false); }
    void Comment() { ChangeLines(true, true); }
    void Uncomment() { ChangeLines(true, false); }
    // The plain-text paste (WM_PASTE): pasted words keep their case.
    void PasteText();
    // The editor's own keys before the window's shortcuts; true when consumed.
    virtual bool PreTranslateKey(unsigned vk, bool ctrl, bool shift, bool alt);
    void OnChar(char32_t code) override;
    bool OnKeyDown(unsigned vk, bool ctrl, bool shift, bool alt) override;
    void OnRButtonDown(POINT at) override;
    // The context menu asked for from the keyboard (the Menu key, Shift+F10): the menu of a right
    // click, near the top left corner of the text.
    virtual void OnContextMenuKey();
    void OnSetFocus() override;
    void OnKillFocus() override;
    bool OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) override;

    // Block comments.
    void UpdateBlockComments(bool deleted, int start, int end);
    void PairBlockComments(bool recolour);
    const std::vector<CJxBlockComment>& BlockComments() const { return blockComments_; }

    // Undo.
    CJxUndoManager& UndoManager() { return undo_; }
    bool CanUndo() const { return undo_.CurrentIndex() >= 0; }
    bool Undo() { return undo_.Undo(true); }
    bool Redo() { return undo_.Redo(true); }
    void ResetUndo();
    virtual void BeginUndoAction(int start, int end, int kind);

    // Find and replace (editor_find.cpp).
    void Find();
    void Replace();
    void RepeatFind();
    bool FindNext(const CJxFindReplaceInfo& info);
    void ReportNotFound(const std::string& findText);
    // The Replace dialog's buttons: 1 when something was found or replaced.
    int OnFindMessage(unsigned id, CJxReplaceDlg& dialog);
    bool MatchesSelection(const std::string& text, bool matchCase) const;
    // Bookmarks (MarkLine) every line with a match; the number of matches.
    int MarkAll(const CJxFindReplaceInfo& info);
    // Replaces every match in start..end as one undo step; the number of replacements.
    int ReplaceAll(const CJxFindReplaceInfo& info, bool inSelection);
    bool NewSearch() const { return newSearch_; }

    // Printing (editor_print.cpp): page starts, margins and page size in twips.
    static constexpr int kPaperWidth = 12240;
    static constexpr int kPaperHeight = 15840;
    static RECT& DefaultMargins();
    RECT margins;
    std::vector<int> pageStarts;
    RECT PrintRect() const;
    // Lays out (and, with a painter, draws) the page starting at start; the next page's start.
    int PrintRange(ITextPainter* painter, int dpiX, int dpiY, int start);
    void BeginPrinting();
    // Whether page (1-based) can be printed; lays out the pages in front of it when needed.
    bool PreparePage(int page);
    // Prints the page; true when text remains behind it.
    bool PrintPage(ITextPainter* painter, int dpiX, int dpiY, int page);
    void EndPrinting() { pageStarts.clear(); }
    // The number of pages the text takes with the current margins.
    int CountPages();
    // Margins in thousandths of an inch as the page setup shows them, and back.
    static int TwipsToThousandths(int twips);
    static int ThousandthsToTwips(int thousandths);
    void PageSetup();

    // The caret position as the status pane shows it ("Ln %d, Col %d"; "" without focus).
    std::string StatusText() const;
    int PaneLine() const { return paneLine_; }
    int PaneColumn() const { return paneColumn_; }
    void UpdateStatusPosition();
    static void SetStatusPaneHook(std::function<void(unsigned pane, const std::string&)> hook);
    static void SetBeepHook(std::function<void()> hook);
    int RefusalBeeps() const { return beeps_; }

    // Subclasses set these around their own insertions / to switch off undo recording.
    bool programmaticChange = false;
    bool noUndoGrouping = false;
    bool routeMenuToParent = false;

    // IUndoTextTarget.
    void GetUndoSel(int& start, int& end) const override { GetSel(start, end); }
    std::string GetUndoText() const override { return GetText(); }
    void SetUndoText(std::string_view text) override;
    void SetUndoSel(int anchor, int caret) override { SetSel(anchor, caret); }
    void ScrollCaretIntoView() override { ScrollCaret(); }

protected:
    // Hooks for subclasses.
    virtual void NotifyParent(int line, int position);
    virtual void OnTextChanged(bool deleted, int start, int end);
    virtual bool RefuseEdit(const ENPROTECTED& info);
    virtual void MarkLine(int line) { (void)line; }
    // The first popup of the context menu, before it opens; the widget's menu builder fills it.
    virtual void OnPrepareContextMenu(int resourceId) { (void)resourceId; }
    // True when a key press is already waiting: colouring then gives up.
    bool KeyQueued() const { return host_->KeyPending(); }
    // The right click of the script edit controls, before their menu: a control without the
    // focus takes it, and the caret moves to the click only when nothing is selected; with the
    // focus the selection stays as it is.
    void FocusForContextClick(POINT at);
    // Opens the context menu of the command resource at the client point.
    void OpenContextMenu(POINT at);

    // Notification handlers (the control's own, reflected).
    virtual int OnProtected(const ENPROTECTED& info);
    virtual void OnSelChange(const SELCHANGE& info);
    virtual void OnChange();
    void MessageBeep();

    CJxFormater* formatter_ = nullptr;
    bool colouring_ = false;
    bool scanning_ = false;
    bool suspendColouring_ = false;
    bool changePending_ = false;
    int pendingKind_ = jxeNone;
    int pendingStart_ = 0;
    int pendingEnd_ = 0;
    int lengthBefore_ = 0;

private:
    class Reflector : public ITextBlockParent {
    public:
        explicit Reflector(CJxEditCtrl& editor) : editor_(editor) {}
        int OnProtected(const ENPROTECTED& info) override { return editor_.OnProtected(info); }
        void OnSelChange(const SELCHANGE& info) override;
        void OnChange(unsigned id) override;

    private:
        CJxEditCtrl& editor_;
    };

    void ApplyCategory(int start, int end, int category);
    void ChangeLines(bool comment, bool add);
    bool GetTextClasses(const std::string& text, std::vector<std::uint16_t>& classes);
    void CorrectWord(int start, int end, std::uint16_t cls, bool caretWatch, int selStart,
                     int selEnd);
    int StatusColumn(int pos) const;
    // Takes the position the pane shows for a selection (its end while it grows to the right);
    // true when it differs from the one shown.
    bool TakePanePosition(int selStart, int selEnd);
    void RecolourStretch(bool recolour, int from, int to);
    void RegisterCommands();

    Reflector reflector_{*this};
    ITextBlockParent* owner_ = nullptr;
    int tabSize_ = 0;
    int tabTwips_ = 0;
    std::string fontFace_ = "Courier New";
    int fontHeight_ = -13;
    CHARFORMATA charFormat_;
    PARAFORMAT paraFormat_;
    std::vector<CJxBlockComment> blockComments_;
    int commandResourceId_ = 0;
    const AcceleratorTable* accelerators_ = nullptr;
    int redrawLocks_ = 0;
    bool redrawOff_ = false;
    int caseWordStart_ = 0;
    int caseWordEnd_ = 0;
    int caretLine_ = -1;
    int paneColumn_ = 0;
    int paneLine_ = 0;
    int lastSelStart_ = 0;
    int lastSelEnd_ = 0;
    CJxUndoManager undo_{CJxUndoManager::kEditorLimit};
    int lastKind_ = jxeNone;
    int lastStart_ = -1;
    int lastEnd_ = -1;
    bool lastOneChar_ = false; // the last edit covered exactly one character
    int beeps_ = 0;
    bool newSearch_ = true;
    int wrapOrigin_ = 0;
    // Modifiers of the last key, for the TAB character that follows it.
    bool tabShift_ = false;
    bool tabCtrl_ = false;
};
