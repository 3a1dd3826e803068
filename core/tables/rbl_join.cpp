// Combining two tables and moving blocks of cells: column mapping by label, adding the columns a
// destination lacks, Join (union, relation by key columns, overlay by row number, outer append),
// Paste, Clear and the selection helpers. Join pairs rows through a hash index of the source
// keys built once; a key is the escaped join of its cell texts, so keys whose cells differ
// never meet.
#include "core/tables/CqVanduRblUtil.h"

#include "core/services/messages.h"
#include "core/tables/rbl_rows.h"
#include "core/text/str_helpers.h"

#include <algorithm>
#include <set>
#include <unordered_map>

using namespace rblrows;

int qaiFind(const std::vector<int>& array, int value) {
    auto it = std::find(array.begin(), array.end(), value);
    return it == array.end() ? -1 : static_cast<int>(it - array.begin());
}

bool qaibFind(const std::vector<int>& array, int value) {
    return qaiFind(array, value) >= 0;
}

int CqVanduRblUtil::ColumnMap(std::vector<int>& map, const QRbl& columns, const QRbl& sourceColumns,
                              bool newColumnsOnly) {
    std::vector<std::string> sourceLabels;
    for (rblist* n : nodes(sourceColumns))
        sourceLabels.push_back(codeText(n->rb, codeLabel));
    map.clear();
    int paired = 0;
    for (rblist* n : nodes(columns)) {
        int entry = -1;
        if (!(newColumnsOnly && rbfindcode(n->rb, codeIndex))) {
            entry = strifind(codeText(n->rb, codeLabel).c_str(), sourceLabels);
            if (entry >= 0) ++paired;
        }
        map.push_back(entry);
    }
    return paired;
}

void CqVanduRblUtil::JoinColumns(QRbl* rows, QRbl& columns, const QRbl& sourceColumns) {
    std::vector<int> map;
    ColumnMap(map, columns, sourceColumns, false);
    int added = 0;
    int position = 0;
    for (rblist* n : nodes(sourceColumns)) {
        if (!qaibFind(map, position++)) {
            QRb column(n->rb);
            column.del(codeIndex);
            columns.append(&column);
            ++added;
        }
    }
    columns.reset();
    if (!rows) return;
    for (rblist* n : nodes(*rows))
        padRow(&n->rb, added);
    rows->reset();
}

