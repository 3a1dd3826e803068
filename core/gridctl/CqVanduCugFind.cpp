// Find and replace of the grid control: the one modeless dialog of the process, its
// notifications, and the search that goes from grid to grid. A hit moves the current cell under
// esGridStructureCmd so that the move never extends the selection.
#include "core/gridctl/CqVanduCug.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/text/str_helpers.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/win_app.h"
#include "platform/gridkit/CUGFindReplaceDialog.h"
#include "platform/gridkit/CUGMultiSelect.h"

#include <cstring>
#include <set>

namespace {
void report(const std::string& text) {
    CqVanduAgentManager::Instance().Results(text.c_str(), true, false, true, false);
}

bool contains(const std::string& text, const std::string& part, bool ignoreCase) {
    return ignoreCase ? stristr(text.c_str(), part.c_str()) != nullptr
                      : std::strstr(text.c_str(), part.c_str()) != nullptr;
}

// A Replace All whose replacement is the find text itself changes nothing, and one that
// (matching parts of cells) contains it in the search's comparison would find its own results
// again. A change of letter case alone ("tea" to "Tea") is neither: it is replaced.
bool replaceAllRepeats(const std::string& find, const std::string& replacement, long flags) {
    if (find == replacement) return true;
    const bool ignoreCase = (flags & UG_FIND_CASEINSENSITIVE) != 0;
    if (ignoreCase && strieq(find.c_str(), replacement.c_str())) return false;
    return (flags & UG_FIND_PARTIAL) && contains(replacement, find, ignoreCase);
}
} // namespace

int CqVanduCug::FindDialog(bool replace, bool selectMode) {
    if (m_findDialogRunning && m_findReplaceDialog) return 1;
    m_findDialogRunning = true;
    m_findDialogStarted = true;
    m_bFindSelectMode = selectMode;
    unsigned flags = 0;
    if (!(m_flagsFindPrevious & UG_FIND_UP)) flags |= FR_DOWN;
    if (!(m_flagsFindPrevious & UG_FIND_PARTIAL)) flags |= FR_WHOLEWORD;
    if (!(m_flagsFindPrevious & UG_FIND_CASEINSENSITIVE)) flags |= FR_MATCHCASE;
    if (selectMode) flags |= FR_HIDEUPDOWN;
    QWidget* owner = AfxGetMainWnd() ? static_cast<QWidget*>(AfxGetMainWnd()) : window();
    auto* dialog =
        new CUGFindReplaceDialog(replace, flags, m_sFindPrevious, m_sReplacePrevious, owner);
    m_findReplaceDialog = dialog;
    dialog->ModifyDlgItemText("&whole word", "Match &entire cell text");
    if (selectMode) dialog->ModifyDlgItemText("&Find Next", "&Select");
    connect(dialog, &CUGFindReplaceDialog::findMessage, this, [this] {
        if (CqVanduCugHost::Instance().findMessage)
            CqVanduCugHost::Instance().findMessage();
        else
            ProcessFindDialog(0, 0);
    });
    dialog->show();
    // In front of the main window, with the find text ready to be typed over.
    dialog->raise();
    dialog->activateWindow();
    return 0;
}

int CqVanduCug::ProcessFindDialog(long, long) {
    CUGFindReplaceDialog* dialog = m_findReplaceDialog;
    if (!dialog) return 1;
    if (dialog->IsTerminating()) {
        m_findDialogRunning = false;
        m_findDialogStarted = false;
        m_findReplaceDialog = nullptr;
        update();
        setFocus();
        return 1;
    }
    m_nReplacements = 0;
    const std::string find = dialog->GetFindString();
    const std::string replacement = dialog->GetReplaceString();
    const std::string caption = dialog->windowTitle().toStdString();
    long flags = 0;
    if (!dialog->MatchCase()) flags |= UG_FIND_CASEINSENSITIVE;
    if (!dialog->MatchWholeWord()) flags |= UG_FIND_PARTIAL;
    if (!dialog->SearchDown()) flags |= UG_FIND_UP;
    if (m_findInAllCols) flags |= UG_FIND_ALLCOLUMNS;
    if (caption.find("Grids") != std::string::npos) flags |= QV_FIND_ALLGRIDS | UG_FIND_ALLCOLUMNS;
    m_findDialogStarted = false;

    const bool replaceAll = dialog->ReplaceAll();
    // An empty text is a part of every cell: replacing it would overwrite whole cells.
    if ((replaceAll || dialog->ReplaceCurrent()) && find.empty() && (flags & UG_FIND_PARTIAL)) {
        report(std::string(replaceAll ? "Replace All" : "Replace") +
               " was not done: type the text to find. An empty text is found only as a whole "
               "empty cell (Match entire cell text).");
        return 0;
    }
    if (replaceAll && replaceAllRepeats(find, replacement, flags)) {
        report("Replace All was not done: the replacement contains the text to find.");
        return 0;
    }
    const int col = GetCurrentCol();
    const long row = GetCurrentRow();
    if (dialog->ReplaceCurrent() && col >= 0 && row >= 0) {
        // Only a current cell that matches is replaced: Replace on any other cell (or, matching
        // whole cells, on one that merely contains the text) goes on to the next match.
        if (UGTextMatches(QuickGetText(col, row), find, flags)) {
            ReplaceTextA(replacement, find, col, row, flags);
            RedrawCell(col, row);
            ++m_nReplacements;
        }
    } else if (m_bFindSelectMode && col >= 0 && row >= 0) {
        // The selection becomes the matches alone: the block the current cell was selected in
        // goes too when that cell does not match, or it would stay selected and be copied.
        GetMultiSelect()->ClearAll();
        RedrawAll();
        if (SelectText(find, col, row, flags, false)) ++m_nReplacements;
    }
    auto search = [&] {
        return FindNextAll(this, find, replacement, flags, replaceAll, m_bFindSelectMode);
    };
    const bool found = replaceAll && CqVanduCugHost::Instance().replaceAll
                           ? CqVanduCugHost::Instance().replaceAll(search)
                           : search();
    if (!found) {
        report("The specified text was not found.");
    } else if ((flags & UG_FIND_ALLCOLUMNS) && m_nReplacements > 1) {
        report("The specified text was replaced " + std::to_string(m_nReplacements) + " times.");
    }
    return 0;
}

