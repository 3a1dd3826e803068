// The clipboard text of grid cells: quoting one cell, and reading rows of cells back.
#include "platform/gridkit/clipboard_text.h"

namespace {

bool EndsCell(std::string_view text, std::size_t i) {
    return i >= text.size() || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
}

// A quoted cell starting at `start`: its text and the position after the closing mark, or
// false when the marks do not close the cell.
bool ReadQuoted(std::string_view text, std::size_t start, std::string* cell, std::size_t* end) {
    std::string out;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '"') {
            out.push_back('"');
            ++i;
            continue;
        }
        if (!EndsCell(text, i + 1)) return false;
        *cell = std::move(out);
        *end = i + 1;
        return true;
    }
    return false;
}

} // namespace

std::string UGClipboardCell(std::string_view text) {
    const bool quoted = text.find_first_of("\t\r\n") != std::string_view::npos ||
                        (!text.empty() && text.front() == '"');
    if (!quoted) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::vector<std::vector<std::string>> UGClipboardRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string cell;
        std::size_t end = i;
        if (text[i] != '"' || !ReadQuoted(text, i, &cell, &end)) {
            while (!EndsCell(text, end))
                ++end;
            cell.assign(text.substr(i, end - i));
        }
        row.push_back(std::move(cell));
        i = end;
        if (i >= text.size()) break;
        if (text[i] == '\t') {
            ++i;
            if (i == text.size()) row.emplace_back(); // a last cell left empty
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
        rows.push_back(std::move(row));
        row.clear();
    }
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}