namespace {

// A key of one row: the texts of its key cells, each with "\" and "|" escaped, joined by "|";
// ASCII letters folded to lower case when the match ignores case. A single cell needs no
// escape: its text is the key.
std::string joinKey(const resbuf* row, const std::vector<int>& keyColumns, bool caseSensitive) {
    std::string key;
    if (keyColumns.size() == 1) {
        key = cellText(row, keyColumns.front());
    } else {
        for (std::size_t i = 0; i < keyColumns.size(); ++i) {
            if (i) key += '|';
            const std::string text = cellText(row, keyColumns[i]);
            if (text.find_first_of("\\|") == std::string::npos) {
                key += text;
                continue;
            }
            for (char c : text) {
                if (c == '\\' || c == '|') key += '\\';
                key += c;
            }
        }
    }
    if (!caseSensitive)
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The key of a row as a view: of the key cell's own text when that alone is the key, else of
// the key made into `storage`.
std::string_view keyView(const resbuf* row, const std::vector<int>& keyColumns, bool caseSensitive,
                         std::string& storage) {
    if (keyColumns.size() == 1 && caseSensitive) {
        const resbuf* cell = cellAt(row, keyColumns.front());
        if (cell && rbclass(cell->restype) == RTSTR)
            return cell->resval.rstring ? std::string_view(cell->resval.rstring)
                                        : std::string_view();
    }
    storage = joinKey(row, keyColumns, caseSensitive);
    return storage;
}

// A row in the destination's column layout: copies of the source values at the mapped
// positions, empty values elsewhere.
resbuf* mappedRow(const resbuf* source, const std::vector<int>& map) {
    resbuf* row = nullptr;
    for (int from : map) {
        const resbuf* value = cellAt(source, from);
        resbuf* cell = value ? rbdup1(value) : adads_newrb(RTVOID);
        rbadd(&row, &cell);
    }
    return row;
}

} // namespace

bool CqVanduRblUtil::Join(QRbl& rows, const QRbl& columns, const std::vector<int>& keys,
                          const QRbl& sourceRows, const QRbl& sourceColumns,
                          const std::vector<int>& sourceKeys, bool caseSensitive, bool ignoreBlanks,
                          bool unionRows, bool inner, bool outer) {
    if (columns.count() == 0) return false;
    if (!VerifyGrid(rows, columns, true, false)) return false;
    if (!VerifyGrid(sourceRows, sourceColumns, false, false)) return false;
    if (!unionRows && keys.size() != sourceKeys.size()) {
        PrintError(("The two tables have different numbers of key columns (" +
                    std::to_string(keys.size()) + " and " + std::to_string(sourceKeys.size()) +
                    ").")
                       .c_str());
        return false;
    }

    std::vector<int> map;
    ColumnMap(map, columns, sourceColumns, !inner && !unionRows);
    std::vector<rblist*> source = nodes(sourceRows);

    if (unionRows) {
        for (rblist* s : source) {
            resbuf* row = mappedRow(s->rb, map);
            if (ignoreBlanks && blankRowValues(row)) {
                rbfreeall(row);
                continue;
            }
            rows.append(&row);
        }
        rows.reset();
        return true;
    }

    // Settings as any comparing operation leaves them; pairing itself goes through the index.
    compareClear();
    bcompareCaseSensitive = caseSensitive;
    aicompareCol = sourceKeys;

    std::vector<rblist*> destination = nodes(rows);
    std::vector<const resbuf*> partner(destination.size(), nullptr);
    std::vector<char> paired(source.size(), false);
    if (!keys.empty()) {
        // The index views the source keys: a text cell's own characters when one cell is the
        // key and case counts, else a key made into `made`, which never grows (views stay valid).
        std::vector<std::string> made(source.size());
        std::unordered_map<std::string_view, std::size_t> index;
        index.reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i)
            index.emplace(keyView(source[i]->rb, sourceKeys, caseSensitive, made[i]), i);
        std::string probe;
        for (std::size_t d = 0; d < destination.size(); ++d) {
            auto it = index.find(keyView(destination[d]->rb, keys, caseSensitive, probe));
            if (it == index.end()) continue; // first wins: emplace kept the first of each key
            partner[d] = source[it->second]->rb;
            paired[it->second] = true;
        }
    } else {
        for (std::size_t i = 0; i < destination.size() && i < source.size(); ++i) {
            partner[i] = source[i]->rb;
            paired[i] = true;
        }
    }

    int updated = 0;
    for (std::size_t d = 0; d < destination.size(); ++d) {
        if (!partner[d]) continue;
        ++updated;
        resbuf* row = destination[d]->rb;
        for (std::size_t i = 0; i < map.size(); ++i) {
            if (qaibFind(keys, static_cast<int>(i)) || map[i] < 0) continue;
            const resbuf* value = cellAt(partner[d], map[i]);
            if (!value || (ignoreBlanks && blankValue(value))) continue;
            if (resbuf* target = cellAt(row, static_cast<int>(i))) rbcopyval(target, value, true);
        }
    }
    PrintMessage(
        ("Updating " + RowsText(updated) + " (of " + std::to_string(destination.size()) + ").")
            .c_str(),
        false, false, true);

    if (outer) {
        ColumnMap(map, columns, sourceColumns, false);
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (paired[i] || (ignoreBlanks && blankRowValues(source[i]->rb))) continue;
            resbuf* row = mappedRow(source[i]->rb, map);
            rows.append(&row);
        }
    }
    rows.reset();
    return true;
}

