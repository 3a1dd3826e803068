// The module model: a script kept as objects sorted by name ("(General)" for the module's own
// procedures, else a named item such as App), each with its procedures sorted by name, each
// procedure as header, body and footer text with breakpoint marks. The script views keep a
// script this way instead of one text; the text parser fills it from a whole text, GetText
// joins it back, and Serialize is the Basic script file (.qvb) form. Names compare ignoring
// case. Lengths and positions are byte counts of the UTF-8 texts.
#pragma once

#include "platform/fw/archive.h"
#include "platform/fw/runtime_class.h"

#include <cstdint>
#include <string>
#include <vector>

class CJxTextParser;

// Reserved object and procedure names of the model.
inline constexpr const char* kGeneralObject = "(General)";
inline constexpr const char* kDeclarationsProcedure = "(Declarations)";

struct CJxBreakpointMark {
    std::uint32_t line = 0;
    std::uint32_t position = 0; // offset within the procedure's text
    std::uint32_t flags = 0;    // bit 0: the breakpoint is set
    bool operator==(const CJxBreakpointMark&) const = default;
};

struct CJxModuleProcedure {
    std::string name;
    std::string header;
    std::string body;
    std::string footer;
    std::uint32_t headerLen = 0, bodyLen = 0, footerLen = 0;
    std::uint32_t userValue = 0;
    bool bEdited = false, bShown = false;
    bool bOrphan = false;
    std::vector<CJxBreakpointMark> marks;

    void UpdateLengths();
    std::uint32_t TextLength() const { return headerLen + bodyLen + footerLen; }
    std::string GetText() const { return header + body + footer; }
};

struct CJxModuleObject {
    std::string name;
    std::uint32_t bodyTotal = 0;
    std::uint32_t headerFooterTotal = 0;
    bool bEdited = false, bShown = false;
    bool bForeign = false;
    std::vector<CJxModuleProcedure> procedures;

    std::uint32_t TextLength() const { return bodyTotal + headerFooterTotal; }
    std::string GetText() const;
    void Serialize(CArchive& ar);
};

// A procedure that had the object and name of an earlier one in a parsed text: it is kept
// under another name of the same object, and the message says so.
struct CJxDuplicateProcedure {
    std::string object, procedure, keptAs;
    std::string message;
};

class CJxModuleArray : public CObject {
    KV_DECLARE_SERIAL(CJxModuleArray)

public:
    std::vector<CJxModuleObject> objects;

    // Finds a procedure and the offsets (in the module text) of its object and of the
    // procedure within the object. With bCreate a missing object or procedure is inserted in
    // sorted place; the result tells whether the procedure existed.
    bool FindProcedure(bool bCreate, bool bCaseSensitive, const std::string& objectName,
                       const std::string& procedureName, CJxModuleObject** ppObject,
                       CJxModuleProcedure** ppProcedure, std::uint32_t* pObjectOffset,
                       std::uint32_t* pProcedureOffset);
    // Adds a procedure (never replacing one); a footer gets one more CR LF.
    bool AddProcedure(const std::string& objectName, const std::string& procedureName,
                      const std::string& header, const std::string& body,
                      const std::string& footer);
    // Adds the procedures of a whole text; lines outside procedures become "(Declarations)".
    // A procedure whose object and name repeat an earlier one is kept as "Name (2)" (and so
    // on), reported in duplicates and through the message service.
    bool ParseModuleText(const std::string& text, CJxTextParser& parser,
                         std::vector<CJxDuplicateProcedure>* duplicates = nullptr);
    std::string GetText() const;
    // Module-text positions of all set breakpoint marks.
    void GetBreakpointPositions(std::vector<std::uint32_t>& positions) const;

    // The Basic script file form. Loading replaces the model only when the whole file read;
    // a short or malformed file throws CArchiveException and leaves the model as it was.
    void Serialize(CArchive& ar) override;
};

// Case-insensitive byte comparison of names (ASCII letters folded).
int CompareModuleNames(const std::string& a, const std::string& b, bool bCaseSensitive);
