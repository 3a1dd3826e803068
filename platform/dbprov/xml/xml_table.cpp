// Reading an XML document into tables: QXmlStreamReader builds a small element tree (bounded in
// depth), then each group of row elements is laid out as a table, recursively for chapters.
#include "platform/dbprov/xml/xml_table.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <set>

namespace dbprov::xml {

namespace {

// More cells than this in one file (rows times columns, nulls included) are refused: a few
// distinct names on many rows would otherwise ask for memory the file never holds.
constexpr std::size_t kMaxCells = std::size_t{1} << 23;

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::unique_ptr<Element>> children;
};

bool isBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string utf8(const QStringView& s) {
    return s.toString().toStdString();
}

bool parseTree(std::string_view bytes, std::unique_ptr<Element>* root, std::string* error) {
    QXmlStreamReader reader(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::vector<Element*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (open.size() >= kMaxXmlDepth) {
                *error = "line " + std::to_string(reader.lineNumber()) +
                         ": elements are nested deeper than " + std::to_string(kMaxXmlDepth) +
                         " levels";
                return false;
            }
            auto element = std::make_unique<Element>();
            element->name = utf8(reader.qualifiedName());
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->attributes.emplace_back(utf8(a.qualifiedName()), utf8(a.value()));
            Element* raw = element.get();
            if (open.empty())
                *root = std::move(element);
            else
                open.back()->children.push_back(std::move(element));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // Blanks between child elements are layout, not text.
            if (!open.back()->children.empty() && isBlank(open.back()->text))
                open.back()->text.clear();
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) open.back()->text += utf8(reader.text());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // The parser ends its reason with a full stop; the caller ends the sentence.
        std::string reason = reader.errorString().toStdString();
        while (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        *error = "line " + std::to_string(reader.lineNumber()) + ", column " +
                 std::to_string(reader.columnNumber()) + ": " + reason;
        return false;
    }
    if (!*root) {
        *error = "the document holds no element";
        return false;
    }
    return true;
}

DBLENGTH utf16Length(std::string_view s) {
    DBLENGTH n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n; // a character starts here
        if (c >= 0xF0) ++n;          // and takes two units
    }
    return n;
}

// The row elements of one table, with the chapters they fall into (one per parent row).
struct Group {
    std::vector<const Element*> rows;
    std::vector<std::pair<std::size_t, std::size_t>> chapters;
};

enum class Kind { Text, Attribute, Child };

class TableBuilder {
public:
    explicit TableBuilder(std::string* error) : m_error(error) {}

    std::shared_ptr<const XmlTable> build(const Group& group) {
        auto table = std::make_shared<XmlTable>();
        table->chapters = group.chapters;
        // Which child names are chapters: any that repeats in a row or has structure.
        std::set<std::string> chapterNames;
        for (const Element* row : group.rows) {
            std::map<std::string_view, int> seen;
            for (const auto& child : row->children)
                if (++seen[child->name] > 1 || !child->children.empty() ||
                    !child->attributes.empty())
                    chapterNames.insert(child->name);
        }
        // The columns in the order they first appear.
        std::map<std::pair<Kind, std::string>, std::size_t> index;
        std::vector<std::pair<Kind, std::string>> keys;
        auto column = [&](Kind kind, const std::string& name) {
            auto [it, added] = index.try_emplace({kind, name}, keys.size());
            if (added) {
                keys.emplace_back(kind, name);
                XmlColumn c;
                c.name = uniqueName(name);
                c.chapter = kind == Kind::Child && chapterNames.count(name);
                table->columns.push_back(std::move(c));
            }
            return it->second;
        };
        for (const Element* row : group.rows) {
            if (!row->text.empty()) column(Kind::Text, row->name);
            for (const auto& a : row->attributes)
                column(Kind::Attribute, a.first);
            for (const auto& child : row->children)
                column(Kind::Child, child->name);
        }
        const std::size_t width = table->columns.size();
        if (group.rows.size() && width > (kMaxCells - m_cells) / group.rows.size()) {
            *m_error = "it holds more values than this provider reads (" + std::to_string(width) +
                       " columns on " + std::to_string(group.rows.size()) + " rows)";
            return nullptr;
        }
        m_cells += width * group.rows.size();

        std::vector<Group> childGroups(width);
        table->rows.reserve(group.rows.size());
        for (std::size_t r = 0; r < group.rows.size(); ++r) {
            const Element* row = group.rows[r];
            std::vector<DbValue> cells(width);
            for (std::size_t c = 0; c < width; ++c)
                if (table->columns[c].chapter) {
                    cells[c] = DbValue::fromInteger(static_cast<std::int64_t>(r + 1));
                    childGroups[c].chapters.emplace_back(childGroups[c].rows.size(),
                                                         childGroups[c].rows.size());
                }
            auto put = [&](std::size_t c, const std::string& text) {
                if (cells[c].isNull()) cells[c] = DbValue::fromText(text);
                table->columns[c].maxLength =
                    std::max(table->columns[c].maxLength, utf16Length(text));
            };
            if (!row->text.empty()) put(index.at({Kind::Text, row->name}), row->text);
            for (const auto& a : row->attributes)
                put(index.at({Kind::Attribute, a.first}), a.second);
            for (const auto& child : row->children) {
                const std::size_t c = index.at({Kind::Child, child->name});
                if (table->columns[c].chapter) {
                    childGroups[c].rows.push_back(child.get());
                    childGroups[c].chapters.back().second = childGroups[c].rows.size();
                } else {
                    put(c, child->text);
                }
            }
            for (std::size_t c = 0; c < width; ++c)
                if (cells[c].isNull()) table->columns[c].hasNulls = true;
            table->rows.push_back(std::move(cells));
        }
        for (std::size_t c = 0; c < width; ++c)
            if (table->columns[c].chapter) {
                TableBuilder inner(m_error);
                inner.m_cells = m_cells;
                table->columns[c].child = inner.build(childGroups[c]);
                if (!table->columns[c].child) return nullptr;
                m_cells = inner.m_cells;
            }
        return table;
    }

private:
    // Column names compare ignoring case; a name taken gets the first free number.
    std::string uniqueName(const std::string& name) {
        auto folded = [](std::string n) {
            for (char& c : n)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return n;
        };
        std::string candidate = name;
        for (int n = 2; m_names.count(folded(candidate)); ++n)
            candidate = name + std::to_string(n);
        m_names.insert(folded(candidate));
        return candidate;
    }

    std::string* m_error;
    std::size_t m_cells = 0;
    std::set<std::string> m_names; // taken, in lower case
};

} // namespace

bool readXmlTable(std::string_view bytes, std::shared_ptr<const XmlTable>* out,
                  std::string* error) {
    std::string why;
    std::unique_ptr<Element> root;
    if (!parseTree(bytes, &root, &why)) {
        if (error) *error = why;
        return false;
    }
    Group top;
    for (const auto& child : root->children)
        top.rows.push_back(child.get());
    TableBuilder builder(&why);
    auto table = builder.build(top);
    if (!table) {
        if (error) *error = why;
        return false;
    }
    *out = std::move(table);
    return true;
}

} // namespace dbprov::xml
