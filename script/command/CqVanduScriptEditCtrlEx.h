// CqVanduScriptEditCtrlEx: the free-standing VBScript edit control, with its own VBScript
// formatter, the context menu 370 and the commands that let a caller that knows it only by its
// class name drive it (load settings, fixed head and tail, breakpoint marks in and out), plus
// the list commands and Insert Current Cell / Insert Filename. Made by class name by the
// script-edit dialog; the command window derives from it. While one exists it is the agent
// manager's default command target. UI thread only.
#pragma once

#include "script/command/command_names.h"
#include "script/command/shorthand.h"
#include "script/editor/CJxEditCtrlEx.h"
#include "script/editor/CJxVBScriptFormater.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr unsigned ID_QV_EDIT_LOAD_SETTINGS = 41029;
inline constexpr unsigned ID_QV_EDIT_FIXED_PARTS = 43009;
inline constexpr unsigned ID_QV_EDIT_SET_MARKS = 43010;
inline constexpr unsigned ID_QV_EDIT_GET_MARKS = 43011;
inline constexpr unsigned ID_QV_SAVE_COMMANDS = 43012; // the command window's Save As...
inline constexpr unsigned ID_QV_LIST_CONSTANTS = 41013;
inline constexpr unsigned ID_QV_LIST_KEYWORDS = 41014;
inline constexpr unsigned ID_QV_LIST_OPERATORS = 41015;
inline constexpr unsigned ID_QV_INSERT_FILENAME = 41017;
inline constexpr unsigned ID_QV_INSERT_CURRENT_CELL = 41057;
inline constexpr unsigned ID_QV_LIST_COMMANDS = 41016;

// The list kinds of the list commands.
inline constexpr int kListConstants = 4;
inline constexpr int kListKeywords = 5;
inline constexpr int kListOperators = 6;

// The parameter of the fixed-parts command: characters protected at the start and the end.
struct CqVanduFixedParts {
    std::int32_t head = 0;
    std::int32_t tail = 0;
};
// The parameter of the two mark commands.
using CqVanduMarkList = std::vector<CJxLineMark>;

class CqVanduScriptEditCtrlEx : public CJxEditCtrlEx {
    KV_DECLARE_DYNCREATE(CqVanduScriptEditCtrlEx)
public:
    CqVanduScriptEditCtrlEx();
    ~CqVanduScriptEditCtrlEx() override;
    static constexpr int kCommandResource = 370;

    bool Init(bool loadSettings) override;
    // Typing as the editor types, except that a period right after Esc opens no list.
    void OnChar(char32_t code) override;
    // The focus rule of a right click, then menu 370 (none while the program starts up).
    void OnRButtonDown(POINT at) override;
    // Inserts at the caret in place of the selection; false for an empty text or a refused edit.
    bool InsertText(const std::string& text);

    // How Insert Filename asks for the file (tests); default: the open dialog.
    static std::function<bool(std::string& path)> s_chooseInsertFile;
    // The program's document filter (its document types and its agents' files), then all files.
    static std::string DocumentFileFilter();
    // An open dialog with that filter; false when cancelled.
    static bool ChooseDocumentFile(const char* initialName, std::string& path);

    // The names of the completion lists (tests give it their own items).
    CqVanduCommandNames& Names() { return m_names; }

protected:
    CJxVBScriptFormater m_formatter;
    CqVanduCommandNames m_names{m_formatter};

private:
    void MapControlCommands();
    char32_t m_lastChar = 0;
};
