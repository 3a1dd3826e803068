// The table-driven formatter: colouring in one pass over UTF-16 text, block-comment scanning,
// word and function tables, procedure templates and the expression parse around the caret.
#include "script/editor/CJxGenericFormater.h"
#include "script/textblock/utf8_text.h"

#include <algorithm>

KV_IMPLEMENT_DYNAMIC(CJxFormater, CObject)
KV_IMPLEMENT_DYNCREATE(CJxGenericFormater, CJxFormater)

namespace {

bool isAsciiLetter(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char16_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
char16_t foldAscii(char16_t c) {
    return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
}
bool inSet(std::u16string_view set, char16_t c) {
    return !set.empty() && set.find(c) != std::u16string_view::npos;
}

// Decodes one UTF-8 character at i; returns its byte length (1 for a malformed byte, which
// stands for U+FFFD).
int decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 2) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    return n;
}

} // namespace

void CJxFormater::ColorizeUtf8(std::string_view text, std::vector<std::uint16_t>& classes) {
    // Widen, remembering where each UTF-16 unit came from, colour, then give every byte of a
    // character the class of its first unit.
    wideScratch_.clear();
    std::vector<int>& unitOfByte = byteUnits_;
    unitOfByte.resize(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        int n = decodeUtf8(text, i, cp);
        for (int k = 0; k < n; ++k)
            unitOfByte[i + k] = int(wideScratch_.size());
        if (cp >= 0x10000) {
            wideScratch_.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            wideScratch_.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            wideScratch_.push_back(char16_t(cp));
        }
        i += n;
    }
    wideClasses_.resize(wideScratch_.size());
    Colorize(wideScratch_.data(), int(wideScratch_.size()), wideClasses_.data());
    classes.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        classes[i] = wideClasses_[unitOfByte[i]];
}

CJxGenericFormater::CJxGenericFormater() : words_(17), signatures_(17) {
    wordBuffer_.reserve(kMaxWord);
}

CJxGenericFormater::~CJxGenericFormater() = default;

bool CJxGenericFormater::IsIdentifierStart(char16_t c) const {
    return isAsciiLetter(c) || inSet(identifierExtras_, c);
}

bool CJxGenericFormater::IsIdentifierChar(char16_t c) const {
    return isAsciiAlnum(c) || c == '_' || inSet(identifierExtras_, c);
}

int CJxGenericFormater::IdentifierEnd(const char16_t* text, int length, int start) const {
    int end = start + 1;
    while (end < length && IsIdentifierChar(text[end]))
        ++end;
    return end;
}

bool CJxGenericFormater::MarkerMatches(const char16_t* text, int length, int pos,
                                       std::string_view marker) const {
    const int n = int(marker.size());
    if (n == 0 || pos + n > length) return false;
    for (int k = 0; k < n; ++k) {
        char16_t a = text[pos + k];
        char16_t b = static_cast<unsigned char>(marker[k]);
        if (caseSensitive_ ? a != b : foldAscii(a) != foldAscii(b)) return false;
    }
    return true;
}

// A marker that starts with a letter is a word: REM opens a comment, REMARK does not.
bool CJxGenericFormater::IsLineCommentAt(const char16_t* text, int length, int pos,
                                         std::string_view marker) const {
    if (!MarkerMatches(text, length, pos, marker)) return false;
    const int behind = pos + int(marker.size());
    return !(isAsciiLetter(char16_t(marker[0])) && behind < length && isAsciiAlnum(text[behind]));
}

int CJxGenericFormater::StringEnd(const char16_t* text, int length, int start) const {
    const char16_t delimiter = text[start];
    for (int i = start + 1; i < length; ++i) {
        if (text[i] == '\r') return i; // an unterminated string ends with its line
        if (text[i] == delimiter && !(escape_ != 0 && text[i - 1] == escape_)) return i + 1;
    }
    return length;
}

bool CJxGenericFormater::CopyWord(const char16_t* text, int start, int end,
                                  std::string& word) const {
    if (end - start >= kMaxWord) return false;
    word.clear();
    for (int i = start; i < end; ++i) {
        char16_t c = caseSensitive_ ? text[i] : foldAscii(text[i]);
        textblock::AppendUtf8(word, c);
    }
    return true;
}

