// The VBScript lexer: turns script text into tokens (names and keywords ignoring case, numbers
// with their Integer/Long/Double typing, &H/&O literals, strings with doubled quotes, #date#
// literals, operators), dropping comments and line continuations. The parser pulls tokens one
// at a time; positions are 0-based lines and columns in the text.
#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vbs {

enum class Tok : std::uint8_t {
    End,     // end of text
    Newline, // end of a line
    Colon,   // ':' statement separator
    Name,    // identifier or keyword (see Token::keyword)
    Number,  // numeric literal in Token::value
    String,  // string literal in Token::value
    Date,    // date literal in Token::value
    LParen,
    RParen,
    Comma,
    Dot,
    Plus,
    Minus,
    Star,
    Slash,
    Backslash,
    Caret,
    Amp,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
};

// Reserved words the parser treats specially; Kw::None for an ordinary name.
enum class Kw : std::uint8_t {
    None,
    And,
    ByRef,
    ByVal,
    Call,
    Case,
    Class,
    Const,
    Default,
    Dim,
    Do,
    Each,
    Else,
    ElseIf,
    Empty,
    End,
    Eqv,
    Erase,
    Error,
    Exit,
    Explicit,
    False,
    For,
    Function,
    Get,
    GoTo,
    If,
    Imp,
    In,
    Is,
    Let,
    Loop,
    Me,
    Mod,
    New,
    Next,
    Not,
    Nothing,
    Null,
    On,
    Option,
    Or,
    Preserve,
    Private,
    Property,
    Public,
    Randomize,
    ReDim,
    Resume,
    Select,
    Set,
    Step,
    Stop,
    Sub,
    Then,
    To,
    True,
    Until,
    Wend,
    While,
    With,
    Xor,
};

struct Token {
    Tok type = Tok::End;
    Kw keyword = Kw::None;
    bool bracketed = false;  // a [name]: never a keyword
    bool spaceBefore = true; // blank (or line start) right before the token
    int line = 0;
    int column = 0;
    std::u16string text; // the name as written (Name)
    com::Variant value;  // Number, String, Date
};

class Lexer {
public:
    explicit Lexer(std::u16string_view text, int firstLine = 0);
    // The next token; throws CompileError on a malformed one.
    Token next();

private:
    char16_t peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0';
    }
    void advance();
    void skipToLineEnd();
    bool skipBlanksAndContinuations();
    Token lexNumber(Token t);
    Token lexRadix(Token t);
    Token lexString(Token t);
    Token lexDate(Token t);
    Token lexName(Token t);

    std::u16string_view text_;
    std::size_t pos_ = 0;
    int line_;
    std::size_t lineStart_ = 0;
    bool afterDot_ = false;
};

// The keyword a name stands for (ignoring case), Kw::None when it is none.
Kw KeywordOf(std::u16string_view name);
// ASCII lower case, used for every name comparison of the language.
std::u16string LowerName(std::u16string_view name);
// Whether a procedure header can carry the name: a name the language reads as one (a letter
// first, then letters, digits and "_"; characters past ASCII count as letters, except the
// no-break space and the byte-order mark, which are blanks) and no keyword (a Rem would turn the
// header into a comment). Any other name breaks the whole script.
bool IsProcedureName(std::u16string_view name);

} // namespace vbs
