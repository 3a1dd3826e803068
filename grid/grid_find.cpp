// Find, replace and select in grid documents: the search over a grid's cells that the grid
// control's find reaches through the data source, the find, replace, repeat and select
// commands, and Replace All kept as one undoable step in every grid it changes.
#include "core/gridctl/CqVanduCug.h"
#include "core/gridctl/CqVanduCugHost.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "core/text/str_helpers.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_commands.h"
#include "grid/grid_table_ops.h"
#include "platform/fw/cmd_target.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGFindReplaceDialog.h"
#include "platform/gridkit/ug_defs.h"

#include <cstdio>

namespace {

// Both sides of an ignore-case comparison go to lower case.
std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Runs work with every open grid inside its own one-step bracket, so that a Replace All
// through several grids leaves one undoable step in each grid it changed.
bool RunInEveryGrid(const std::vector<CqVanduGridDoc*>& grids, size_t from,
                    const std::function<bool()>& work) {
    if (from >= grids.size()) return work();
    bool result = false;
    grids[from]->RunAsOneStep([&] {
        result = RunInEveryGrid(grids, from + 1, work);
        return true;
    });
    return result;
}

void InstallReplaceAllStep() {
    CqVanduCugHost& host = CqVanduCugHost::Instance();
    if (host.replaceAll) return;
    host.replaceAll = [](const std::function<bool()>& work) {
        return RunInEveryGrid(CqVanduTableDialogs::Instance().openGrids(), 0, work);
    };
}

} // namespace

bool CqVanduGridDoc::FindText(const std::string& text, int* column, long* row, long flags) {
    CqVanduCug::m_sFindPrevious = text;
    CqVanduCug::m_flagsFindPrevious = flags;
    const bool ignoreCase = (flags & UG_FIND_CASEINSENSITIVE) != 0;
    const bool partial = (flags & UG_FIND_PARTIAL) != 0;
    const bool up = (flags & UG_FIND_UP) != 0;
    const bool allColumns = (flags & UG_FIND_ALLCOLUMNS) != 0;
    const std::string pattern = ignoreCase ? Folded(text) : text;
    const bool fromPosition = *row != -1 && !(flags & QV_FIND_FROMTOP);
    const bool wrap = fromPosition && !(flags & (QV_FIND_ALLGRIDS | QV_FIND_FROMTOP));
    const int rows = GetRowCount();
    const int columns = GetColCount(false);

    auto matches = [&](int c, int r) {
        const CUGCell* cell = GetCell(c, r);
        if (!cell) return false;
        const std::string& shown = cell->GetText();
        if (shown == text) return true;
        const std::string compared = ignoreCase ? Folded(shown) : shown;
        return partial ? compared.find(pattern) != std::string::npos : compared == pattern;
    };
    auto pass = [&](bool fromHere, int* foundCol, int* foundRow) {
        int r = fromHere ? static_cast<int>(*row) : (up ? rows - 1 : 0);
        if (r < 0 || r >= rows) return false;
        const int step = up ? -1 : 1;
        bool first = true;
        for (; r >= 0 && r < rows; r += step, first = false) {
            int c, last;
            if (allColumns) {
                c = up ? columns - 1 : 0;
                last = up ? -1 : columns;
            } else {
                c = std::max(*column, 0);
                last = c + step;
            }
            if (fromHere && first && allColumns) c = std::max(*column, 0);
            for (; c != last && c >= 0 && c < columns; c += step) {
                if (fromHere && first && c == *column && r == *row) continue;
                if (matches(c, r)) {
                    *foundCol = c;
                    *foundRow = r;
                    return true;
                }
            }
        }
        return false;
    };

    int c = -1, r = -1;
    if (pass(fromPosition, &c, &r)) {
        *column = c;
        *row = r;
        char message[64];
        std::snprintf(message, sizeof message, "Specified text found at %d,%d.", r + 1, c + 1);
        CqVanduAgentManager::Instance().Results(message, true, false, true, false);
        return true;
    }
    if (!wrap) return false;
    PrintMessage("Passed the end of the document.", true, false, true);
    if (!pass(false, &c, &r)) return false;
    *column = c;
    *row = r;
    return true;
}

void CqVanduGridDoc::PrimeFindText() {
    CqVanduCug* ctrl = GetGridCtrl();
    int col = -1;
    long row = -1;
    if (!ctrl || !GetCurrentCell(&col, &row)) return;
    if (ctrl->IsEditing() && ctrl->GetEditCtrl() && ctrl->GetEditCtrl()->hasFocus()) {
        CqVanduCug::m_sFindPrevious =
            ctrl->GetEditCtrl()->textCursor().selectedText().toStdString();
        return;
    }
    if (!CqVanduCug::m_sFindPrevious.empty()) return;
    const QRb shown = GetCellValue(col, static_cast<int>(row), true);
    CqVanduCug::m_sFindPrevious = shown.isempty() ? std::string() : static_cast<std::string>(shown);
}

void CqVanduGridDoc::MapFindCommands() {
    InstallReplaceAllStep();
    struct Opening {
        unsigned id;
        int allColumns; // 0 off, 1 on, -1 unchanged
        bool replace;
        bool select;
        const char* title;
    };
    static const Opening openings[] = {
        {findcmd::Find, 0, false, false, "Find Single Column"},
        {findcmd::FindAllColumns, 1, false, false, "Find All Columns"},
        {findcmd::FindAllGrids, -1, false, false, "Find All Grids"},
        {findcmd::Replace, 0, true, false, "Replace Single Column"},
        {findcmd::ReplaceAllColumns, 1, true, false, "Replace All Columns"},
        {findcmd::ReplaceAllGrids, -1, true, false, "Replace All Grids"},
        {findcmd::SelectCurrentColumn, 0, false, true, "Select Single Column"},
        {findcmd::SelectAllColumns, 1, false, true, "Select All Columns"},
    };
    for (const Opening& o : openings) {
        MapCommand(o.id, [this, o] {
            CqVanduCug* ctrl = GetGridCtrl();
            if (!ctrl) return;
            if (o.select && (ctrl->IsEditing() || !GetCurrentCell(nullptr, nullptr))) return;
            PrimeFindText();
            if (o.allColumns >= 0) CUGCtrl::m_findInAllCols = o.allColumns == 1;
            ctrl->FindDialog(o.replace, o.select);
            if (CUGCtrl::m_findReplaceDialog)
                CUGCtrl::m_findReplaceDialog->setWindowTitle(QString::fromUtf8(o.title));
        });
        if (o.select)
            MapUpdate(o.id, [this](CCmdUI* ui) {
                ui->Enable(GetGridCtrl() && !GetGridCtrl()->IsEditing() &&
                           GetCurrentCell(nullptr, nullptr));
            });
    }
    for (unsigned id : {findcmd::RepeatFind, findcmd::RepeatFindUp}) {
        MapCommand(id, [this, id] {
            CqVanduCug* ctrl = GetGridCtrl();
            if (!ctrl) return;
            // With nothing searched yet this is Find, primed with the current cell's text.
            if (CqVanduCug::m_sFindPrevious.empty()) {
                RouteCommand(findcmd::Find);
                return;
            }
            PrimeFindText();
            long flags = CqVanduCug::m_flagsFindPrevious & ~UG_FIND_UP;
            if (id == findcmd::RepeatFindUp) flags |= UG_FIND_UP;
            CqVanduCug::m_flagsFindPrevious = flags;
            CqVanduCug::FindNextAll(ctrl, CqVanduCug::m_sFindPrevious, "", flags, false, false);
        });
    }
}
