// The display of formula cells and the computing of the visible ones before the grid paints:
// a paint shows results computed beforehand (a missing one is asked for and computed right
// after the paint, outside it), so no script runs while Qt paints; outside a paint (a script
// reading a cell, a search, a write) a formula is computed when it is asked for. Called by the
// cell display (grid_cells.cpp) and the grid view.
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduState.h"
#include "core/services/code_tables.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_formula.h"
#include "platform/com/bstr.h"
#include "platform/vbscript/lexer.h"
#include "script/editor/editor_colours.h"

#include <QColor>
#include <QMetaObject>
#include <QScrollBar>

#include <algorithm>
#include <cctype>

namespace {

const QColor kResultWithoutPeer(255, 0, 0);
const QColor kNameWithoutPeer(0, 0, 128);
const QColor kErrorCell(255, 0, 0);
const std::string kFormulaFailedText = "#";
const std::string kNotComputedText = "...";

} // namespace

std::string FormulaLabelPart(const std::string& label) {
    std::string part;
    for (const char ch : label)
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') part.push_back(ch);
    return part;
}

bool IsFormulaIdentifier(const std::string& name) {
    // As the language reads names: a letter first (any character past ASCII counts, but for the
    // two it takes as blanks), then letters, digits and "_"; no keyword, nor Rem (a comment).
    const std::u16string text = com::Utf8ToUtf16(name);
    const auto start = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
               (c >= 0x80 && c != 0xA0 && c != 0xFEFF);
    };
    const auto inside = [&start](char16_t c) {
        return start(c) || c >= 0x80 || (c >= u'0' && c <= u'9') || c == u'_';
    };
    if (text.empty() || !start(text.front()) || !std::all_of(text.begin(), text.end(), inside))
        return false;
    return vbs::KeywordOf(text) == vbs::Kw::None && vbs::LowerName(text) != u"rem";
}

bool CqVanduGridDoc::ShowFormulaCell(CUGCell* cell) {
    std::string name;
    const int kind = GetFormulaType(&name, false);
    if (kind <= 0) return false;
    const int column = m_cache.nColumn;
    const int row = m_cache.nRow;
    std::string text;
    QColor colour;
    if (IsFormulaActive()) {
        text = FormulaResult(name, kind, column, row);
        colour = PeerEditorColour(GetFormulaDocument(false), jxcatFormula, kResultWithoutPeer);
    }
    if (m_nFormulaState == kFormulaScriptError) {
        text = kFormulaFailedText;
    } else if (kind == Vandu::ftEval &&
               (!FormulaExpressionsOn() || !GridFolderTrusted(GetPathName()))) {
        // An expression that would not be evaluated shows "..." whatever the state of the
        // script: a grid just opened (formulas not started yet) shows no source text either.
        text = kNotComputedText;
    } else if (m_nFormulaState == kFormulasOff || m_nFormulaState == kFormulasStopped) {
        // A formula that is not computed (formulas off, or not started since the grid opened)
        // shows "...": its function's name would pass for a value of the cell. Only the cell
        // whose formula failed names its function, in red, so the user can find the fault.
        const bool failed = m_ptErrorCell == QPoint(column, row);
        text = failed ? name : kNotComputedText;
        colour = failed ? kErrorCell
                        : PeerEditorColour(GetFormulaDocument(false),
                                           kind == Vandu::ftEval ? jxcatStrings : jxcatFunctions,
                                           kNameWithoutPeer);
    }
    cell->SetText(text);
    if (colour.isValid()) cell->SetTextColor(colour);
    return true;
}

std::string CqVanduGridDoc::FormulaResult(const std::string& name, int kind, int column, int row) {
    if (const std::string* known = m_formulaResults.Find(column, row)) return *known;
    if (CqVanduState::IsSet(CqVanduState::esGridPainting)) {
        RequestFormulaPreparation(column, row);
        return {};
    }
    std::string text = ComputeFormula(name, kind, column, row);
    if (m_formulaResults.m_bStoring) m_formulaResults.Store(column, row, text);
    return text;
}

void CqVanduGridDoc::RequestFormulaPreparation(int column, int row) {
    m_formulaResults.Want(column, row);
    CqVanduCug* ctrl = GetGridCtrl();
    if (!ctrl || m_formulaResults.m_bPreparePending) return;
    m_formulaResults.m_bPreparePending = true;
    const std::weak_ptr<int> alive = m_formulaResults.Token();
    QMetaObject::invokeMethod(
        ctrl,
        [this, alive] {
            if (alive.expired()) return;
            m_formulaResults.m_bPreparePending = false;
            PrepareVisibleFormulas();
            if (CqVanduCug* grid = GetGridCtrl(); grid && grid->viewport())
                grid->viewport()->update();
        },
        Qt::QueuedConnection);
}

void CqVanduGridDoc::PrepareVisibleFormulas() {
    CqVanduCug* ctrl = GetGridCtrl();
    // A formula that scrolls the grid: the cells come in through the pass after the paint.
    if (!ctrl || CqVanduState::IsSet(CqVanduState::esFormulaEval)) return;
    int left = ctrl->GetLeftCol();
    int right = ctrl->GetRightCol();
    int top = static_cast<int>(ctrl->GetTopRow());
    int bottom = static_cast<int>(ctrl->GetBottomRow());
    m_formulaResults.TakeWanted(&left, &right, &top, &bottom);
    PrepareFormulaCells(left, right, top, bottom);
}

void CqVanduGridDoc::PrepareFormulaCells(int leftCol, int rightCol, int topRow, int bottomRow) {
    leftCol = std::max(0, leftCol);
    topRow = std::max(0, topRow);
    rightCol = std::min(rightCol, GetColCount(false) - 1);
    bottomRow = std::min(bottomRow, GetRowCount() - 1);
    m_formulaResults.KeepRange(leftCol, rightCol, topRow, bottomRow);
    if (!IsFormulaActive()) return;
    struct Storing {
        bool& flag;
        explicit Storing(bool& f) : flag(f) { flag = true; }
        ~Storing() { flag = false; }
    } storing(m_formulaResults.m_bStoring);
    for (int row = topRow; row <= bottomRow; ++row)
        for (int column = leftCol; column <= rightCol; ++column) {
            if (!IsFormulaActive()) return; // a failure switched formulas off
            if (m_formulaResults.Find(column, row)) continue;
            m_cache.bCellValid = false;
            GetCell(column, row); // the display computes the formula and keeps its result
        }
}

void PrepareFormulasWhenScrolled(CqVanduCug& ctrl, CqVanduGridDoc& doc) {
    const std::weak_ptr<int> alive = doc.m_formulaResults.Token();
    auto prepare = [&doc, &ctrl, alive] {
        if (!alive.expired() && doc.GetGridCtrl() == &ctrl) doc.PrepareVisibleFormulas();
    };
    QObject::connect(ctrl.verticalScrollBar(), &QScrollBar::valueChanged, &ctrl, prepare);
    QObject::connect(ctrl.horizontalScrollBar(), &QScrollBar::valueChanged, &ctrl, prepare);
}
