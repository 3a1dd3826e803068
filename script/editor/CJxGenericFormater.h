// CJxGenericFormater: a formatter driven by tables: comment markers, string delimiters and an
// escape character, operator and number-prefix characters, a word map from word to colour
// class, procedure templates, and the built-in functions with their signatures. Colorize works
// in one pass with a fixed 512-character word buffer. Languages fill the tables in their
// constructors (CJxVBScriptFormater) and refine it through ClassifyWord, LanguageHook and
// ScanNumber.
#pragma once

#include "script/editor/CJxFormater.h"

#include <string>
#include <unordered_map>
#include <vector>

class CJxGenericFormater : public CJxFormater {
    KV_DECLARE_DYNCREATE(CJxGenericFormater)
public:
    // Words this long or longer are never looked up.
    static constexpr int kMaxWord = 512;

    CJxGenericFormater();
    ~CJxGenericFormater() override;

    bool IsCaseSensitive() const override { return caseSensitive_; }
    std::string GetLineComment() const override { return lineComment_; }
    std::string GetLineComment2() const override { return lineComment2_; }
    std::string GetBlockCommentStart() const override { return blockStart_; }
    std::string GetBlockCommentEnd() const override { return blockEnd_; }
    void Colorize(const char16_t* text, int length, std::uint16_t* classes) override;
    void ColorizeWords(const char16_t* text, int length, std::uint16_t* classes) override;
    void ScanBlockComments(const char16_t* text, int length,
                           std::vector<CJxBlockComment>& records) override;
    std::uint16_t LookupWord(std::u16string_view word) override;
    bool CorrectCase(std::string& word, std::uint16_t cls) override;
    std::string FormatProcedureHeader(const std::string& name, const std::string& parameters,
                                      VARTYPE returnType, const GUID& typeGuid) override;
    std::string FormatEventProcedureHeader(const std::string& object, const std::string& event,
                                           const std::string& parameters,
                                           VARTYPE returnType) override;
    std::string FormatProcedureFooter(const std::string& name, const std::string& parameters,
                                      VARTYPE returnType) override;
    std::string FormatDeclaration(const std::string& name, const std::string& dimensions,
                                  VARTYPE type, const GUID& typeGuid) override;
    std::string FormatParameter(const std::string& name, VARTYPE type, bool byValue, bool optional,
                                bool typed, const GUID& typeGuid) override;
    std::string TypeName(VARTYPE type, const GUID& typeGuid) override;
    bool ParseExpression(std::string_view line, int position, CJxExpression& expression) override;
    void GetWordList(std::vector<std::string>& names) override { names = functionNames_; }
    // The stored words of one colour class, in their corrected case, sorted.
    void GetWordsOfClass(std::uint16_t cls, std::vector<std::string>& words);
    std::string GetQuickInfo(std::string_view name) override;

    // The class of a word as Colorize found it (upper-cased unless case-sensitive; UTF-8).
    virtual std::uint16_t ClassifyWord(std::string_view word, int& state);
    // A language's own tokens; asked only while hookEnabled. On true, position is the token's
    // end and cls its class. Also called once before and once after every Colorize pass with no
    // text, so that a language can set up and finish its state.
    virtual bool LanguageHook(const char16_t* text, int length, std::uint16_t* classes,
                              bool atLineStart, int start, int& position, std::uint16_t& cls,
                              int& state);
    // Scans the number starting at start; sets position behind it and returns its class.
    virtual std::uint16_t ScanNumber(const char16_t* text, int length, int start, int& position);

    void SetCaseSensitive(bool flag) { caseSensitive_ = flag; }
    void SetLineComment(std::string marker) { lineComment_ = std::move(marker); }
    void SetLineComment2(std::string marker) { lineComment2_ = std::move(marker); }
    void SetBlockComment(std::string start, std::string end) {
        blockStart_ = std::move(start);
        blockEnd_ = std::move(end);
    }
    void SetStringDelimiters(std::u16string set) { stringDelimiters_ = std::move(set); }
    void SetEscapeCharacter(char16_t escape) { escape_ = escape; }
    void SetOperators(std::u16string set) { operators_ = std::move(set); }
    void SetIdentifierCharacters(std::u16string set) { identifierExtras_ = std::move(set); }
    void SetNumberPrefix(std::u16string set) { numberPrefix_ = std::move(set); }
    void SetHookEnabled(bool flag) { hookEnabled_ = flag; }

    // Stores or overwrites a word (upper-cased unless case-sensitive).
    void AddWord(std::string_view word, std::uint16_t cls);
    // A built-in function: its signature under its (upper-cased) name, and the name as given
    // appended to the word list.
    void AddFunction(std::string_view name, std::string_view signature);

    void SetSubTemplate(std::string t) { subTemplate_ = std::move(t); }
    void SetEventSubTemplate(std::string t) { eventSubTemplate_ = std::move(t); }
    void SetEndSubText(std::string t) { endSubText_ = std::move(t); }
    void SetFunctionTemplate(std::string t) { functionTemplate_ = std::move(t); }
    void SetEventFunctionTemplate(std::string t) { eventFunctionTemplate_ = std::move(t); }
    void SetEndFunctionText(std::string t) { endFunctionText_ = std::move(t); }
    void SetDeclarationTemplate(std::string t) { declarationTemplate_ = std::move(t); }
    void SetArrayDeclarationTemplate(std::string t) { arrayDeclarationTemplate_ = std::move(t); }

    // Fills "%s" in order with the arguments ("%%" gives "%"); a template is never read as a
    // C format, so a stray conversion cannot reach past the arguments.
    static std::string FillTemplate(std::string_view tmpl,
                                    std::initializer_list<std::string_view> args);

protected:
    bool IsIdentifierStart(char16_t c) const;
    bool IsIdentifierChar(char16_t c) const;
    // The end of the identifier that starts at start.
    int IdentifierEnd(const char16_t* text, int length, int start) const;
    bool MarkerMatches(const char16_t* text, int length, int pos, std::string_view marker) const;
    // Upper-cases (unless case-sensitive) the identifier into the word buffer; false when it is
    // too long to look up.
    bool CopyWord(const char16_t* text, int start, int end, std::string& word) const;

private:
    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    bool IsLineCommentAt(const char16_t* text, int length, int pos, std::string_view marker) const;
    int StringEnd(const char16_t* text, int length, int start) const;

    bool hookEnabled_ = false;
    bool caseSensitive_ = false;
    std::string lineComment_;
    std::string lineComment2_;
    std::string blockStart_;
    std::string blockEnd_;
    std::u16string stringDelimiters_;
    char16_t escape_ = 0; // 0: none
    std::u16string operators_;
    std::u16string identifierExtras_;
    std::u16string numberPrefix_;
    std::unordered_map<std::string, std::uint16_t, WordHash, std::equal_to<>> words_;
    std::string subTemplate_;
    std::string eventSubTemplate_;
    std::string endSubText_;
    std::string functionTemplate_;
    std::string eventFunctionTemplate_;
    std::string endFunctionText_;
    std::string declarationTemplate_;
    std::string arrayDeclarationTemplate_;
    std::vector<std::string> functionNames_;
    std::unordered_map<std::string, std::string, WordHash, std::equal_to<>> signatures_;
    std::string wordBuffer_; // kMaxWord bytes reserved once
};
