// VBScript literals, the recorded statements of cell, property and column changes, the
// clipboard text and the user's locale record.
#include "core/services/script_text.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/fw/clipboard.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kOversizedText = 65536;

std::string decimal(long long n) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, end);
}

// The shortest text that reads back to the same number, whatever the process locale.
template <class Real> std::string realText(Real value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// The VBScript constant for one control character (CR LF counts as one), or "" for none.
std::string controlConstant(std::string_view text, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        i += 2;
        return "vbCrLf";
    }
    if (c == '\r' || c == '\n' || c == '\t' || c < 0x20 || c == 0x7F) {
        ++i;
        if (c == '\r') return "vbCr";
        if (c == '\n') return "vbLf";
        if (c == '\t') return "vbTab";
        return "Chr(" + decimal(c) + ")";
    }
    return {};
}

// The text as one VBScript expression: quoted runs (quotes doubled) and control constants
// joined with " & ". It begins and ends with a quoted run (empty when need be), so that the
// caller can take the outer quotes off and put them back; constants next to each other are
// joined directly. Built piece by piece, so the user's own text is never rewritten.
std::string joinedLiteral(std::string_view text) {
    std::vector<std::string> parts;
    std::string run;
    bool inRun = true; // the expression opens with a quoted run
    for (size_t i = 0; i < text.size();) {
        std::string constant = controlConstant(text, i);
        if (constant.empty()) {
            if (text[i] == '"') run += '"';
            run += text[i++];
            inRun = true;
            continue;
        }
        if (inRun) parts.push_back("\"" + run + "\"");
        run.clear();
        inRun = false;
        parts.push_back(std::move(constant));
    }
    parts.push_back("\"" + run + "\""); // the closing run (empty after a constant)
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += " & ";
        out += parts[k];
    }
    return out;
}

const char* exactConstant(std::string_view text) {
    if (text == "\r\n" || text == "[0D][0A]") return "vbCrLf";
    if (text == "\r" || text == "[0D]") return "vbCr";
    if (text == "\n" || text == "[0A]") return "vbLf";
    return nullptr;
}

std::string cellRef(int column, long row) {
    return "Grid.Cell(" + decimal(column + 1LL) + ", " + decimal(row + 1LL) + ")";
}

bool truthOf(const std::string& text) {
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    if (t.size() == 4 && (t[0] | 0x20) == 't' && (t[1] | 0x20) == 'r' && (t[2] | 0x20) == 'u' &&
        (t[3] | 0x20) == 'e')
        return true;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    long long n = 0;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n != 0;
}

void record(const std::string& line) {
    CqVanduAgentManager::Instance().Command(line.c_str());
}

std::vector<QRb> columnsOf(const QRbl& list) {
    std::vector<QRb> columns;
    columns.reserve(static_cast<size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i)
        columns.push_back(list.getatk(i));
    return columns;
}

// Position of the first column from `from` on whose key value equals key; -1 when none.
long findKey(const std::vector<QRb>& columns, short keyCode, const QRb& key, size_t from = 0) {
    for (size_t i = from; i < columns.size(); ++i)
        if (columns[i].find(keyCode) == key) return static_cast<long>(i);
    return -1;
}

void recordPropertyChanges(const QRb& newProps, const QRb& oldProps, const char* object,
                           const CqVanduPropDesc* table, std::vector<std::string>& out);

} // namespace

std::string sVbsBool(bool value) {
    return value ? "True" : "False";
}

std::string sVbsHex(const QRb& value) {
    char buffer[16];
    const auto bits = static_cast<std::uint32_t>(static_cast<int>(value));
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, bits, 16);
    return "&h" + std::string(buffer, end);
}

std::string sVbsColor(const QRb& value) {
    const auto bits = static_cast<std::uint32_t>(static_cast<int>(value));
    if (bits > 0xFFFFFF) return static_cast<std::string>(value);
    return "RGB(" + decimal(bits & 0xFF) + "," + decimal((bits >> 8) & 0xFF) + "," +
           decimal((bits >> 16) & 0xFF) + ")";
}