void CJxGenericFormater::Colorize(const char16_t* text, int length, std::uint16_t* classes) {
    std::fill_n(classes, length, std::uint16_t(0));
    int state = 0;
    int hookPos = 0;
    std::uint16_t hookClass = 0;
    bool atLineStart = true;
    LanguageHook(nullptr, 0, nullptr, true, 0, hookPos, hookClass, state);
    const bool haveBlock = !blockStart_.empty();
    int pos = 0;
    while (pos < length) {
        const char16_t c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (c == '\r') atLineStart = true;
            ++pos;
            continue;
        }
        const int start = pos;
        int end = start + 1;
        std::uint16_t cls = jxcPlain;
        if (hookEnabled_ &&
            LanguageHook(text, length, classes, atLineStart, start, end, cls, state)) {
            // the language took the token
        } else if (IsLineCommentAt(text, length, pos, lineComment_) ||
                   IsLineCommentAt(text, length, pos, lineComment2_)) {
            end = start;
            while (end < length && text[end] != '\r')
                ++end;
            cls = jxcComment;
        } else if (haveBlock && MarkerMatches(text, length, pos, blockStart_)) {
            end = start + int(blockStart_.size());
            while (end < length && !MarkerMatches(text, length, end, blockEnd_))
                ++end;
            end = std::min(length, end + int(blockEnd_.size()));
            cls = jxcComment;
        } else if (inSet(stringDelimiters_, c)) {
            end = StringEnd(text, length, start);
            cls = jxcString;
        } else if (isAsciiDigit(c) || inSet(numberPrefix_, c)) {
            cls = ScanNumber(text, length, start, end);
        } else if (IsIdentifierStart(c)) {
            end = IdentifierEnd(text, length, start);
            if (CopyWord(text, start, end, wordBuffer_)) cls = ClassifyWord(wordBuffer_, state);
        } else if (inSet(operators_, c)) {
            cls = jxcOperator;
        } else {
            ++pos;
            continue;
        }
        end = std::clamp(end, start + 1, length); // every token makes progress
        std::fill(classes + start, classes + end, cls);
        atLineStart = false;
        pos = end;
    }
    LanguageHook(nullptr, 0, nullptr, false, 0, hookPos, hookClass, state);
}

void CJxGenericFormater::ColorizeWords(const char16_t* text, int length, std::uint16_t* classes) {
    int pos = 0;
    while (pos < length) {
        if (classes[pos] != 0 || !IsIdentifierStart(text[pos]) ||
            (pos > 0 && IsIdentifierChar(text[pos - 1]))) {
            ++pos;
            continue;
        }
        const int end = IdentifierEnd(text, length, pos);
        if (CopyWord(text, pos, end, wordBuffer_)) {
            auto it = words_.find(std::string_view(wordBuffer_));
            if (it != words_.end() && it->second != 0)
                std::fill(classes + pos, classes + end, it->second);
        }
        pos = end;
    }
}

void CJxGenericFormater::ScanBlockComments(const char16_t* text, int length,
                                           std::vector<CJxBlockComment>& records) {
    if (blockStart_.empty() || blockEnd_.empty()) return;
    auto exact = [&](int pos, std::string_view marker) {
        if (marker.empty() || pos + int(marker.size()) > length) return false;
        return std::equal(marker.begin(), marker.end(), text + pos, [](char m, char16_t t) {
            return char16_t(static_cast<unsigned char>(m)) == t;
        });
    };
    int pos = 0;
    while (pos < length) {
        if (exact(pos, lineComment_) || exact(pos, lineComment2_)) {
            while (pos < length && text[pos] != '\r')
                ++pos;
            pos = std::min(length, pos + 1);
        } else if (exact(pos, blockStart_)) {
            records.push_back({pos, int(blockStart_.size()), true, 0});
            pos += int(blockStart_.size());
        } else if (exact(pos, blockEnd_)) {
            records.push_back({pos, int(blockEnd_.size()), false, 0});
            pos += int(blockEnd_.size());
        } else if (inSet(stringDelimiters_, text[pos])) {
            pos = StringEnd(text, length, pos);
        } else {
            ++pos;
        }
    }
}

std::uint16_t CJxGenericFormater::LookupWord(std::u16string_view word) {
    std::string key;
    for (char16_t c : word)
        textblock::AppendUtf8(key, c);
    auto it = words_.find(std::string_view(key));
    return it == words_.end() ? 0 : it->second;
}

std::uint16_t CJxGenericFormater::ClassifyWord(std::string_view word, int&) {
    auto it = words_.find(word);
    return it == words_.end() ? 0 : it->second;
}

bool CJxGenericFormater::LanguageHook(const char16_t*, int, std::uint16_t*, bool, int, int&,
                                      std::uint16_t&, int&) {
    return false;
}

// Digits with at most one ".", one "-" and one exponent mark (which allows one more ".").
std::uint16_t CJxGenericFormater::ScanNumber(const char16_t* text, int length, int start,
                                             int& position) {
    bool dot = false, minus = false, exponent = false, dotAfterExponent = false;
    int i = start + 1;
    for (; i < length; ++i) {
        const char16_t c = text[i];
        if (isAsciiDigit(c)) continue;
        if (c == '.' && !dot)
            dot = true;
        else if (c == '.' && exponent && !dotAfterExponent)
            dotAfterExponent = true;
        else if (c == '-' && !minus)
            minus = true;
        else if ((c == 'E' || c == 'e') && !exponent)
            exponent = true;
        else
            break;
    }
    position = i;
    return jxcNumber;
}

bool CJxGenericFormater::CorrectCase(std::string&, std::uint16_t) {
    return false;
}

std::string CJxGenericFormater::FillTemplate(std::string_view tmpl,
                                             std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 's') {
            if (next != args.end()) out.append(*next++);
            ++i;
        } else if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
            out.push_back('%');
            ++i;
        } else {
            out.push_back(tmpl[i]);
        }
    }
    return out;
}

