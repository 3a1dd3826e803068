// Script-text helpers: literal forms, cell statements, property statements, and a replay oracle
// that runs the recorded Grid.Columns statements on the old column list with a small fake of the
// automation objects and compares the outcome with the new list.
#include "core/services/CqVanduAgentManager.h"
#include "core/services/code_tables.h"
#include "core/services/script_text.h"
#include "core/values/QRbl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
void recordLine(const char* line) {
    g_lines.push_back(line);
}

struct Recording {
    Recording() {
        g_lines.clear();
        CqVanduAgentManager::Instance().pfnCommand = recordLine;
    }
    ~Recording() { CqVanduAgentManager::Instance().pfnCommand = nullptr; }
};

// ---- a small evaluator of the literals and statements the recorder writes ------------------

class Replay {
public:
    explicit Replay(std::vector<QRb> columns) : columns(std::move(columns)) {}

    std::vector<QRb> columns;

    void run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            statement(line);
    }

private:
    std::map<std::string, QRb> objects;

    static std::string_view trim(std::string_view s) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        return s;
    }
    static int number(std::string_view s) {
        s = trim(s);
        int n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        EXPECT_TRUE(ec == std::errc() && p == s.data() + s.size()) << s;
        return n;
    }
    static bool startsWith(std::string_view s, std::string_view p) {
        return s.substr(0, p.size()) == p;
    }

    // One term: a string, a constant, a number, True/False, RGB(...), Chr(n) or &h...
    static QRb term(std::string_view s, size_t& i) {
        if (s[i] == '"') {
            std::string text;
            for (++i; i < s.size(); ++i) {
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    return QRb(text);
                }
                text += s[i];
            }
            ADD_FAILURE() << "unterminated string in " << s;
            return QRb(text);
        }
        const std::map<std::string_view, const char*> constants = {
            {"vbCrLf", "\r\n"}, {"vbCr", "\r"}, {"vbLf", "\n"}, {"vbTab", "\t"}};
        for (auto [name, value] : constants)
            if (startsWith(s.substr(i), name) &&
                (i + name.size() == s.size() || !std::isalpha(s[i + name.size()]))) {
                i += name.size();
                return QRb(value);
            }
        if (startsWith(s.substr(i), "True")) return i += 4, QRb(true);
        if (startsWith(s.substr(i), "False")) return i += 5, QRb(false);
        if (startsWith(s.substr(i), "Chr(")) {
            const size_t close = s.find(')', i);
            const int c = number(s.substr(i + 4, close - i - 4));
            i = close + 1;
            return QRb(std::string(1, char(c)));
        }
        if (startsWith(s.substr(i), "RGB(")) {
            const size_t close = s.find(')', i);
            std::string_view inner = s.substr(i + 4, close - i - 4);
            const size_t c1 = inner.find(','), c2 = inner.find(',', c1 + 1);
            const int r = number(inner.substr(0, c1)),
                      g = number(inner.substr(c1 + 1, c2 - c1 - 1)),
                      b = number(inner.substr(c2 + 1));
            i = close + 1;
            return QRb(r | (g << 8) | (b << 16));
        }
        if (startsWith(s.substr(i), "&h")) {
            size_t end = i + 2;
            while (end < s.size() && std::isxdigit(s[end]))
                ++end;
            unsigned v = 0;
            std::from_chars(s.data() + i + 2, s.data() + end, v, 16);
            i = end;
            return QRb(static_cast<int>(v));
        }
        size_t end = i;
        while (end < s.size() && (std::isdigit(s[end]) || strchr("+-.eE", s[end])))
            ++end;
        std::string_view num = s.substr(i, end - i);
        i = end;
        if (num.find_first_of(".eE") == std::string_view::npos) return QRb(number(num));
        double d = 0;
        std::from_chars(num.data(), num.data() + num.size(), d);
        return QRb(d);
    }

    // An expression: terms joined by &, up to the end or a comment.
    static QRb expression(std::string_view s) {
        size_t i = 0;
        std::vector<QRb> terms;
        for (;;) {
            while (i < s.size() && s[i] == ' ')
                ++i;
            terms.push_back(term(s, i));
            while (i < s.size() && s[i] == ' ')
                ++i;
            if (i < s.size() && s[i] == '&') {
                ++i;
                continue;
            }
            EXPECT_TRUE(i == s.size() || s[i] == '\'') << "unexpected text in " << s;
            break;
        }
        if (terms.size() == 1) return terms[0];
        std::string joined;
        for (const QRb& t : terms)
            joined += static_cast<std::string>(t);
        return QRb(joined);
    }

    void statement(std::string_view line) {
        if (startsWith(line, "Grid.Columns.Remove ")) {
            const int n = number(line.substr(20));
            ASSERT_TRUE(n >= 1 && n <= int(columns.size())) << line;
            columns.erase(columns.begin() + (n - 1));
        } else if (startsWith(line, "Set propCol=App.Utility.Properties")) {
            objects["propCol"] = QRb();
        } else if (startsWith(line, "Grid.Columns.Add propCol, ")) {
            const int index = number(line.substr(26));
            if (index >= 0 && index < int(columns.size()))
                columns.insert(columns.begin() + index, objects["propCol"]);
            else
                columns.push_back(objects["propCol"]);
        } else if (startsWith(line, "Grid.Columns.Exchange ")) {
            std::string_view rest = line.substr(22);
            const size_t comma = rest.find(',');
            const int a = number(rest.substr(0, comma)), b = number(rest.substr(comma + 1));
            ASSERT_TRUE(a >= 1 && a <= int(columns.size()) && b >= 1 && b <= int(columns.size()));
            std::swap(columns[a - 1], columns[b - 1]);
        } else if (startsWith(line, "Set col = Grid.Columns(")) {
            const int n = number(line.substr(23, line.find(')') - 23));
            ASSERT_TRUE(n >= 1 && n <= int(columns.size())) << line;
            objects["col"] = columns[n - 1];
        } else if (startsWith(line, "Grid.Columns.Assign ")) {
            const int n = number(line.substr(20, line.find(',') - 20));
            ASSERT_TRUE(n >= 1 && n <= int(columns.size())) << line;
            // Assign refuses a list whose index (code 96) differs from the column's.
            ASSERT_TRUE(objects["col"].find(96) == columns[n - 1].find(96)) << line;
            columns[n - 1] = objects["col"];
        } else {
            // object.Remove code, or object(code) = expression
            const size_t dot = line.find(".Remove ");
            const size_t paren = line.find('(');
            if (dot != std::string_view::npos && (paren == std::string_view::npos || dot < paren)) {
                objects[std::string(line.substr(0, dot))].del(number(line.substr(dot + 8)));
                return;
            }
            ASSERT_NE(paren, std::string_view::npos) << line;
            const size_t close = line.find(')');
            const std::string object(line.substr(0, paren));
            const int code = number(line.substr(paren + 1, close - paren - 1));
            ASSERT_EQ(line.substr(close, 4), ") = ") << line;
            ASSERT_TRUE(objects.count(object)) << line;
            objects[object].set(expression(line.substr(close + 4)), code, 1);
        }
    }
};

