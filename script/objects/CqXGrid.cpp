// The Grid proxy and the Columns and Rows collections. Every change goes through the grid
// document: its edit messages (rows) or its column-list application (columns), so that the
// changes can be undone and mark the grid modified.
#include "script/objects/CqXGrid.h"

#include "app/CqVanduApp.h"
#include "app/automation_args.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/services/trackers.h"
#include "core/text/fn_paths.h"
#include "core/text/str_helpers.h"
#include "core/values/value_codes.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/grid_codes.h"
#include "script/automation/kelvo_typelib_ids.h"
#include "script/objects/CqXDocuments.h"
#include "script/objects/CqXProperties.h"

#include <algorithm>

KV_IMPLEMENT_DYNAMIC(CqXGrid, CJxCmdTarget)
KV_IMPLEMENT_DYNAMIC(CqXColumns, CJxCmdTarget)
KV_IMPLEMENT_DYNAMIC(CqXRows, CJxCmdTarget)

using com::Args;
using com::DispatchError;
using com::Variant;

namespace {

constexpr DISPID kFirstForwarded = 1;
constexpr DISPID kLastForwarded = 20;

[[noreturn]] void Raise(std::uint16_t code, std::string description) {
    throw DispatchError::withCode(code, std::move(description));
}

// How a column argument names the column in a message: a label in quotes, a number as it is.
std::string ColumnArgText(const VARIANT& column) {
    std::string text;
    VariantToString(text, &column, "");
    return column.vt == VT_BSTR ? "\"" + text + "\"" : text;
}

[[noreturn]] void NoSuchColumn(const VARIANT& column) {
    Raise(kAutomationErrBadIndex, "The grid has no column " + ColumnArgText(column) + ".");
}

[[noreturn]] void NoSuchRow(std::int32_t row, int count) {
    Raise(kAutomationErrBadIndex,
          "The grid has no row " + std::to_string(row) + " (it has " + RowsText(count) + ").");
}

struct ChangeScope {
    CqAutomationTracker automation;
    CqInterfaceTracker iface;
};

Variant Nothing() {
    return Variant(static_cast<IDispatch*>(nullptr));
}

const VARIANT& Arg(Args& a, std::size_t i) {
    static const Variant missing = Variant::missing();
    return i < a.size() ? static_cast<const VARIANT&>(a[i]) : missing;
}

bool IsOpen(CDocument* doc) {
    const std::vector<CDocument*> open = CqXDocuments::CurrentList();
    return doc && std::find(open.begin(), open.end(), doc) != open.end();
}

CqVanduGridDoc* GridOf(CDocument* doc) {
    if (auto* grid = dynamic_cast<CqVanduGridDoc*>(doc)) return grid;
    const auto& peer = CqXGrid::PeerGridOf();
    if (doc && peer) return dynamic_cast<CqVanduGridDoc*>(peer(doc));
    return nullptr;
}

bool IsScriptDocument(CDocument* doc) {
    CqVanduApp* app = theApp();
    return doc && app && app->m_isScriptDocument && app->m_isScriptDocument(doc);
}

// The script document running a procedure now, and whether it opened a document meanwhile.
CDocument* g_pRunningScript = nullptr;
bool g_bRunningScriptOpened = false;

CqVanduGridDoc* ActiveGrid() {
    CqVanduApp* app = theApp();
    CDocument* active = app ? app->GetActiveDocument() : nullptr;
    return GridOf(active);
}

} // namespace

// ---- Grid proxy ----------------------------------------------------------------------------

CqXGrid::CqXGrid() {
    SetAutomationIIDs(&IID_IKelvoGrid, &GUID_NULL);
}

HRESULT CqXGrid::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Grid;
    return S_OK;
}

std::function<CDocument*(CDocument*)>& CqXGrid::PeerGridOf() {
    static std::function<CDocument*(CDocument*)> peer;
    return peer;
}

CqXGrid::ScriptRunScope::ScriptRunScope(CDocument* script)
    : m_pSaved(g_pRunningScript), m_bSavedFollows(g_bRunningScriptOpened) {
    g_pRunningScript = script;
    g_bRunningScriptOpened = false;
}

