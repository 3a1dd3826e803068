// The VBScript text parser: line reading, header and end-line recognition, and cutting one
// procedure (or one loose line) out of a text.
#include "script/host/CJxTextParser.h"

KV_IMPLEMENT_DYNAMIC(CJxTextParser, CObject)
KV_IMPLEMENT_DYNCREATE(CJxVBScriptTextParser, CJxTextParser)

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isLetter(c) || isDigit(c);
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

// Whether s continues at i with word, ignoring case.
bool startsWithWord(std::string_view s, std::size_t i, std::string_view word) {
    if (s.size() - std::min(i, s.size()) < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = s[i + k];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != word[k]) return false;
    }
    return true;
}

bool isEmptyLine(std::string_view line) {
    return line == "\r\n";
}

} // namespace

std::string CJxVBScriptTextParser::ReadLine(std::string_view text, std::size_t& pos) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    std::string line(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    line += "\r\n";
    return line;
}

bool CJxVBScriptTextParser::ParseProcedureHeader(std::string_view line, std::string& object,
                                                 std::string& procedure, bool* pbFunction) {
    object.clear();
    procedure.clear();
    std::size_t i = skipBlanks(line, 0);
    bool function = false;
    if (startsWithWord(line, i, "function")) {
        function = true;
        i += 8;
    } else if (startsWithWord(line, i, "sub")) {
        i += 3;
    } else {
        return false;
    }
    if (i >= line.size() || !isBlank(line[i])) return false;
    i = skipBlanks(line, i);
    if (i >= line.size() || !isLetter(line[i])) return false;
    std::size_t end = i;
    while (end < line.size() && isAlnum(line[end]))
        ++end;
    std::string identifier(line.substr(i, end - i));
    if (end < line.size() && line[end] == '_') {
        std::size_t start = end + 1, stop = start;
        while (stop < line.size() && isAlnum(line[stop]))
            ++stop;
        if (stop == start) return false; // "X_(" is no header
        object = identifier;
        procedure = std::string(line.substr(start, stop - start));
    } else {
        procedure = identifier;
    }
    if (pbFunction) *pbFunction = function;
    return true;
}

bool CJxVBScriptTextParser::IsEndLine(std::string_view line, bool bFunction) {
    std::size_t i = skipBlanks(line, 0);
    if (!startsWithWord(line, i, "end")) return false;
    i += 3;
    if (i >= line.size() || !isBlank(line[i])) return false;
    i = skipBlanks(line, i);
    const std::string_view word = bFunction ? "function" : "sub";
    if (!startsWithWord(line, i, word)) return false;
    i += word.size();
    return i >= line.size() || !isAlnum(line[i]);
}

bool CJxVBScriptTextParser::IsClassStart(std::string_view line) {
    std::size_t i = skipBlanks(line, 0);
    if (!startsWithWord(line, i, "class")) return false;
    i += 5;
    if (i >= line.size() || !isBlank(line[i])) return false;
    i = skipBlanks(line, i);
    return i < line.size() && isLetter(line[i]);
}

bool CJxVBScriptTextParser::IsClassEnd(std::string_view line) {
    std::size_t i = skipBlanks(line, 0);
    if (!startsWithWord(line, i, "end")) return false;
    i += 3;
    if (i >= line.size() || !isBlank(line[i])) return false;
    i = skipBlanks(line, i);
    if (!startsWithWord(line, i, "class")) return false;
    i += 5;
    return i >= line.size() || !isAlnum(line[i]);
}

std::string CJxVBScriptTextParser::GetFooterText(bool bFunction) {
    return bFunction ? "End Function" : "End Sub";
}

std::optional<std::size_t>
CJxVBScriptTextParser::ParseProcedure(std::string_view text, std::size_t pos, std::string& object,
                                      std::string& procedure, std::string& header,
                                      std::string& body, std::string& footer) {
    object.clear();
    procedure.clear();
    header.clear();
    body.clear();
    footer.clear();
    std::string line = ReadLine(text, pos);
    bool function = false;
    if (!ParseProcedureHeader(line, object, procedure, &function)) {
        object.clear();
        procedure.clear();
        body = std::move(line);
        // A class keeps its procedures: the block up to its End Class stays one piece.
        if (IsClassStart(body))
            while (pos < text.size()) {
                line = ReadLine(text, pos);
                body += line;
                if (IsClassEnd(line)) break;
            }
        return pos < text.size() ? std::optional<std::size_t>(pos) : std::nullopt;
    }
    header = std::move(line);
    while (pos < text.size()) {
        line = ReadLine(text, pos);
        if (IsEndLine(line, function)) {
            footer = std::move(line);
            break;
        }
        body += line;
    }
    if (footer.empty()) {
        footer = GetFooterText(function) + "\r\n";
        return std::nullopt;
    }
    // Blank lines after the end line go with it.
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!isEmptyLine(ReadLine(text, next))) return pos;
        pos = next;
    }
    return std::nullopt;
}