namespace {

void clearValue(resbuf* rb, bool dataOnly) {
    if (!rb || (dataOnly && (rb->restype < kValueCodeFirst || rb->restype > kValueCodeLast)))
        return;
    rbfreeval(rb, true);
}

void clearRowAt(resbuf* row, int column, bool wholeRow, bool dataOnly) {
    if (wholeRow)
        for (resbuf* rb = row; rb; rb = rb->rbnext)
            clearValue(rb, dataOnly);
    else
        clearValue(cellAt(row, column), dataOnly);
}

} // namespace

void CqVanduRblUtil::Paste(QRbl& rows, const CqVanduSelection& selection, const QRbl& source,
                           bool wholeRows) {
    std::vector<rblist*> destination = nodes(rows);
    std::vector<rblist*> from = nodes(source);
    std::size_t next = 0; // the source row the next selected row takes
    const resbuf* current = nullptr;
    bool exhausted = false;
    int previousRow = -1;
    bool firstOfRow = false;

    for (const QPoint& p : selection) {
        if (p.y() != previousRow) {
            previousRow = p.y();
            firstOfRow = true;
            if (next < from.size())
                current = from[next++]->rb;
            else
                exhausted = true;
        } else {
            firstOfRow = false;
        }
        if (p.y() < 0 || p.y() >= static_cast<int>(destination.size())) continue;
        resbuf* row = destination[p.y()]->rb;
        // Selected rows past the end of the source are left empty, never pasted twice.
        if (exhausted) {
            clearRowAt(row, p.x(), wholeRows, false);
            continue;
        }
        if (!wholeRows) {
            const resbuf* value = cellAt(current, p.x());
            resbuf* target = cellAt(row, p.x());
            if (value && target && value->restype != RTVOID) rbcopyval(target, value, true);
        } else if (firstOfRow) {
            resbuf* target = row;
            for (const resbuf* value = current; value && target;
                 value = value->rbnext, target = target->rbnext)
                if (value->restype != RTVOID) rbcopyval(target, value, true);
        }
    }
    for (; next < from.size(); ++next) {
        resbuf* copy = rbdupall(from[next]->rb);
        rows.append(&copy);
    }
    rows.reset();
}

void CqVanduRblUtil::Clear(QRbl& rows, const CqVanduSelection& selection, bool wholeRows,
                           bool dataOnly) {
    std::vector<rblist*> all = nodes(rows);
    for (const QPoint& p : selection) {
        if (p.y() < 0 || p.y() >= static_cast<int>(all.size())) continue;
        clearRowAt(all[p.y()]->rb, p.x(), wholeRows, dataOnly);
    }
}

void CqVanduRblUtil::ClearColumn(QRbl& rows, int column, int count) {
    int position = 0;
    for (rblist* n : nodes(rows)) {
        if (count >= 0 && position++ >= count) break;
        clearValue(cellAt(n->rb, column), false);
    }
}

void CqVanduRblUtil::SelectExtendColumns(CqVanduSelection& selection, int rowCount) {
    std::set<int> columns;
    for (const QPoint& p : selection)
        columns.insert(p.x());
    selection.clear();
    for (int row = 0; row < rowCount; ++row)
        for (int column : columns)
            selection.push_back(QPoint(column, row));
}

void CqVanduRblUtil::ClearUnusedColumns(QRbl& rows, const CqVanduSelection& selection) {
    std::vector<rblist*> all = nodes(rows);
    if (all.empty()) return;
    const int width = rblen(all.front()->rb);
    std::set<int> used;
    for (const QPoint& p : selection)
        used.insert(p.x());
    for (int column = 0; column < width; ++column) {
        if (used.count(column)) continue;
        for (rblist* n : all)
            clearValue(cellAt(n->rb, column), false);
    }
}
