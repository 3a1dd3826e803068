// The replay oracle's host: the VBScript interpreter runs recorded lines against App and Grid
// objects that carry each statement out on a grid document the way the automation members do
// (Grid.Cell, Grid.Rows, Grid.Columns, Grid.Properties, Grid.NumRows, App.Utility.Properties,
// and the table operations Sort, Group, Filter, Join and Copy with their default arguments).
// Only what recorded lines use is here.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "core/values/value_text.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/com/dispatch_object.h"
#include "platform/vbscript/vbscript.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gridtest {

using com::Args;
using com::Variant;

// The grids a replayed Join or Copy finds by name.
inline std::map<std::string, CqVanduGridDoc*>& ReplayDocuments() {
    static std::map<std::string, CqVanduGridDoc*> documents;
    return documents;
}

// An optional argument: its value, or the default when left out.
inline bool BoolArg(Args& a, std::size_t i, bool def) {
    return a.missing(i) ? def : a[i].convertedTo(VT_BOOL).boolVal != VARIANT_FALSE;
}
inline int IntArg(Args& a, std::size_t i, int def) {
    return a.missing(i) ? def : a[i].convertedTo(VT_I4).lVal;
}

class ReplayProperties final : public com::DispatchObject<ReplayProperties> {
public:
    QRb list;

    static const com::DispatchTable<ReplayProperties>& dispatchTable() {
        static const com::DispatchTable<ReplayProperties> table = [] {
            com::DispatchTable<ReplayProperties> t;
            using P = ReplayProperties;
            t.indexedProperty(
                "Value", DISPID_VALUE, {{"nPropertyId", VT_I4}}, VT_VARIANT,
                [](P& p, Args& a, Variant& r) { r = p.list.find(a.i4(0)).toVariant(); },
                [](P& p, Args& a) {
                    const QRb v(static_cast<const VARIANT&>(a.value()));
                    if (v.isempty())
                        p.list.del(a.i4(0));
                    else
                        p.list.set(v, a.i4(0), 1);
                });
            t.method("Remove", 1, {{"nPropertyId", VT_I4}}, VT_EMPTY,
                     [](P& p, Args& a, Variant&) { p.list.del(a.i4(0)); });
            t.indexedProperty(
                "String", 2, {{"sDelimiter", VT_BSTR}}, VT_BSTR,
                [](P& p, Args& a, Variant& r) {
                    r = Variant::fromUtf8(sprintrb(p.list.getrb(), 3, -1, a.utf8(0).c_str()));
                },
                [](P& p, Args& a) {
                    const std::string delimiter = a.utf8(0);
                    const std::string text = com::BstrToUtf8(a.value().bstrVal);
                    p.list = QRb::fromChain(sscanrb(text, delimiter.c_str(), false));
                });
            return t;
        }();
        return table;
    }
};

inline QRb ListOf(IDispatch* object) {
    ReplayProperties* p = com::ImplementationOf<ReplayProperties>(object);
    return p ? p->list : QRb();
}

inline Variant PropertiesVariant(const QRb& list) {
    auto p = com::make<ReplayProperties>();
    p->list = list;
    return Variant(static_cast<IDispatch*>(p.get()));
}

class ReplayGrid final : public com::DispatchObject<ReplayGrid> {
public:
    explicit ReplayGrid(CqVanduGridDoc* d) : doc(d) {}
    CqVanduGridDoc* doc;

    void ApplyEdited(const QRbl& columns) { doc->ApplyColumnChanges(columns); }