// A column list in an order-independent form: (code, value text) pairs, sorted.
std::vector<std::pair<short, std::string>> canonical(const QRb& column) {
    std::vector<std::pair<short, std::string>> cells;
    for (int i = 0; i < column.length(); ++i)
        cells.emplace_back(column.type(i), static_cast<std::string>(column.nth(i)));
    std::sort(cells.begin(), cells.end());
    return cells;
}

QRb column(int index, const char* label, int width = 80, bool hidden = false) {
    QRb c(96, index, 6, label, 76, width);
    if (hidden) c.append(296, true);
    return c;
}

QRbl listOf(const std::vector<QRb>& columns) {
    QRbl list;
    for (const QRb& c : columns)
        list.append(c);
    return list;
}

// Records the difference and replays it on the old list; the result must be the new list.
std::vector<std::string> expectReplay(const std::vector<QRb>& oldColumns,
                                      const std::vector<QRb>& newColumns, short key = 96) {
    Recording rec;
    LogPropertyList(listOf(newColumns), listOf(oldColumns), key, Vandu::apdColumn);
    Replay replay(oldColumns);
    replay.run(g_lines);
    EXPECT_EQ(replay.columns.size(), newColumns.size());
    for (size_t i = 0; i < newColumns.size() && i < replay.columns.size(); ++i)
        EXPECT_EQ(canonical(replay.columns[i]), canonical(newColumns[i])) << "column " << i + 1;
    return g_lines;
}

} // namespace

