// CJxFormater: what the editors, the member lists and the script views ask of a language's
// lexical rules: one colour class per character, block-comment delimiters, keyword case,
// procedure templates, built-in function names and signatures, and the object and member around
// the caret. The script engine host creates one formatter per engine and owns it; editors borrow
// it. Texts are UTF-16 where one class per character is produced; ColorizeUtf8 serves editors
// whose text is UTF-8 (one class per byte). UI thread only.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/variant_types.h"
#include "platform/fw/runtime_class.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Colour classes, one 16-bit set per character; 0 is plain text.
enum JxColourClass : std::uint16_t {
    jxcPlain = 0,
    jxcKeyword = 0x1,
    jxcComment = 0x2,
    jxcOperator = 0x8,
    jxcNumber = 0x10,
    jxcString = 0x20,
    jxcConstant = 0x100,
    jxcFunction = 0x200,
    jxcPreprocessor = 0x400,
    jxcFormula = 0x800,
    jxcUser = 0x1000,
};

// One block-comment delimiter found in a text; `pairing` belongs to the block-comment tracker.
struct CJxBlockComment {
    int position = 0;
    int length = 0;
    bool isOpening = false;
    int pairing = 0;
    friend bool operator==(const CJxBlockComment&, const CJxBlockComment&) = default;
};

// The object expression and member around a position of a line; positions are byte offsets in
// the line, -1 when absent.
struct CJxExpression {
    std::string object;
    std::string member;
    int reserved = -1;
    int objectStart = -1;
    int memberStart = -1;
};

class CJxFormater : public CObject {
    KV_DECLARE_DYNAMIC(CJxFormater)
public:
    ~CJxFormater() override = default;

    virtual bool IsCaseSensitive() const = 0;
    virtual std::string GetLineComment() const = 0;
    virtual std::string GetLineComment2() const = 0;
    virtual std::string GetBlockCommentStart() const = 0;
    virtual std::string GetBlockCommentEnd() const = 0;
    // classes receives `length` entries, one per UTF-16 unit of text.
    virtual void Colorize(const char16_t* text, int length, std::uint16_t* classes) = 0;
    // Classes for the identifiers whose characters are still of class 0.
    virtual void ColorizeWords(const char16_t* text, int length, std::uint16_t* classes) = 0;
    // Appends the block-comment delimiters of text (positions in UTF-16 units).
    virtual void ScanBlockComments(const char16_t* text, int length,
                                   std::vector<CJxBlockComment>& records) = 0;
    virtual std::uint16_t LookupWord(std::u16string_view word) = 0;
    // Corrects the case of a word in place; true when anything changed.
    virtual bool CorrectCase(std::string& word, std::uint16_t cls) = 0;
    virtual std::string FormatProcedureHeader(const std::string& name,
                                              const std::string& parameters, VARTYPE returnType,
                                              const GUID& typeGuid) = 0;
    virtual std::string FormatEventProcedureHeader(const std::string& object,
                                                   const std::string& event,
                                                   const std::string& parameters,
                                                   VARTYPE returnType) = 0;
    virtual std::string FormatProcedureFooter(const std::string& name,
                                              const std::string& parameters,
                                              VARTYPE returnType) = 0;
    virtual std::string FormatDeclaration(const std::string& name, const std::string& dimensions,
                                          VARTYPE type, const GUID& typeGuid) = 0;
    virtual std::string FormatParameter(const std::string& name, VARTYPE type, bool byValue,
                                        bool optional, bool typed, const GUID& typeGuid) = 0;
    virtual std::string TypeName(VARTYPE type, const GUID& typeGuid) = 0;
    // line is UTF-8; position a byte offset into it (the caret).
    virtual bool ParseExpression(std::string_view line, int position,
                                 CJxExpression& expression) = 0;
    virtual void GetWordList(std::vector<std::string>& names) = 0;
    virtual std::string GetQuickInfo(std::string_view name) = 0;

    // Colours a UTF-8 text: classes gets one entry per byte, every byte of a character taking
    // the class of that character.
    void ColorizeUtf8(std::string_view text, std::vector<std::uint16_t>& classes);
    std::vector<std::uint16_t> ColorizeUtf8(std::string_view text) {
        std::vector<std::uint16_t> classes;
        ColorizeUtf8(text, classes);
        return classes;
    }

protected:
    CJxFormater() = default;

private:
    // Reused across calls so that colouring a line while typing allocates nothing.
    std::u16string wideScratch_;
    std::vector<std::uint16_t> wideClasses_;
    std::vector<int> byteUnits_;
};