    void SetCell(int column, int row, const VARIANT& v) {
        // Nothing and Empty clear the cell; other values go in as text, parsed by the column's
        // type as typing into the grid does.
        if ((v.vt == VT_DISPATCH && !v.pdispVal) || v.vt == VT_EMPTY) {
            doc->SetCellValue(QRb(), column - 1, row - 1, true, false);
            return;
        }
        if (v.vt == VT_DISPATCH) {
            doc->SetCellValue(ListOf(v.pdispVal), column - 1, row - 1, false, false);
            return;
        }
        const CUGCell* shown = doc->GetCell(column - 1, row - 1);
        if (!shown) return;
        const CUGCell reference = *shown;
        CUGCell typed;
        typed.SetText(Variant(v).toUtf8());
        QRb value;
        if (doc->ParseCellText(&value, &typed, 0, &reference))
            doc->SetCellValue(value, column - 1, row - 1, true, false);
    }

    static const com::DispatchTable<ReplayGrid>& dispatchTable() {
        static const com::DispatchTable<ReplayGrid> table = [] {
            com::DispatchTable<ReplayGrid> t;
            using G = ReplayGrid;
            t.indexedProperty(
                "Cell", 5, {{"vCol", VT_I4}, {"nRow", VT_I4}}, VT_VARIANT,
                [](G& g, Args& a, Variant& r) {
                    r = g.doc->GetCellValue(a.i4(0) - 1, a.i4(1) - 1, false).toVariant();
                },
                [](G& g, Args& a) { g.SetCell(a.i4(0), a.i4(1), a.value()); });
            t.property(
                "NumRows", 1, VT_I4,
                [](G& g, Args&, Variant& r) { r = Variant(std::int32_t(g.doc->GetRowCount())); },
                [](G& g, Args& a) {
                    QRb args(a.value().lVal);
                    args.append(QRb(-1));
                    g.doc->SendMsg(8, args);
                });
            t.property(
                "Properties", 11, VT_DISPATCH,
                [](G& g, Args&, Variant& r) { r = PropertiesVariant(g.doc->m_rbGrid); },
                [](G& g, Args& a) { g.doc->SendMsg(9, ListOf(a.value().pdispVal)); });
            // The table operations as the automation members run them: the whole grid, keyed
            // by a shown column, the current-cell list holding (column - 1, 0).
            t.method("Sort", 14,
                     {com::Optional("vCol"), com::Optional("bReverse"),
                      com::Optional("bCaseSensitive"), com::Optional("bBlankLast")},
                     VT_EMPTY, [](G& g, Args& a, Variant&) {
                         const int key = g.doc->ListPosFromGridCol(IntArg(a, 0, 1) - 1);
                         g.doc->SortRows(key, {QPoint(key, 0)}, true, true, BoolArg(a, 1, false),
                                         BoolArg(a, 2, false), BoolArg(a, 3, true));
                     });
            t.method("Group", 15,
                     {com::Optional("vCol"), com::Optional("bCaseSensitive"),
                      com::Optional("bCheckClipboard")},
                     VT_EMPTY, [](G& g, Args& a, Variant&) {
                         const int key = g.doc->ListPosFromGridCol(IntArg(a, 0, 1) - 1);
                         g.doc->CollateRows(key, {QPoint(key, 0)}, true, true, BoolArg(a, 1, false),
                                            BoolArg(a, 2, false), false, true);
                     });
            t.method("Filter", 20,
                     {{"vCol", VT_VARIANT},
                      {"sFilter", VT_BSTR},
                      com::Optional("bCaseSensitive"),
                      com::Optional("bMatchEntireCell"),
                      com::Optional("bCheckClipboard")},
                     VT_EMPTY, [](G& g, Args& a, Variant&) {
                         const int key = g.doc->ListPosFromGridCol(IntArg(a, 0, 1) - 1);
                         g.doc->FilterRows(key, a.utf8(1), {QPoint(key, 0)}, true, true,
                                           BoolArg(a, 2, false), !BoolArg(a, 3, true),
                                           BoolArg(a, 4, false), false, true);
                     });
            t.method("Join", 16,
                     {{"sGridJoin", VT_BSTR},
                      com::Optional("bUnion"),
                      com::Optional("bInner"),
                      com::Optional("bOuter"),
                      com::Optional("bAddCol"),
                      com::Optional("vCol"),
                      com::Optional("vColKey"),
                      com::Optional("bCaseSensitive"),
                      com::Optional("bIgnoreBlanks")},
                     VT_EMPTY, [](G& g, Args& a, Variant&) {
                         auto it = ReplayDocuments().find(a.utf8(0));
                         if (it == ReplayDocuments().end()) throw std::runtime_error("no grid");
                         CqVanduGridDoc* other = it->second;
                         const bool unionRows = BoolArg(a, 1, true);
                         int key = -1, sourceKey = -1;
                         if (!unionRows && !a.missing(5)) {
                             key = g.doc->ListPosFromGridCol(IntArg(a, 5, 0) - 1);
                             sourceKey = other->ListPosFromGridCol(IntArg(a, 6, 0) - 1);
                         }
                         g.doc->JoinGrids(key, {QPoint(std::max(key, 0), 0)}, other, sourceKey,
                                          true, true, BoolArg(a, 7, false), BoolArg(a, 8, true),
                                          unionRows, BoolArg(a, 2, false), BoolArg(a, 3, false),
                                          BoolArg(a, 4, false));
                     });
            // Rows and Columns answer as methods of the grid: Grid.Rows.Add is written as a call
            // on the collection, so the collection object is this one with a member prefix.
            t.property("Rows", 9, VT_DISPATCH, [](G& g, Args&, Variant& r) {
                r = Variant(static_cast<IDispatch*>(com::make<Rows>(g.doc).get()));
            });
            t.indexedProperty("Columns", 8, {com::Optional("vColumnId")}, VT_VARIANT,
                              [](G& g, Args& a, Variant& r) {
                                  if (a.missing(0)) {
                                      r = Variant(
                                          static_cast<IDispatch*>(com::make<Columns>(g.doc).get()));
                                      return;
                                  }
                                  const int n = a[0].convertedTo(VT_I4).lVal;
                                  r = PropertiesVariant(g.doc->m_rblColumns.getat(n - 1));
                              });
            return t;
        }();
        return table;
    }