CqXGrid::ScriptRunScope::~ScriptRunScope() {
    g_pRunningScript = m_pSaved;
    g_bRunningScriptOpened = m_bSavedFollows;
}

void CqXGrid::NoteOpenedByScript() {
    if (g_pRunningScript) g_bRunningScriptOpened = true;
}

CqVanduGridDoc* CqXGrid::Resolve() const {
    if (!m_strSelected.empty()) {
        std::string name = m_strSelected;
        fnsetpbe(&name, nullptr, nullptr, "qvg", false);
        if (CDocument* found = CqVanduApp::FindDocument(name, 0))
            return dynamic_cast<CqVanduGridDoc*>(found);
        // A saved grid is also found by its title (the file's name).
        for (CDocument* doc : CqXDocuments::CurrentList()) {
            const std::string& path = doc->GetPathName();
            const std::string file = path.substr(path.find_last_of('/') + 1);
            if (!path.empty() && (strieq(file.c_str(), name.c_str()) ||
                                  strieq(doc->GetTitle().c_str(), name.c_str())))
                if (auto* grid = dynamic_cast<CqVanduGridDoc*>(doc)) return grid;
        }
        return nullptr;
    }
    if (m_pDoc) {
        if (!IsOpen(m_pDoc)) return nullptr;
        if (auto* grid = dynamic_cast<CqVanduGridDoc*>(m_pDoc)) return grid;
        if (!IsScriptDocument(m_pDoc)) return nullptr;
        // A formula the grid evaluates meanwhile still reads its own grid.
        if (m_pDoc == g_pRunningScript && g_bRunningScriptOpened &&
            !CqVanduState::IsSet(CqVanduState::esFormulaEval))
            if (CqVanduGridDoc* active = ActiveGrid()) return active;
        if (CqVanduGridDoc* peer = GridOf(m_pDoc)) return peer;
        return dynamic_cast<CqVanduGridDoc*>(theApp() ? theApp()->GetActiveDocument() : nullptr);
    }
    return ActiveGrid();
}

HRESULT CqXGrid::Invoke(DISPID id, REFIID riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) {
    if (!IsDisconnected() && id >= kFirstForwarded && id <= kLastForwarded)
        if (CqVanduGridDoc* grid = Resolve())
            return grid->GetIDispatch(false)->Invoke(id, riid, lcid, flags, params, result,
                                                     excepInfo, argErr);
    // No grid: getters answer their empty value, puts and methods do nothing.
    return CJxCmdTarget::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
}