std::string sVbsLiteralEsc(const char* text, bool* simple) {
    const std::string_view t = text != nullptr ? text : "";
    if (const char* constant = exactConstant(t)) {
        if (simple != nullptr) *simple = false;
        return constant;
    }
    if (simple != nullptr) *simple = true;
    const std::string joined = joinedLiteral(t);
    return joined.substr(1, joined.size() - 2);
}

std::string sVbsLiteralStr(const std::string& text, bool escape) {
    if (!escape) return joinedLiteral(text);
    bool simple = true;
    std::string inner = sVbsLiteralEsc(text.c_str(), &simple);
    return simple ? "\"" + inner + "\"" : inner;
}

std::string sVbsLiteral(const QRb& value, bool escape) {
    switch (dxftypex(value.type(0))) {
    case RTREAL:
        return realText(static_cast<double>(value));
    case RTFLOAT:
        return realText(static_cast<float>(value));
    case RTSHORT:
    case RTLONG:
    case RTSMALLINT:
        return decimal(static_cast<int>(value));
    case RTBOOL:
        return sVbsBool(static_cast<int>(value) != 0);
    default:
        return sVbsLiteralStr(static_cast<std::string>(value), escape);
    }
}

std::string VanduHelperVbsSetCell(int column, long row, short code, const std::string& text) {
    const std::string cell = cellRef(column, row);
    // An object reference is assigned with Set; the plain form would fail when replayed.
    if (code == RTVOID) return "Set " + cell + "=Nothing";
    if (code == RTBOOL) return cell + " = " + sVbsBool(truthOf(text));
    if (text.size() >= kOversizedText) {
        // Too long to record: a comment, so that a replay leaves the cell as it is.
        return "' " + cell + " = <oversized>";
    }
    bool simple = true;
    const std::string inner = sVbsLiteralEsc(text.c_str(), &simple);
    const std::string literal = simple ? "\"" + inner + "\"" : inner;
    if (code >= 1 && code <= 4999)
        return "Set prop=App.Utility.Properties: prop(" + decimal(code) + ")=" + literal +
               ": Set " + cell + "=prop";
    return cell + " = " + literal;
}

namespace {

void recordPropertyChanges(const QRb& newProps, const QRb& oldProps, const char* object,
                           const CqVanduPropDesc* table, bool removals, const QRb& skip,
                           std::vector<std::string>& out) {
    const std::string name = object != nullptr ? object : "";
    if (removals) {
        for (int i = 0; i < oldProps.length(); ++i) {
            const short code = oldProps.type(i);
            if (!newProps.bfind(code) && !skip.bfind(code))
                out.push_back(name + ".Remove " + decimal(code));
        }
    }
    for (int i = 0; i < newProps.length(); ++i) {
        const QRb value = newProps.nth(i);
        const short code = value.type(0);
        if (value == oldProps.find(code) || skip.bfind(code)) continue;
        const auto flag = CqVanduPropDesc::Flag(table, code);
        if (flag == CqVanduPropDesc::pfNoLog) continue;
        std::string literal = flag == CqVanduPropDesc::pfColor ? sVbsColor(value)
                              : flag == CqVanduPropDesc::pfHex ? sVbsHex(value)
                                                               : sVbsLiteral(value, true);
        std::string line = name + "(" + decimal(code) + ") = " + literal;
        if (table != nullptr) line += std::string(" '") + CqVanduPropDesc::Desc(table, code);
        out.push_back(std::move(line));
    }
}

void recordPropertyChanges(const QRb& newProps, const QRb& oldProps, const char* object,
                           const CqVanduPropDesc* table, std::vector<std::string>& out) {
    recordPropertyChanges(newProps, oldProps, object, table, true, QRb(), out);
}

} // namespace

bool LogProperty(const QRb& newProps, const QRb& oldProps, const char* header, const char* object,
                 const char* trailer, const CqVanduPropDesc* table, bool removals,
                 const QRb& skip) {
    std::vector<std::string> lines;
    recordPropertyChanges(newProps, oldProps, object, table, removals, skip, lines);
    if (lines.empty()) return false;
    if (header != nullptr) record(header);
    for (const std::string& line : lines)
        record(line);
    if (trailer != nullptr) record(trailer);
    return true;
}