    class Rows final : public com::DispatchObject<Rows> {
    public:
        explicit Rows(CqVanduGridDoc* d) : doc(d) {}
        CqVanduGridDoc* doc;
        static const com::DispatchTable<Rows>& dispatchTable() {
            static const com::DispatchTable<Rows> table = [] {
                com::DispatchTable<Rows> t;
                using R = Rows;
                t.method("Add", 2, {{"oRow", VT_DISPATCH}, {"nRow", VT_I4}}, VT_EMPTY,
                         [](R& r, Args& a, Variant&) {
                             QRb args(a.i4(1) - 1);
                             args.append(ListOf(a.object(0)));
                             r.doc->SendMsg(2, args);
                         });
                t.method("Remove", 3, {{"nRow", VT_I4}}, VT_EMPTY,
                         [](R& r, Args& a, Variant&) { r.doc->SendMsg(1, QRb(a.i4(0) - 1)); });
                t.method("Assign", 4, {{"nRow", VT_I4}, {"oRow", VT_DISPATCH}}, VT_EMPTY,
                         [](R& r, Args& a, Variant&) {
                             r.doc->SetRow(a.i4(0) - 1, ListOf(a.object(1)));
                             r.doc->RefreshGrid(true, false, true, true);
                         });
                t.method("Exchange", 5, {{"nRow1", VT_I4}, {"nRow2", VT_I4}}, VT_EMPTY,
                         [](R& r, Args& a, Variant&) {
                             QRb args(a.i4(0) - 1);
                             args.append(QRb(a.i4(1) - 1));
                             r.doc->SendMsg(3, args);
                         });
                return t;
            }();
            return table;
        }
    };