const com::DispatchTable<CqXGrid>& CqXGrid::dispatchTable() {
    static const com::DispatchTable<CqXGrid> table = [] {
        using X = CqXGrid;
        com::DispatchTable<X> t;
        const auto none = [](X&, Args&, Variant&) {};
        const auto nothing = [](X&, Args&, Variant& r) { r = Nothing(); };
        const auto zero = [](X&, Args&, Variant& r) { r = Variant(std::int32_t(0)); };
        const auto ignore = [](X&, Args&) {};
        // Members 1 to 20: what answers when no grid resolves (names and arguments as the
        // grid document's own).
        t.property("NumRows", 1, VT_I4, zero, ignore);
        t.property("NumCols", 2, VT_I4, zero, ignore);
        t.method("DataRead", 3, {com::Optional("nType")}, VT_BOOL,
                 [](X&, Args&, Variant& r) { r = Variant(false); });
        t.method("DataWrite", 4, {}, VT_EMPTY, none);
        t.indexedProperty("Cell", 5, {com::Optional("vCol"), com::Optional("nRow")}, VT_VARIANT,
                          none, ignore);
        t.method("CellText", 6, {com::Optional("vCol"), com::Optional("nRow")}, VT_BSTR,
                 [](X&, Args&, Variant& r) { r = Variant::fromUtf8(""); });
        t.method("CellProperties", 7, {com::Optional("vCol"), com::Optional("nRow")}, VT_DISPATCH,
                 nothing);
        t.property("Columns", 8, VT_DISPATCH, nothing);
        t.property("Rows", 9, VT_DISPATCH, nothing);
        t.method("Refresh", 10, {}, VT_EMPTY, none);
        t.property("Properties", 11, VT_DISPATCH, nothing, ignore);
        t.property("CurrentRow", 12, VT_I4, zero, ignore);
        t.property("CurrentCol", 13, VT_I4, zero, ignore);
        const std::vector<com::Param> any9 = {
            com::Optional("a1"), com::Optional("a2"), com::Optional("a3"),
            com::Optional("a4"), com::Optional("a5"), com::Optional("a6"),
            com::Optional("a7"), com::Optional("a8"), com::Optional("a9")};
        t.method("Sort", 14, {any9.begin(), any9.begin() + 4}, VT_EMPTY, none);
        t.method("Group", 15, {any9.begin(), any9.begin() + 3}, VT_EMPTY, none);
        t.method("Join", 16, any9, VT_EMPTY, none);
        t.property("LinkProperties", 17, VT_DISPATCH, nothing, ignore);
        t.property("TableProperties", 18, VT_DISPATCH, nothing, ignore);
        t.method("Copy", 19, {any9.begin(), any9.begin() + 7}, VT_EMPTY, none);
        t.method("Filter", 20, {any9.begin(), any9.begin() + 5}, VT_EMPTY, none);
        t.property(
            "Selected", 21, VT_BSTR,
            [](X& x, Args&, Variant& r) {
                CqVanduGridDoc* grid = x.Resolve();
                if (!grid)
                    r = Variant::fromUtf8("* (Nothing)");
                else if (x.m_strSelected.empty())
                    r = Variant::fromUtf8("* (" + grid->GetDocName() + ")");
                else
                    r = Variant::fromUtf8(x.m_strSelected);
            },
            [](X& x, Args& a) {
                const std::string text = com::BstrToUtf8(a.value().bstrVal);
                x.m_strSelected = !text.empty() && text[0] == '*' ? std::string() : text;
            });
        const auto document = [](X& x, Args&, Variant& r) {
            CqVanduGridDoc* grid = x.Resolve();
            r = grid ? Variant(grid->GetIDispatch(false)) : Nothing();
        };
        t.property("Document", 22, VT_DISPATCH, document);
        t.property("_Document", DISPID_VALUE, VT_DISPATCH, document, nullptr, com::kMemberHidden);
        return t;
    }();
    return table;
}

// ---- Collections ---------------------------------------------------------------------------

template <class Derived> CqVanduGridDoc* CqXGridCollection<Derived>::Doc() const {
    if (!m_pDocDispatch || m_pDocDispatch->isDisconnected()) return nullptr;
    return dynamic_cast<CqVanduGridDoc*>(m_pDocDispatch->Document());
}

template <class Derived> void CqXGridCollection<Derived>::Bind(CqVanduGridDoc* doc) {
    if (!doc) return;
    m_pDocDispatch = com::ComPtr<CqVanduDocDispatch>(
        com::ImplementationOf<CqVanduDocDispatch>(doc->GetIDispatch(false)));
}

template <class Derived> HRESULT CqXGridCollection<Derived>::EnumSkip(std::uint32_t count) {
    const int left = ElementCount() - m_nPos;
    m_nPos += int(count);
    return left < int(count) ? S_FALSE : S_OK;
}

// ---- Columns -------------------------------------------------------------------------------

CqXColumns::CqXColumns(CqVanduGridDoc* doc) {
    SetAutomationIIDs(&IID_IKelvoColumns, &GUID_NULL);
    Bind(doc);
}

HRESULT CqXColumns::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Columns;
    return S_OK;
}

Variant CqXColumns::NewVariant(CqVanduGridDoc* doc) {
    return Variant(com::make<CqXColumns>(doc)->GetIDispatch(false));
}

int CqXColumns::ElementCount() const {
    CqVanduGridDoc* doc = Doc();
    return doc ? doc->m_rblColumns.count() : 0;
}

