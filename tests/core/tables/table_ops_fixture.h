// Small tables for the table-operation tests: rows of text cells, column lists with labels,
// names, types and ordinals, and a fake host that keeps the messages the operations show.
#pragma once

#include "core/services/CqVanduAgentManager.h"
#include "core/tables/CqVanduRblUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tableops {

// A cell: a text, or empty (5014) for nullopt.
using Cell = std::optional<std::string>;
inline const Cell E = std::nullopt;

inline QRb voidCell() {
    resbuf* v = adads_newrb(RTVOID);
    return QRb(&v);
}

inline QRb row(const std::vector<Cell>& cells) {
    QRb r;
    for (const Cell& c : cells)
        r.append(c ? QRb(*c) : voidCell());
    return r;
}

inline QRbl rows(const std::vector<std::vector<Cell>>& table) {
    QRbl list;
    for (const auto& cells : table)
        list.append(row(cells));
    return list;
}

// The texts of one column, "-" for an empty value and "<none>" past the end of a row.
inline std::vector<std::string> column(const QRbl& list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) {
        QRb r = list.getat(i);
        if (c >= r.length())
            out.push_back("<none>");
        else if (r.type(c) == RTVOID)
            out.push_back("-");
        else
            out.push_back(static_cast<std::string>(r.nth(c)));
    }
    return out;
}

inline std::vector<std::vector<std::string>> table(const QRbl& list, int width) {
    std::vector<std::vector<std::string>> out(list.count());
    for (int c = 0; c < width; ++c) {
        auto col = column(list, c);
        for (std::size_t i = 0; i < col.size(); ++i)
            out[i].push_back(col[i]);
    }
    return out;
}

// A column definition: label (6), and when given name (1), type (70), ordinal (90), flags (91),
// parent (92) and index (96).
struct Col {
    std::string label;
    std::string name;
    int type = 0;
    std::optional<int> ordinal;
    int flags = 0;
    int parent = 0;
    std::optional<int> index;
};

inline Col lab(const std::string& label) {
    Col c;
    c.label = label;
    return c;
}

inline QRb columnDef(const Col& c) {
    QRb def;
    def.append(6, c.label.c_str());
    if (!c.name.empty()) def.append(1, c.name.c_str());
    if (c.type) def.append(70, c.type);
    if (c.ordinal) def.append(90, *c.ordinal);
    if (c.flags) def.append(91, c.flags);
    if (c.parent) def.append(92, c.parent);
    if (c.index) def.append(96, *c.index);
    return def;
}

inline QRbl columns(const std::vector<Col>& cols) {
    QRbl list;
    for (const Col& c : cols)
        list.append(columnDef(c));
    return list;
}

inline QRbl labels(const std::vector<std::string>& names) {
    std::vector<Col> cols;
    for (const auto& n : names) {
        Col c;
        c.label = n;
        cols.push_back(c);
    }
    return columns(cols);
}

struct Shown {
    std::string text;
    bool status, box, results, error;
};

// Keeps what the operations report through the host's message service.
class MessageHost {
public:
    MessageHost() {
        shown().clear();
        CqVanduAgentManager::Instance().pfnResults = &record;
    }
    ~MessageHost() { CqVanduAgentManager::Instance().pfnResults = nullptr; }
    static std::vector<Shown>& shown() {
        static std::vector<Shown> list;
        return list;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const Shown& s : shown())
            if (s.error) out.push_back(s.text);
        return out;
    }

private:
    static void record(const char* text, bool status, bool box, bool results, bool error) {
        shown().push_back({text ? text : "", status, box, results, error});
    }
};

} // namespace tableops