void LogPropertyList(const QRbl& newColumns, const QRbl& oldColumns, short keyCode,
                     const CqVanduPropDesc* table) {
    const std::vector<QRb> target = columnsOf(newColumns);
    const std::vector<QRb> old = columnsOf(oldColumns);
    std::vector<QRb> working = old; // kept in step with the statements recorded
    std::vector<std::string> lines;

    if (keyCode != 0) {
        // Removals, from the last column to the first, so earlier positions stay valid.
        for (size_t k = old.size(); k-- > 0;) {
            if (findKey(target, keyCode, old[k].find(keyCode)) >= 0) continue;
            working.erase(working.begin() + static_cast<long>(k));
            lines.push_back("Grid.Columns.Remove " + decimal(static_cast<long long>(k) + 1));
        }
        // Additions at their new positions. Columns.Add takes the 0-based position of the
        // column it goes before (an index past the end appends).
        for (size_t i = 0; i < target.size(); ++i) {
            if (findKey(old, keyCode, target[i].find(keyCode)) >= 0) continue;
            const size_t at = std::min(i, working.size());
            working.insert(working.begin() + static_cast<long>(at), target[i]);
            lines.push_back("Set propCol=App.Utility.Properties");
            recordPropertyChanges(target[i], QRb(), "propCol", table, lines);
            lines.push_back("Grid.Columns.Add propCol, " + decimal(static_cast<long long>(at)));
        }
        // Moves: one exchange per position that holds another column, in order. Each exchange
        // is recorded as made, so the replay goes through the same sequence of orders.
        for (size_t i = 0; i < target.size() && i < working.size(); ++i) {
            const QRb key = target[i].find(keyCode);
            if (working[i].find(keyCode) == key) continue;
            const long j = findKey(working, keyCode, key, i + 1);
            if (j < 0) continue;
            std::swap(working[i], working[static_cast<size_t>(j)]);
            lines.push_back("Grid.Columns.Exchange " + decimal(j + 1LL) + ", " +
                            decimal(static_cast<long long>(i) + 1));
        }
    }
    // Changes of the columns, position by position.
    for (size_t i = 0; i < target.size() && i < working.size(); ++i) {
        if (target[i] == working[i]) continue;
        const std::string position = decimal(static_cast<long long>(i) + 1);
        lines.push_back("Set col = Grid.Columns(" + position + ")");
        recordPropertyChanges(target[i], working[i], "col", table, lines);
        lines.push_back("Grid.Columns.Assign " + position + ", col");
    }
    for (const std::string& line : lines)
        record(line);
}

bool VanduHelperSetClipboard(const char* text) {
    return fw::SetClipboardText(text != nullptr ? text : "");
}

const lconv* VanduHelperLocale() {
    // The strings of the record are kept here; the process locale is never switched.
    struct Kept {
        lconv record{};
        std::string strings[10];
    };
    static const Kept* kept = [] {
        auto* k = new Kept;
        locale_t user = newlocale(LC_ALL_MASK, "", nullptr);
        if (user == nullptr) user = newlocale(LC_ALL_MASK, "C", nullptr);
        locale_t previous = user != nullptr ? uselocale(user) : nullptr;
        k->record = *localeconv(); // the thread's locale, just for this read
        char** fields[] = {&k->record.decimal_point,     &k->record.thousands_sep,
                           &k->record.grouping,          &k->record.int_curr_symbol,
                           &k->record.currency_symbol,   &k->record.mon_decimal_point,
                           &k->record.mon_thousands_sep, &k->record.mon_grouping,
                           &k->record.positive_sign,     &k->record.negative_sign};
        for (size_t i = 0; i < std::size(fields); ++i) {
            k->strings[i] = *fields[i] != nullptr ? *fields[i] : "";
            *fields[i] = k->strings[i].data();
        }
        if (previous != nullptr) uselocale(previous);
        if (user != nullptr) freelocale(user);
        return k;
    }();
    return &kept->record;
}