int CqXColumns::Find(const VARIANT& value) const {
    CqVanduGridDoc* doc = Doc();
    if (!doc) return -1;
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    const int count = doc->m_rblColumns.count();
    if (v->vt == VT_BSTR) {
        const std::string label = com::BstrToUtf8(v->bstrVal);
        for (int i = 0; i < count; ++i)
            if (strieq(static_cast<std::string>(doc->m_rblColumns.getat(i).find(colcode::Label))
                           .c_str(),
                       label.c_str()))
                return i;
        return -1;
    }
    Variant number;
    if (VariantIsMissing(v) || FAILED(VariantChangeType(&number, v, 0, VT_I4))) return -1;
    const int n = number.lVal;
    return n >= 1 && n <= count ? n - 1 : -1;
}

HRESULT CqXColumns::EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) {
    CqVanduGridDoc* doc = Doc();
    std::uint32_t given = 0;
    while (doc && given < count && m_nPos < doc->m_rblColumns.count()) {
        CqXProperties::NewVariant(doc->m_rblColumns.getat(m_nPos)).copyTo(&items[given]);
        ++m_nPos;
        ++given;
    }
    if (fetched) *fetched = given;
    return given < count ? S_FALSE : S_OK;
}

namespace {

QRb PropertiesList(const VARIANT& v) {
    CqXProperties* p = CqXPropertiesOf(v);
    if (!p)
        Raise(kAutomationErrBadArgument,
              "The argument is not a Properties object (App.Utility.Properties makes one).");
    return p->m_rb;
}

} // namespace

const com::DispatchTable<CqXColumns>& CqXColumns::dispatchTable() {
    static const com::DispatchTable<CqXColumns> table = [] {
        using C = CqXColumns;
        com::DispatchTable<C> t;
        t.property("Count", 1, VT_I4,
                   [](C& c, Args&, Variant& r) { r = Variant(std::int32_t(c.ElementCount())); });
        t.indexedProperty("Item", DISPID_VALUE, {{"vColumnId", VT_VARIANT}}, VT_DISPATCH,
                          [](C& c, Args& a, Variant& r) {
                              const int at = c.Find(a[0]);
                              r = at < 0
                                      ? Nothing()
                                      : CqXProperties::NewVariant(c.Doc()->m_rblColumns.getat(at));
                          });
        t.method("Assign", 4, {{"vColumnId", VT_VARIANT}, {"Properties", VT_VARIANT}}, VT_EMPTY,
                 [](C& c, Args& a, Variant&) {
                     ChangeScope scope;
                     const int at = c.Find(a[0]);
                     if (at < 0) NoSuchColumn(a[0]);
                     const QRb list = PropertiesList(a[1]);
                     CqVanduGridDoc* doc = c.Doc();
                     if (list.find(colcode::Index) !=
                         doc->m_rblColumns.getat(at).find(colcode::Index))
                         Raise(kAutomationErrBadArgument,
                               "The Properties describe another column than " +
                                   ColumnArgText(a[0]) + " (their index differs).");
                     doc->SendMsg(gridedit::emSetColumn, list);
                 });
        t.method("Add", 2, {{"Properties", VT_VARIANT}, com::Optional("vColumnIndex")}, VT_EMPTY,
                 [](C& c, Args& a, Variant&) {
                     ChangeScope scope;
                     QRb list = PropertiesList(a[0]);
                     CqVanduGridDoc* doc = c.Doc();
                     const VARIANT& where = Arg(a, 1);
                     Variant number;
                     const int index = VariantIsMissing(&where) ||
                                               FAILED(VariantChangeType(&number, &where, 0, VT_I4))
                                           ? -1
                                           : number.lVal;
                     const int count = doc->m_rblColumns.count();
                     const int at = index >= 0 && index < count ? index : count;
                     // One insert message: a blank cell per row, then the column's properties
                     // (its position is the message's own).
                     QRb args(at);
                     for (int r = 0; r < doc->m_rblRows.count(); ++r)
                         args.append(QRb::fromChain(adads_newrb(RTVOID)));
                     while (list.del(colcode::Index)) {
                     }
                     args.append(list);
                     doc->SendMsg(gridedit::emInsertColumn, args);
                 });
        t.method("Remove", 3, {{"vColumnId", VT_VARIANT}}, VT_EMPTY, [](C& c, Args& a, Variant&) {
            ChangeScope scope;
            const int at = c.Find(a[0]);
            if (at < 0) NoSuchColumn(a[0]);
            c.Doc()->SendMsg(gridedit::emDeleteColumn, QRb(at));
        });
        t.method("Exchange", 5, {{"vColumnId1", VT_VARIANT}, {"vColumnId2", VT_VARIANT}}, VT_EMPTY,
                 [](C& c, Args& a, Variant&) {
                     ChangeScope scope;
                     const int first = c.Find(a[0]);
                     const int second = c.Find(a[1]);
                     if (first < 0) NoSuchColumn(a[0]);
                     if (second < 0) NoSuchColumn(a[1]);
                     CqVanduGridDoc* doc = c.Doc();
                     // A hidden column has no grid column of its own: the grid column found
                     // for it is the visible one before it, which must not be exchanged.
                     const int gridFirst = doc->GridColFromListPos(first);
                     const int gridSecond = doc->GridColFromListPos(second);
                     const bool bothShown = gridFirst >= 0 && gridSecond >= 0 &&
                                            doc->ListPosFromGridCol(gridFirst) == first &&
                                            doc->ListPosFromGridCol(gridSecond) == second;
                     if (bothShown) {
                         QRb args(gridFirst);
                         args.append(QRb(gridSecond));
                         doc->SendMsg(gridedit::emExchangeColumns, args);
                         return;
                     }
                     // A hidden column has no place among the grid's columns to exchange
                     // by message: the column list is applied as changed.
                     QRbl columns = doc->m_rblColumns;
                     const QRb one = columns.getat(first);
                     const QRb other = columns.getat(second);
                     columns.setat(first, other);
                     columns.setat(second, one);
                     doc->ApplyColumnChanges(columns);
                 });
        t.property(
            "_NewEnum", DISPID_NEWENUM, VT_UNKNOWN,
            [](C& c, Args&, Variant& r) {
                c.m_nPos = 0;
                r = Variant(static_cast<IUnknown*>(&c.m_xEnum));
            },
            nullptr, com::kMemberRestricted | com::kMemberHidden);
        return t;
    }();
    return table;
}

