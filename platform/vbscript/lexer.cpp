// The VBScript lexer (see lexer.h). Numbers become VT_I2 when they fit 16 bits, VT_I4 when they
// fit 32 bits and VT_R8 otherwise; &H and &O literals are 16-bit patterns up to &HFFFF unless
// they carry the & suffix, then 32-bit patterns.
#include "platform/vbscript/lexer.h"

#include "platform/com/date.h"
#include "platform/com/number_text.h"
#include "platform/vbscript/errors.h"
#include "platform/vbscript/library.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vbs {
namespace {

struct KeywordName {
    std::u16string_view name;
    Kw kw;
};

constexpr KeywordName kKeywords[] = {
    {u"and", Kw::And},
    {u"byref", Kw::ByRef},
    {u"byval", Kw::ByVal},
    {u"call", Kw::Call},
    {u"case", Kw::Case},
    {u"class", Kw::Class},
    {u"const", Kw::Const},
    {u"default", Kw::Default},
    {u"dim", Kw::Dim},
    {u"do", Kw::Do},
    {u"each", Kw::Each},
    {u"else", Kw::Else},
    {u"elseif", Kw::ElseIf},
    {u"empty", Kw::Empty},
    {u"end", Kw::End},
    {u"eqv", Kw::Eqv},
    {u"erase", Kw::Erase},
    {u"error", Kw::Error},
    {u"exit", Kw::Exit},
    {u"explicit", Kw::Explicit},
    {u"false", Kw::False},
    {u"for", Kw::For},
    {u"function", Kw::Function},
    {u"get", Kw::Get},
    {u"goto", Kw::GoTo},
    {u"if", Kw::If},
    {u"imp", Kw::Imp},
    {u"in", Kw::In},
    {u"is", Kw::Is},
    {u"let", Kw::Let},
    {u"loop", Kw::Loop},
    {u"me", Kw::Me},
    {u"mod", Kw::Mod},
    {u"new", Kw::New},
    {u"next", Kw::Next},
    {u"not", Kw::Not},
    {u"nothing", Kw::Nothing},
    {u"null", Kw::Null},
    {u"on", Kw::On},
    {u"option", Kw::Option},
    {u"or", Kw::Or},
    {u"preserve", Kw::Preserve},
    {u"private", Kw::Private},
    {u"property", Kw::Property},
    {u"public", Kw::Public},
    {u"randomize", Kw::Randomize},
    {u"redim", Kw::ReDim},
    {u"resume", Kw::Resume},
    {u"select", Kw::Select},
    {u"set", Kw::Set},
    {u"step", Kw::Step},
    {u"stop", Kw::Stop},
    {u"sub", Kw::Sub},
    {u"then", Kw::Then},
    {u"to", Kw::To},
    {u"true", Kw::True},
    {u"until", Kw::Until},
    {u"wend", Kw::Wend},
    {u"while", Kw::While},
    {u"with", Kw::With},
    {u"xor", Kw::Xor},
};

bool IsNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
}
bool IsNameChar(char16_t c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'_';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// &H or &O starts a literal only when a digit of its radix follows: "x" &hi is "x" & hi.
bool StartsRadix(char16_t letter, char16_t digit) {
    if (letter == u'H' || letter == u'h') return IsHexDigit(digit);
    if (letter == u'O' || letter == u'o') return digit >= u'0' && digit <= u'7';
    return false;
}
// Blanks between tokens; U+FEFF is what a byte-order mark in front of a file's text reads as.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0xA0 || c == u'\f' || c == u'\v' || c == 0xFEFF;
}

} // namespace

std::u16string LowerName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return out;
}

Kw KeywordOf(std::u16string_view name) {
    if (name.size() > 9 || name.size() < 2) return Kw::None;
    std::u16string lower = LowerName(name);
    for (const auto& k : kKeywords)
        if (k.name == lower) return k.kw;
    return Kw::None;
}

namespace {
bool isNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0x80 && c != 0xA0 && c != 0xFEFF);
}
bool isNameChar(char16_t c) {
    return isNameStart(c) || c >= 0x80 || (c >= u'0' && c <= u'9') || c == u'_';
}
} // namespace

bool IsProcedureName(std::u16string_view name) {
    if (name.empty() || !isNameStart(name.front())) return false;
    for (char16_t c : name)
        if (!isNameChar(c)) return false;
    return KeywordOf(name) == Kw::None && LowerName(name) != u"rem";
}

Lexer::Lexer(std::u16string_view text, int firstLine) : text_(text), line_(firstLine) {}

void Lexer::advance() {
    ++pos_;
}

