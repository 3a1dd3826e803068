// Shared fixture of the grid document tests: a Qt application for the grid kit, the agent
// manager's record and message slots captured the way the application's services treat them
// (no line while undoing, redoing or unrecorded), a fixed currency locale, and a small typed
// grid: Name (text), Qty (long), Note (hidden text), Price (currency), Data (binary), Ok (bool).
#pragma once

#include "core/services/CqVanduAgentManager.h"
#include "core/services/CqVanduState.h"
#include "core/values/resbuf.h"
#include "core/values/value_text.h"
#include "grid/CqVanduGridDoc.h"
#include "tests/qt_app.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace gridtest {

inline std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
inline std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

inline void CaptureCommand(const char* line) {
    if (CqVanduState::IsSet(CqVanduState::esUndoRedo | CqVanduState::esNoRecord)) return;
    Lines().push_back(line ? line : "");
}
inline std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}
inline void CaptureResults(const char* text, bool, bool, bool, bool error) {
    (error ? Errors() : Messages()).push_back(text ? text : "");
}

// A locale record with a dollar sign and a decimal point, so that texts are the same everywhere.
inline const lconv* DollarLocale() {
    static lconv record = [] {
        lconv l{};
        static char point[] = ".", empty[] = "", comma[] = ",", dollar[] = "$";
        l.decimal_point = point;
        l.mon_decimal_point = point;
        l.thousands_sep = comma;
        l.mon_thousands_sep = comma;
        l.currency_symbol = dollar;
        l.grouping = empty;
        l.mon_grouping = empty;
        return l;
    }();
    return &record;
}

struct GridTest : ::testing::Test {
    GridTest() {
        EnsureQApp();
        auto& m = CqVanduAgentManager::Instance();
        m.pfnCommand = CaptureCommand;
        m.pfnResults = CaptureResults;
        CqVanduGridDoc::SetCellLocale(DollarLocale());
        Lines().clear();
        Errors().clear();
        Messages().clear();
    }
    ~GridTest() override {
        auto& m = CqVanduAgentManager::Instance();
        m.pfnCommand = nullptr;
        m.pfnResults = nullptr;
        CqVanduGridDoc::SetCellLocale(nullptr);
    }
};

// A column definition with a label and an OLE DB type (0: none).
inline QRb Column(const char* label, int oleDbType, bool hidden = false) {
    QRb c(6, label);
    if (oleDbType) c.append(colcode::Type, oleDbType);
    if (hidden) c.append(colcode::Hidden, 1);
    return c;
}

inline QRb Text(const char* s) {
    return QRb(s);
}
inline QRb Void() {
    return QRb::fromChain(adads_newrb(RTVOID));
}
inline QRb Currency(std::int64_t scaled) {
    resbuf* rb = adads_newrb(RTINT64A);
    rb->resval.rlong64 = scaled;
    return QRb::fromChain(rb);
}
inline QRb Binary(const std::string& bytes) {
    return QRb::fromChain(
        rbbuild(RTBINARY, static_cast<long>(bytes.size()), static_cast<const void*>(bytes.data())));
}

// Fills a document with the typed fixture grid (4 rows) as if it had just been opened.
inline void FillTypedGrid(CqVanduGridDoc& doc) {
    doc.m_rblColumns.empty();
    doc.m_rblRows.empty();
    for (const QRb& c : {Column("Name", 0), Column("Qty", 3), Column("Note", 0, true),
                         Column("Price", 6), Column("Data", 128), Column("Ok", 11)})
        doc.m_rblColumns.append(c);
    const char* names[] = {"alpha", "beta", "gamma", "delta"};
    for (int r = 0; r < 4; ++r) {
        QRb row = Text(names[r]);
        row.append(QRb(r * 10));
        row.append(Text(("note " + std::to_string(r)).c_str()));
        row.append(Currency(12500 * (r + 1)));
        row.append(Binary(std::string(static_cast<size_t>(r + 1), static_cast<char>(r))));
        row.append(QRb(r % 2 == 0));
        doc.m_rblRows.append(row);
    }
    doc.m_rbGrid = QRb(gridcode::RowHeight, 20);
    doc.NormaliseDimensions(false);
    doc.RefreshGrid(false, true, true, false);
    doc.m_rbAppliedGrid = doc.m_rbGrid;
    doc.SetModifiedFlag(false);
    Lines().clear();
}

// Everything an edit can change, for comparing two states of a grid.
struct GridState {
    QRbl rows, columns;
    QRb grid;
    bool operator==(const GridState& o) const {
        return rows == o.rows && columns == o.columns && grid == o.grid;
    }
};
inline GridState StateOf(const CqVanduGridDoc& doc) {
    return {doc.m_rblRows, doc.m_rblColumns, doc.m_rbGrid};
}

// The state as text, for failure messages.
inline std::string Describe(const GridState& s) {
    std::string out = "grid: " + sprintrb(s.grid.getrb(), 3, -1, " ") + "\n";
    for (int i = 0; i < s.columns.count(); ++i)
        out += "column " + std::to_string(i) + ": " +
               sprintrb(s.columns.getat(i).getrb(), 3, -1, " ") + "\n";
    for (int i = 0; i < s.rows.count(); ++i)
        out += "row " + std::to_string(i) + ": " + sprintrb(s.rows.getat(i).getrb(), 3, -1, " ") +
               "\n";
    return out;
}

} // namespace gridtest
