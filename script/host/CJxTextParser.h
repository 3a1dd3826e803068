// Script text parsers: cutting a script text into procedures. CJxTextParser is the language-
// neutral interface the module model and the script edit controls use; CJxVBScriptTextParser
// reads VBScript: a Sub or Function header line, its body and its End line, with names of the
// form Object_Event split into an object and an event; a Class block is one piece outside the
// procedures, so that its own Subs and Functions stay in it. Every line taken from a text ends
// in CR LF, whatever ended it in the text.
#pragma once

#include "platform/fw/runtime_class.h"

#include <optional>
#include <string>
#include <string_view>

class CJxTextParser : public CObject {
    KV_DECLARE_DYNAMIC(CJxTextParser)

public:
    // Reads one piece of script from pos: a procedure (header, body, footer, with its object
    // and name) or one line outside procedures (in body, object and procedure empty). Returns
    // the position after it, or nullopt when the text has ended.
    virtual std::optional<std::size_t> ParseProcedure(std::string_view text, std::size_t pos,
                                                      std::string& object, std::string& procedure,
                                                      std::string& header, std::string& body,
                                                      std::string& footer) = 0;
    // True when the line is a procedure header; then object and procedure are set.
    virtual bool ParseProcedureHeader(std::string_view line, std::string& object,
                                      std::string& procedure, bool* pbFunction) = 0;
    // The end line of a procedure kind, without line end.
    virtual std::string GetFooterText(bool bFunction) = 0;
};

class CJxVBScriptTextParser : public CJxTextParser {
    KV_DECLARE_DYNCREATE(CJxVBScriptTextParser)

public:
    std::optional<std::size_t> ParseProcedure(std::string_view text, std::size_t pos,
                                              std::string& object, std::string& procedure,
                                              std::string& header, std::string& body,
                                              std::string& footer) override;
    bool ParseProcedureHeader(std::string_view line, std::string& object, std::string& procedure,
                              bool* pbFunction) override;
    std::string GetFooterText(bool bFunction) override;

    // The end line of a procedure of that kind ("End Sub", "End Function", any case).
    static bool IsEndLine(std::string_view line, bool bFunction);
    // The first and last line of a Class block ("Class Name", "End Class", any case).
    static bool IsClassStart(std::string_view line);
    static bool IsClassEnd(std::string_view line);
    // One line from pos (to CR or LF), returned with CR LF; pos moves past the line and its end.
    static std::string ReadLine(std::string_view text, std::size_t& pos);
};