void Lexer::skipToLineEnd() {
    while (pos_ < text_.size() && text_[pos_] != u'\n' && text_[pos_] != u'\r')
        ++pos_;
}

// Skips blanks and "_" line continuations; true when a blank was skipped.
bool Lexer::skipBlanksAndContinuations() {
    bool skipped = false;
    for (;;) {
        while (IsBlank(peek())) {
            advance();
            skipped = true;
        }
        if (peek() != u'_') return skipped;
        std::size_t look = pos_ + 1;
        while (look < text_.size() && IsBlank(text_[look]))
            ++look;
        if (look < text_.size() && text_[look] != u'\r' && text_[look] != u'\n') return skipped;
        if (look >= text_.size()) {
            pos_ = look;
            return true;
        }
        pos_ = look;
        if (peek() == u'\r') advance();
        if (peek() == u'\n') advance();
        ++line_;
        lineStart_ = pos_;
        skipped = true;
    }
}

Token Lexer::next() {
    Token t;
    t.spaceBefore = skipBlanksAndContinuations() || pos_ == lineStart_;
    t.line = line_;
    t.column = static_cast<int>(pos_ - lineStart_);
    bool wasAfterDot = afterDot_;
    afterDot_ = false;
    if (pos_ >= text_.size()) {
        t.type = Tok::End;
        return t;
    }
    char16_t c = peek();
    if (c == u'\r' || c == u'\n') {
        if (c == u'\r' && peek(1) == u'\n') advance();
        advance();
        ++line_;
        lineStart_ = pos_;
        t.type = Tok::Newline;
        return t;
    }
    if (c == u'\'') {
        skipToLineEnd();
        return next();
    }
    if (IsNameStart(c)) {
        Token n = lexName(std::move(t));
        if (!wasAfterDot && n.keyword == Kw::None && LowerName(n.text) == u"rem") {
            skipToLineEnd();
            return next();
        }
        if (wasAfterDot) n.keyword = Kw::None;
        return n;
    }
    // A point before a digit starts a number (.5): no member name starts with a digit.
    if (IsDigit(c) || (c == u'.' && IsDigit(peek(1)))) return lexNumber(std::move(t));
    if (c == u'"') return lexString(std::move(t));
    if (c == u'#') return lexDate(std::move(t));
    if (c == u'[') {
        std::size_t start = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != u']' && text_[pos_] != u'\n' &&
               text_[pos_] != u'\r')
            ++pos_;
        if (peek() != u']') throw CompileError(kErrExpectedRBracket, t.line, t.column);
        t.type = Tok::Name;
        t.bracketed = true;
        t.text = std::u16string(text_.substr(start, pos_ - start));
        advance();
        return t;
    }
    if (c == u'&' && StartsRadix(peek(1), peek(2))) return lexRadix(std::move(t));
    advance();
    switch (c) {
    case u':':
        t.type = Tok::Colon;
        break;
    case u'(':
        t.type = Tok::LParen;
        break;
    case u')':
        t.type = Tok::RParen;
        break;
    case u',':
        t.type = Tok::Comma;
        break;
    case u'.':
        t.type = Tok::Dot;
        afterDot_ = true;
        break;
    case u'+':
        t.type = Tok::Plus;
        break;
    case u'-':
        t.type = Tok::Minus;
        break;
    case u'*':
        t.type = Tok::Star;
        break;
    case u'/':
        t.type = Tok::Slash;
        break;
    case u'\\':
        t.type = Tok::Backslash;
        break;
    case u'^':
        t.type = Tok::Caret;
        break;
    case u'&':
        t.type = Tok::Amp;
        break;
    case u'=':
        // => and =< are >= and <= written the other way round.
        if (peek() == u'>') {
            advance();
            t.type = Tok::Ge;
        } else if (peek() == u'<') {
            advance();
            t.type = Tok::Le;
        } else {
            t.type = Tok::Eq;
        }
        break;
    case u'<':
        if (peek() == u'>') {
            advance();
            t.type = Tok::Ne;
        } else if (peek() == u'=') {
            advance();
            t.type = Tok::Le;
        } else {
            t.type = Tok::Lt;
        }
        break;
    case u'>':
        if (peek() == u'=') {
            advance();
            t.type = Tok::Ge;
        } else if (peek() == u'<') {
            advance();
            t.type = Tok::Ne;
        } else {
            t.type = Tok::Gt;
        }
        break;
    default:
        throw CompileError(kErrInvalidCharacter, t.line, t.column);
    }
    return t;
}

Token Lexer::lexName(Token t) {
    std::size_t start = pos_;
    while (IsNameChar(peek()))
        advance();
    t.type = Tok::Name;
    t.text = std::u16string(text_.substr(start, pos_ - start));
    if (t.text.size() > 255) throw CompileError(1030, t.line, t.column);
    t.keyword = KeywordOf(t.text);
    return t;
}