std::string CJxGenericFormater::FormatProcedureHeader(const std::string& name,
                                                      const std::string& parameters,
                                                      VARTYPE returnType, const GUID& typeGuid) {
    if (returnType == VT_EMPTY || returnType == VT_VOID)
        return FillTemplate(subTemplate_, {name, parameters});
    return FillTemplate(functionTemplate_, {name, parameters, TypeName(returnType, typeGuid)});
}

std::string CJxGenericFormater::FormatEventProcedureHeader(const std::string& object,
                                                           const std::string& event,
                                                           const std::string& parameters,
                                                           VARTYPE returnType) {
    const std::string& tmpl = (returnType == VT_EMPTY || returnType == VT_VOID)
                                  ? eventSubTemplate_
                                  : eventFunctionTemplate_;
    return FillTemplate(tmpl, {object, event, parameters});
}

std::string CJxGenericFormater::FormatProcedureFooter(const std::string&, const std::string&,
                                                      VARTYPE returnType) {
    return (returnType == VT_EMPTY || returnType == VT_VOID) ? endSubText_ : endFunctionText_;
}

std::string CJxGenericFormater::FormatDeclaration(const std::string& name,
                                                  const std::string& dimensions, VARTYPE type,
                                                  const GUID& typeGuid) {
    const std::string typeName = TypeName(type, typeGuid);
    if (!dimensions.empty())
        return FillTemplate(arrayDeclarationTemplate_, {name, dimensions, typeName});
    return FillTemplate(declarationTemplate_, {name, typeName});
}

std::string CJxGenericFormater::FormatParameter(const std::string& name, VARTYPE, bool, bool, bool,
                                                const GUID&) {
    return name;
}

std::string CJxGenericFormater::TypeName(VARTYPE, const GUID&) {
    return {};
}

void CJxGenericFormater::AddWord(std::string_view word, std::uint16_t cls) {
    std::string key(word);
    if (!caseSensitive_)
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return char(foldAscii(static_cast<unsigned char>(c))); });
    words_[std::move(key)] = cls;
}

void CJxGenericFormater::GetWordsOfClass(std::uint16_t cls, std::vector<std::string>& words) {
    words.clear();
    for (const auto& [key, wordClass] : words_) {
        if (wordClass != cls) continue;
        std::string word = key;
        // Stored upper-cased: from lower case the correction gives "Dim" and "vbRed".
        if (!caseSensitive_)
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
        CorrectCase(word, cls);
        words.push_back(std::move(word));
    }
    std::sort(words.begin(), words.end());
}

void CJxGenericFormater::AddFunction(std::string_view name, std::string_view signature) {
    std::string key(name);
    if (!caseSensitive_)
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return char(foldAscii(static_cast<unsigned char>(c))); });
    signatures_[std::move(key)] = std::string(signature);
    functionNames_.emplace_back(name);
}

std::string CJxGenericFormater::GetQuickInfo(std::string_view name) {
    std::string key(name);
    if (!caseSensitive_)
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return char(foldAscii(static_cast<unsigned char>(c))); });
    auto it = signatures_.find(std::string_view(key));
    return it == signatures_.end() ? std::string() : it->second;
}

bool CJxGenericFormater::ParseExpression(std::string_view line, int position,
                                         CJxExpression& expression) {
    expression = CJxExpression{};
    if (line.empty()) return false;
    position = std::clamp(position, 0, int(line.size()));
    const std::vector<std::uint16_t> classes = ColorizeUtf8(line);
    if (position > 0 && (classes[position - 1] & jxcComment)) return false;
    auto isIdent = [&](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x80 && IsIdentifierChar(char16_t(u));
    };
    int end = position;
    while (end < int(line.size()) && isIdent(line[end]))
        ++end;
    int start = position;
    while (start > 0 && isIdent(line[start - 1]))
        --start;
    if (end > start) {
        expression.member = std::string(line.substr(start, end - start));
        expression.memberStart = start;
    }
    if (start > 0 && line[start - 1] == '.') {
        // Walk back over the object chain; argument lists are dropped whole, strings in them
        // skipped so that a parenthesis inside quotes does not count.
        std::string reversed;
        int depth = 0;
        int i = start - 2;
        for (; i >= 0; --i) {
            const char c = line[i];
            if (depth > 0) {
                if (c == ')') {
                    ++depth;
                } else if (c == '(') {
                    --depth;
                } else if (inSet(stringDelimiters_, char16_t(static_cast<unsigned char>(c)))) {
                    int j = i - 1;
                    while (j >= 0 && !(line[j] == c &&
                                       !(escape_ != 0 && j > 0 && line[j - 1] == char(escape_))))
                        --j;
                    i = std::max(j, 0);
                }
                continue;
            }
            if (c == ')')
                depth = 1;
            else if (c == '.' || isIdent(c))
                reversed.push_back(c);
            else
                break;
        }
        if (depth > 0) {
            expression.objectStart = 0;
        } else {
            expression.object.assign(reversed.rbegin(), reversed.rend());
            expression.objectStart = i + 1;
        }
    }
    return !expression.object.empty() || !expression.member.empty();
}