// ---- Rows ----------------------------------------------------------------------------------

CqXRows::CqXRows(CqVanduGridDoc* doc) {
    SetAutomationIIDs(&IID_IKelvoRows, &GUID_NULL);
    Bind(doc);
}

HRESULT CqXRows::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Rows;
    return S_OK;
}

Variant CqXRows::NewVariant(CqVanduGridDoc* doc) {
    return Variant(com::make<CqXRows>(doc)->GetIDispatch(false));
}

int CqXRows::ElementCount() const {
    CqVanduGridDoc* doc = Doc();
    return doc ? doc->GetRowCount() : 0;
}

HRESULT CqXRows::EnumNext(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) {
    CqVanduGridDoc* doc = Doc();
    std::uint32_t given = 0;
    while (doc && given < count && m_nPos < doc->GetRowCount()) {
        CqXProperties::NewVariant(doc->GetRow(m_nPos)).copyTo(&items[given]);
        ++m_nPos;
        ++given;
    }
    if (fetched) *fetched = given;
    return given < count ? S_FALSE : S_OK;
}

namespace {

QRb RowMessage(int row, const QRb& values) {
    QRb args(row);
    args.append(values);
    return args;
}

// The document's current row, 1-based; -1 when there is none.
std::int32_t CurrentRow(CqVanduGridDoc* doc) {
    CqVanduCug* ctrl = doc->GetGridCtrl();
    const long row = ctrl ? ctrl->GetCurrentRow() : -1;
    return row >= 0 ? std::int32_t(row + 1) : -1;
}

} // namespace