    class Columns final : public com::DispatchObject<Columns> {
    public:
        explicit Columns(CqVanduGridDoc* d) : doc(d) {}
        CqVanduGridDoc* doc;
        static const com::DispatchTable<Columns>& dispatchTable() {
            static const com::DispatchTable<Columns> table = [] {
                com::DispatchTable<Columns> t;
                using C = Columns;
                t.method("Add", 2, {{"oColumn", VT_DISPATCH}, com::Optional("nIndex")}, VT_EMPTY,
                         [](C& c, Args& a, Variant&) {
                             QRbl list = c.doc->m_rblColumns;
                             const int at = a.missing(1) ? -1 : a[1].convertedTo(VT_I4).lVal;
                             if (at >= 0 && at < list.count())
                                 list.insertat(ListOf(a.object(0)), at, true);
                             else
                                 list.append(ListOf(a.object(0)));
                             c.doc->ApplyColumnChanges(list);
                         });
                t.method("Remove", 3, {{"vColumnId", VT_I4}}, VT_EMPTY,
                         [](C& c, Args& a, Variant&) {
                             QRbl list = c.doc->m_rblColumns;
                             list.delat(a.i4(0) - 1);
                             c.doc->ApplyColumnChanges(list);
                         });
                t.method("Assign", 4, {{"vColumnId", VT_I4}, {"oColumn", VT_DISPATCH}}, VT_EMPTY,
                         [](C& c, Args& a, Variant&) {
                             QRbl list = c.doc->m_rblColumns;
                             list.setat(a.i4(0) - 1, ListOf(a.object(1)));
                             c.doc->ApplyColumnChanges(list);
                         });
                t.method("Exchange", 5, {{"id1", VT_I4}, {"id2", VT_I4}}, VT_EMPTY,
                         [](C& c, Args& a, Variant&) {
                             QRbl list = c.doc->m_rblColumns;
                             const QRb first = list.getat(a.i4(0) - 1);
                             const QRb second = list.getat(a.i4(1) - 1);
                             list.setat(a.i4(0) - 1, second);
                             list.setat(a.i4(1) - 1, first);
                             c.doc->ApplyColumnChanges(list);
                         });
                return t;
            }();
            return table;
        }
    };
};

class ReplayApp final : public com::DispatchObject<ReplayApp> {
public:
    static const com::DispatchTable<ReplayApp>& dispatchTable() {
        static const com::DispatchTable<ReplayApp> table = [] {
            com::DispatchTable<ReplayApp> t;
            // App.Utility.Properties: the utility object is the application itself here.
            t.property("Utility", 1, VT_DISPATCH, [](ReplayApp& app, Args&, Variant& r) {
                r = Variant(static_cast<IDispatch*>(&app));
            });
            t.property("Properties", 2, VT_DISPATCH,
                       [](ReplayApp&, Args&, Variant& r) { r = PropertiesVariant(QRb()); });
            return t;
        }();
        return table;
    }
};

// Runs the lines on the document; the error text, empty when every line ran.
inline std::string Replay(CqVanduGridDoc& doc, const std::vector<std::string>& lines) {
    auto grid = com::make<ReplayGrid>(&doc);
    auto app = com::make<ReplayApp>();
    vbs::Engine engine;
    engine.setItemResolver([&](std::u16string_view name) -> com::ComPtr<IDispatch> {
        if (name == u"Grid") return com::ComPtr<IDispatch>(grid.get());
        if (name == u"App") return com::ComPtr<IDispatch>(app.get());
        return nullptr;
    });
    engine.addNamedItem(u"Grid");
    engine.addNamedItem(u"App");
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // The replay's own edits are not recorded again.
    CqVanduState quiet(CqVanduState::esNoRecord);
    vbs::ScriptError error;
    if (engine.execute(com::Utf8ToUtf16(text), &error)) return {};
    return "line " + std::to_string(error.line + 1) + ": " + com::Utf16ToUtf8(error.description);
}

} // namespace gridtest