TEST(ScriptText, LiteralForms) {
    struct Case {
        std::string text;
        bool escape;
        std::string literal;
    };
    const Case cases[] = {
        {"plain", true, "\"plain\""},
        {"", true, "\"\""},
        {"say \"hi\"\r\nbye", true, "\"say \"\"hi\"\"\" & vbCrLf & \"bye\""},
        {"\r\n", true, "vbCrLf"},
        {"[0D][0A]", true, "vbCrLf"},
        {"\r", true, "vbCr"},
        {"[0A]", true, "vbLf"},
        {"x & \" y", true, "\"x & \"\" y\""},
        {"x & \" & y", true, "\"x & \"\" & y\""},
        {"a\tb\x01", true, "\"a\" & vbTab & \"b\" & Chr(1) & \"\""},
        {"\r\n\r\nend", true, "\"\" & vbCrLf & vbCrLf & \"end\""},
        {"line\nnext", false, "\"line\" & vbLf & \"next\""},
        {"\r\n", false, "\"\" & vbCrLf & \"\""},
        {"[0D][0A]", false, "\"[0D][0A]\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sVbsLiteralStr(c.text, c.escape), c.literal) << c.text;

    bool simple = false;
    EXPECT_EQ(sVbsLiteralEsc("\r\nb", &simple), "\" & vbCrLf & \"b");
    EXPECT_TRUE(simple);
    EXPECT_EQ(sVbsLiteralEsc("\n", &simple), "vbLf");
    EXPECT_FALSE(simple);
    EXPECT_EQ(sVbsLiteralEsc(nullptr, nullptr), "");
}

TEST(ScriptText, ValueLiteralsAreLocaleFree) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // as Qt sets it from the environment
    struct Case {
        QRb value;
        std::string literal;
    };
    const Case cases[] = {
        {QRb(3.141592653589793), "3.141592653589793"},
        {QRb(0.1), "0.1"},
        {QRb(-2.5), "-2.5"},
        {QRb(1e20), "1e+20"},
        {QRb(short(7)), "7"},
        {QRb(-12), "-12"},
        {QRb(char(3)), "3"},
        {QRb(true), "True"},
        {QRb(false), "False"},
        {QRb("a\"b"), "\"a\"\"b\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sVbsLiteral(c.value, true), c.literal) << c.literal;
    // A real reads back to the same double.
    const double tricky = 0.30000000000000004;
    const std::string text = sVbsLiteral(QRb(tricky), true);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, tricky);
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(sVbsBool(true), "True");
    EXPECT_EQ(sVbsColor(QRb(0x0000FF)), "RGB(255,0,0)");
    EXPECT_EQ(sVbsColor(QRb(0x123456)), "RGB(86,52,18)");
    EXPECT_EQ(sVbsColor(QRb(0xFFFFFF)), "RGB(255,255,255)");
    EXPECT_EQ(sVbsColor(QRb(0x1000000)), "16777216");
    EXPECT_EQ(sVbsColor(QRb(-1)), "-1");
    EXPECT_EQ(sVbsHex(QRb(255)), "&hff");
    EXPECT_EQ(sVbsHex(QRb(-1)), "&hffffffff");
}

TEST(ScriptText, CellStatements) {
    struct Case {
        int column;
        long row;
        short code;
        std::string text;
        std::string statement;
    };
    const Case cases[] = {
        {0, 0, RTSTR, "x", "Grid.Cell(1, 1) = \"x\""},
        {0, 0, RTVOID, "", "Set Grid.Cell(1, 1)=Nothing"},
        {0, 0, RTSTR, "\r\n", "Grid.Cell(1, 1) = vbCrLf"},
        {1, 0, RTSTR, "a\r\nb", "Grid.Cell(2, 1) = \"a\" & vbCrLf & \"b\""},
        {2, 4, RTBOOL, "1", "Grid.Cell(3, 5) = True"},
        {2, 4, RTBOOL, "-1", "Grid.Cell(3, 5) = True"},
        {2, 4, RTBOOL, "0", "Grid.Cell(3, 5) = False"},
        {0, 9, 6, "Price",
         "Set prop=App.Utility.Properties: prop(6)=\"Price\": Set Grid.Cell(1, 10)=prop"},
        {0, 0, 6, "\n", "Set prop=App.Utility.Properties: prop(6)=vbLf: Set Grid.Cell(1, 1)=prop"},
        {0, 0, RTSTR, std::string(65536, 'a'), "' Grid.Cell(1, 1) = <oversized>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VanduHelperVbsSetCell(c.column, c.row, c.code, c.text), c.statement)
            << c.statement.substr(0, 60);
    const std::string justFits(65535, 'b');
    EXPECT_EQ(VanduHelperVbsSetCell(0, 0, RTSTR, justFits),
              "Grid.Cell(1, 1) = \"" + justFits + "\"");
}

TEST(ScriptText, PropertyStatements) {
    using P = CqVanduPropDesc;
    const CqVanduPropDesc table[] = {{1, "Name", P::pfPlain},   {2, "Note", P::pfPlain},
                                     {5, "Secret", P::pfNoLog}, {97, "Text color", P::pfColor},
                                     {60, "Mask", P::pfHex},    {0, nullptr, P::pfPlain}};
    {
        Recording rec;
        EXPECT_FALSE(LogProperty(QRb(5, "new"), QRb(5, "old"), "Set p=X", "p", "Set X=p", table,
                                 true, QRb()));
        EXPECT_TRUE(g_lines.empty());
    }
    {
        Recording rec;
        EXPECT_TRUE(LogProperty(QRb(1, "b"), QRb(1, "a", 2, "gone"), "Set p=X", "p", "Set X=p",
                                table, true, QRb()));
        EXPECT_EQ(g_lines, (std::vector<std::string>{"Set p=X", "p.Remove 2", "p(1) = \"b\" 'Name",
                                                     "Set X=p"}));
    }
    {
        Recording rec;
        // Colour and hex forms, a code missing from the table, skipped codes and no removals.
        EXPECT_TRUE(LogProperty(QRb(97, 0xFF, 60, 255, 3, "t", 1, "skip me"), QRb(2, "kept"),
                                nullptr, "p", nullptr, table, false, QRb(1, "")));
        EXPECT_EQ(g_lines, (std::vector<std::string>{"p(97) = RGB(255,0,0) 'Text color",
                                                     "p(60) = &hff 'Mask", "p(3) = \"t\" '"}));
    }
    {
        Recording rec;
        EXPECT_TRUE(
            LogProperty(QRb(1, "a\r\nb"), QRb(), nullptr, "p", nullptr, nullptr, true, QRb()));
        EXPECT_EQ(g_lines, (std::vector<std::string>{"p(1) = \"a\" & vbCrLf & \"b\""}));
    }
}

TEST(ScriptText, ColumnListChangeOfOneProperty) {
    const std::vector<QRb> before = {column(0, "A"), column(1, "B"), column(2, "C")};
    std::vector<QRb> after = before;
    after[1] = column(1, "Price");
    EXPECT_EQ(expectReplay(before, after),
              (std::vector<std::string>{"Set col = Grid.Columns(2)", "col(6) = \"Price\" 'Label",
                                        "Grid.Columns.Assign 2, col"}));
}

TEST(ScriptText, ColumnListReplaysToTheNewOrder) {
    const QRb A = column(0, "A"), B = column(1, "B"), C = column(2, "C"), D = column(3, "D");
    const QRb N = column(9, "New", 40, true), M = column(8, "Other");
    struct Case {
        const char* name;
        std::vector<QRb> before, after;
    };
    const Case cases[] = {
        {"remove middle", {A, B, C}, {A, C}},
        {"remove all", {A, B}, {}},
        {"add first", {A, B}, {N, A, B}},
        {"add middle and last", {A, B}, {A, N, B, M}},
        {"add to empty", {}, {N, M}},
        {"swap", {A, B}, {B, A}},
        {"move right by two", {A, B, C}, {B, C, A}},
        {"move right by three", {A, B, C, D}, {B, C, D, A}},
        {"move left", {A, B, C, D}, {D, A, B, C}},
        {"reverse", {A, B, C, D}, {D, C, B, A}},
        {"remove, add, move, change",
         {A, B, C, D},
         {column(3, "D2", 10), N, A, column(2, "C", 99, true)}},
        {"unchanged", {A, B, C}, {A, B, C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReplay(c.before, c.after);
    }
}

TEST(ScriptText, ColumnListRandomChangesReplay) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const int n = std::uniform_int_distribution<int>(0, 7)(rng);
        std::vector<QRb> before;
        for (int i = 0; i < n; ++i)
            before.push_back(column(i, ("C" + std::to_string(i)).c_str()));
        std::vector<QRb> after;
        for (const QRb& c : before)
            if (rng() % 4 != 0) after.push_back(c);
        for (int k = 0, adds = int(rng() % 3); k < adds; ++k)
            after.push_back(column(100 + k, "Added", 30 + k));
        std::shuffle(after.begin(), after.end(), rng);
        for (QRb& c : after)
            if (rng() % 5 == 0) c.set(QRb(int(rng() % 200)), 76, 1);
        SCOPED_TRACE(round);
        expectReplay(before, after);
    }
}

TEST(ScriptText, ColumnListWithoutKeyComparesByPosition) {
    const std::vector<QRb> before = {column(0, "A"), column(1, "B")};
    const std::vector<QRb> after = {column(0, "A"), column(1, "B", 120)};
    const auto lines = expectReplay(before, after, 0);
    EXPECT_EQ(lines.size(), 3u);
}

TEST(ScriptText, LocaleRecordLeavesTheProcessLocaleAlone) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const lconv* record = VanduHelperLocale();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(VanduHelperLocale(), record); // kept from the first call
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    EXPECT_STREQ(record->decimal_point, ",");
    EXPECT_STREQ(record->currency_symbol, "€");
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    EXPECT_STREQ(buffer, "2.5");
    unsetenv("LC_ALL");
}