const com::DispatchTable<CqXRows>& CqXRows::dispatchTable() {
    static const com::DispatchTable<CqXRows> table = [] {
        using R = CqXRows;
        com::DispatchTable<R> t;
        t.property("Count", 1, VT_I4, [](R& r, Args&, Variant& out) {
            out = Variant(std::int32_t(r.ElementCount()));
        });
        t.indexedProperty("Item", DISPID_VALUE, {{"nRow", VT_I4}}, VT_DISPATCH,
                          [](R& r, Args& a, Variant& out) {
                              const std::int32_t n = a.i4(0);
                              if (n < 1 || n > r.ElementCount()) NoSuchRow(n, r.ElementCount());
                              out = CqXProperties::NewVariant(r.Doc()->GetRow(n - 1));
                          });
        t.method("Add", 2, {{"oRow", VT_VARIANT}, com::Optional("nRow")}, VT_EMPTY,
                 [](R& r, Args& a, Variant&) {
                     ChangeScope scope;
                     const QRb values = PropertiesList(a[0]);
                     CqVanduGridDoc* doc = r.Doc();
                     const VARIANT& where = Arg(a, 1);
                     Variant number;
                     const std::int32_t n =
                         VariantIsMissing(&where) ||
                                 FAILED(VariantChangeType(&number, &where, 0, VT_I4))
                             ? CurrentRow(doc)
                             : number.lVal;
                     if (n == -1 && VariantIsMissing(&where))
                         Raise(kAutomationErrBadIndex,
                               "Rows.Add needs a row number: the grid has no current row.");
                     // A row goes before an existing one; none is added after the last.
                     if (n < 1 || n > r.ElementCount()) NoSuchRow(n, r.ElementCount());
                     doc->SendMsg(gridedit::emInsertRow, RowMessage(n - 1, values));
                 });
        t.method("Remove", 3, {{"nRow", VT_I4}}, VT_EMPTY, [](R& r, Args& a, Variant&) {
            ChangeScope scope;
            const std::int32_t n = a.i4(0);
            if (n < 1 || n > r.ElementCount()) NoSuchRow(n, r.ElementCount());
            r.Doc()->SendMsg(gridedit::emDeleteRow, QRb(n - 1));
        });
        t.method("Assign", 4, {{"nRow", VT_I4}, {"oRow", VT_VARIANT}}, VT_EMPTY,
                 [](R& r, Args& a, Variant&) {
                     ChangeScope scope;
                     const std::int32_t n = a.i4(0);
                     if (n < 1 || n > r.ElementCount()) NoSuchRow(n, r.ElementCount());
                     const QRb values = PropertiesList(a[1]);
                     CqVanduGridDoc* doc = r.Doc();
                     // Through the edit messages (the new row in, the old one out), kept as
                     // one step, so one undo gives the row back as it was.
                     doc->RunAsOneStep([&] {
                         return doc->SendMsg(gridedit::emInsertRow, RowMessage(n - 1, values)) &&
                                doc->SendMsg(gridedit::emDeleteRow, QRb(n));
                     });
                 });
        t.method("Exchange", 5, {{"nRow1", VT_I4}, {"nRow2", VT_I4}}, VT_EMPTY,
                 [](R& r, Args& a, Variant&) {
                     ChangeScope scope;
                     const std::int32_t one = a.i4(0), other = a.i4(1);
                     const int count = r.ElementCount();
                     if (one < 1 || one > count) NoSuchRow(one, count);
                     if (other < 1 || other > count) NoSuchRow(other, count);
                     QRb args(one - 1);
                     args.append(QRb(other - 1));
                     r.Doc()->SendMsg(gridedit::emExchangeRows, args);
                     r.Doc()->InvalidateGrid(false);
                 });
        t.property(
            "_NewEnum", DISPID_NEWENUM, VT_UNKNOWN,
            [](R& r, Args&, Variant& out) {
                r.m_nPos = 0;
                out = Variant(static_cast<IUnknown*>(&r.m_xEnum));
            },
            nullptr, com::kMemberRestricted | com::kMemberHidden);
        return t;
    }();
    return table;
}