// Searches the starting grid from its position, then (searching all grids) every other grid from
// its top, and finally the starting grid again from its top when the search began below it. Each
// grid is searched once, so a search that keeps finding (selecting) never runs without end.
bool CqVanduCug::FindNextAll(CqVanduCug* grid, const std::string& findText,
                             const std::string& replacement, long flags, bool replaceAll,
                             bool selectMode) {
    if (!grid) return false;
    const bool plain = !replaceAll && !selectMode;
    CqVanduCug* start = grid;
    CqVanduCug* current = grid;
    int col = grid->GetCurrentCol();
    long row = -1;
    long searchFlags = flags;
    if (plain) {
        row = grid->GetCurrentRow();
        if (row == -1) searchFlags |= QV_FIND_FROMTOP;
    } else {
        searchFlags |= QV_FIND_FROMTOP;
    }
    bool startedAtTop = (searchFlags & QV_FIND_FROMTOP) != 0;
    bool any = false;
    std::set<CqVanduCug*> visited;
    for (;;) {
        visited.insert(current);
        int c = col;
        long r = row;
        long f = searchFlags;
        while (current->FindNext(findText, &c, &r, f) == UG_SUCCESS) {
            any = true;
            f &= ~QV_FIND_FROMTOP;
            // Going through every match of a grid: a search that wrapped would meet them again.
            if (!plain) f |= QV_FIND_ALLGRIDS;
            if (!selectMode) {
                CqVanduState structure(CqVanduState::esGridStructureCmd);
                current->GotoCell(c, r);
            }
            if (plain) break;
            ++m_nReplacements;
            if (replaceAll)
                current->ReplaceTextA(replacement, findText, c, r, flags);
            else
                current->SelectText(findText, c, r, flags, false);
            current->RedrawCell(c, r);
        }
        if (plain && any) break;
        if (!(flags & QV_FIND_ALLGRIDS)) break;
        if (current == start && startedAtTop && visited.size() > 1) break;
        CqVanduCug* next = CqVanduCugHost::Instance().nextGrid
                               ? CqVanduCugHost::Instance().nextGrid(current)
                               : nullptr;
        if (!next || (next != start && visited.count(next))) break;
        if (next == start) {
            if (startedAtTop) break; // the starting grid was searched whole already
            startedAtTop = true;
        }
        current = next;
        row = -1;
        searchFlags = flags | QV_FIND_FROMTOP;
        if (flags & UG_FIND_ALLCOLUMNS) col = -1;
    }
    if (current != start && any && CqVanduCugHost::Instance().activateGrid)
        CqVanduCugHost::Instance().activateGrid(current);
    return any;
}

void CqVanduCug::ReplaceTextA(const std::string& replacement, const std::string& findText, int col,
                              long row, long flags) {
    const std::string text = QuickGetText(col, row);
    std::string changed;
    if (findText.empty())
        changed = replacement;
    else if (flags & UG_FIND_CASEINSENSITIVE)
        changed = stritrans(text, replacement, findText);
    else
        changed = strtrans(text, replacement, findText);
    if (changed != text) QuickSetText(col, row, changed);
}

bool CqVanduCug::SelectText(const std::string& findText, int col, long row, long flags,
                            bool clearFirst) {
    if (findText.empty()) return false;
    if (!contains(QuickGetText(col, row), findText, flags & UG_FIND_CASEINSENSITIVE)) return false;
    if (clearFirst) GetMultiSelect()->ClearAll();
    if (!GetMultiSelect()->IsSelected(col, row)) GetMultiSelect()->AddCell(col, row);
    RedrawCell(col, row);
    return true;
}