Token Lexer::lexNumber(Token t) {
    std::size_t start = pos_;
    while (IsDigit(peek()))
        advance();
    bool integral = true;
    if (peek() == u'.' && IsDigit(peek(1))) {
        integral = false;
        advance();
        while (IsDigit(peek()))
            advance();
    } else if (peek() == u'.' && !IsNameStart(peek(1))) {
        integral = false;
        advance();
    }
    if ((peek() == u'e' || peek() == u'E') &&
        (IsDigit(peek(1)) || ((peek(1) == u'+' || peek(1) == u'-') && IsDigit(peek(2))))) {
        integral = false;
        advance();
        if (peek() == u'+' || peek() == u'-') advance();
        while (IsDigit(peek()))
            advance();
    }
    if (IsNameStart(peek())) throw CompileError(kErrExpectedEndOfStatement, t.line, t.column);
    std::string ascii;
    for (std::size_t i = start; i < pos_; ++i)
        ascii.push_back(static_cast<char>(text_[i]));
    t.type = Tok::Number;
    if (integral) {
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), n);
        if (ec == std::errc() && n <= 32767) {
            t.value = com::Variant(static_cast<std::int16_t>(n));
            return t;
        }
        if (ec == std::errc() && n <= 2147483647) {
            t.value = com::Variant(static_cast<std::int32_t>(n));
            return t;
        }
    }
    com::ScannedNumber scanned;
    double d = 0;
    if (FAILED(com::ScanNumber(ascii, &scanned)) || FAILED(com::ScannedToDouble(scanned, &d)))
        throw CompileError(kErrInvalidNumber, t.line, t.column);
    t.value = com::Variant(d);
    return t;
}

Token Lexer::lexRadix(Token t) {
    advance(); // &
    bool hex = peek() == u'H' || peek() == u'h';
    advance();
    std::uint64_t n = 0;
    int digits = 0;
    for (;;) {
        char16_t c = peek();
        int d;
        if (IsDigit(c))
            d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            break;
        if (!hex && d > 7) break;
        n = n * (hex ? 16 : 8) + static_cast<unsigned>(d);
        if (n > 0xFFFFFFFFull) throw CompileError(kErrInvalidNumber, t.line, t.column);
        ++digits;
        advance();
    }
    if (digits == 0) throw CompileError(kErrSyntax, t.line, t.column);
    bool longSuffix = peek() == u'&';
    if (longSuffix) advance();
    t.type = Tok::Number;
    if (!longSuffix && n <= 0xFFFF) {
        t.value = com::Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(n)));
        return t;
    }
    // A 32-bit pattern whose value fits 16 bits is an Integer: &H10& is 16, &HFFFFFFFF& is -1.
    auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
    if (value >= -32768 && value <= 32767)
        t.value = com::Variant(static_cast<std::int16_t>(value));
    else
        t.value = com::Variant(value);
    return t;
}

Token Lexer::lexString(Token t) {
    advance();
    std::u16string s;
    for (;;) {
        if (pos_ >= text_.size() || peek() == u'\n' || peek() == u'\r')
            throw CompileError(kErrUnterminatedString, t.line, t.column);
        char16_t c = peek();
        advance();
        if (c == u'"') {
            if (peek() != u'"') break;
            advance();
        }
        s.push_back(c);
    }
    t.type = Tok::String;
    t.value = com::Variant(s);
    return t;
}

Token Lexer::lexDate(Token t) {
    advance();
    std::size_t start = pos_;
    while (pos_ < text_.size() && peek() != u'#' && peek() != u'\n' && peek() != u'\r')
        advance();
    if (peek() != u'#') throw CompileError(kErrSyntax, t.line, t.column);
    std::string ascii = com::Utf16ToUtf8(text_.substr(start, pos_ - start));
    advance();
    t.type = Tok::Date;
    if (auto date = com::ParseDate(ascii)) {
        t.value = com::Variant::date(*date);
        return t;
    }
    // Other forms ("January 1, 2003", "1-Jan-2003 5:00 PM") as CDate reads them.
    if (const BuiltinSpec* cdate = FindBuiltin(u"CDate")) {
        BuiltinContext context;
        com::Variant arg(text_.substr(start, pos_ - 1 - start));
        com::Variant result;
        if (cdate->fn(context, std::span<com::Variant>(&arg, 1), result) == 0 &&
            result.vt == VT_DATE) {
            t.value = std::move(result);
            return t;
        }
    }
    throw CompileError(kErrSyntax, t.line, t.column);
}

} // namespace vbs
