// The module model: sorted find-or-insert, adding procedures, splitting a whole text with a
// text parser, joining it back, breakpoint positions and the archive form (.qvb).
#include "script/host/CJxModuleArray.h"

#include "script/host/CJxTextParser.h"

#include "core/services/messages.h"
#include "core/text/uni_encoding.h"

#include <algorithm>

KV_IMPLEMENT_SERIAL(CJxModuleArray, CObject, 1)

namespace {

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The smallest stored object (an empty name and a count) and procedure (four empty strings).
constexpr std::uint64_t kMinObjectBytes = 5;
constexpr std::uint64_t kMinProcedureBytes = 4;

std::uint32_t readCount(CArchive& ar, std::uint64_t minRecord) {
    std::uint32_t count = 0;
    ar >> count;
    if (std::uint64_t(count) * minRecord > ar.GetLength())
        ar.fail(CArchiveException::badIndex, "The file is not a Basic script file.");
    return count;
}

std::string readText(CArchive& ar) {
    std::string text;
    ar >> text;
    return UniStoredToUtf8(text);
}

} // namespace

int CompareModuleNames(const std::string& a, const std::string& b, bool bCaseSensitive) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = bCaseSensitive ? a[i] : fold(a[i]);
        const unsigned char y = bCaseSensitive ? b[i] : fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void CJxModuleProcedure::UpdateLengths() {
    headerLen = std::uint32_t(header.size());
    bodyLen = std::uint32_t(body.size());
    footerLen = std::uint32_t(footer.size());
}

std::string CJxModuleObject::GetText() const {
    std::string text;
    for (const CJxModuleProcedure& p : procedures)
        text += p.GetText();
    return text;
}

void CJxModuleObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << name << std::uint32_t(procedures.size());
        for (const CJxModuleProcedure& p : procedures)
            ar << p.name << p.header << p.body << p.footer;
        return;
    }
    procedures.clear();
    bodyTotal = headerFooterTotal = 0;
    name = readText(ar);
    const std::uint32_t count = readCount(ar, kMinProcedureBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        CJxModuleProcedure p;
        p.name = readText(ar);
        p.header = readText(ar);
        p.body = readText(ar);
        p.footer = readText(ar);
        p.UpdateLengths();
        bodyTotal += p.bodyLen;
        headerFooterTotal += p.headerLen + p.footerLen;
        procedures.push_back(std::move(p));
    }
}

bool CJxModuleArray::FindProcedure(bool bCreate, bool bCaseSensitive, const std::string& objectName,
                                   const std::string& procedureName, CJxModuleObject** ppObject,
                                   CJxModuleProcedure** ppProcedure, std::uint32_t* pObjectOffset,
                                   std::uint32_t* pProcedureOffset) {
    if (ppObject) *ppObject = nullptr;
    if (ppProcedure) *ppProcedure = nullptr;
    if (pObjectOffset) *pObjectOffset = 0;
    if (pProcedureOffset) *pProcedureOffset = 0;
    std::uint32_t objectOffset = 0;
    std::size_t o = 0;
    for (; o < objects.size(); ++o) {
        if (CompareModuleNames(objects[o].name, objectName, bCaseSensitive) >= 0) break;
        objectOffset += objects[o].TextLength();
    }
    if (o == objects.size() || CompareModuleNames(objects[o].name, objectName, bCaseSensitive)) {
        if (!bCreate) return false;
        CJxModuleObject added;
        added.name = objectName;
        objects.insert(objects.begin() + std::ptrdiff_t(o), std::move(added));
    }
    CJxModuleObject& object = objects[o];
    std::uint32_t procedureOffset = 0;
    std::size_t p = 0;
    for (; p < object.procedures.size(); ++p) {
        if (CompareModuleNames(object.procedures[p].name, procedureName, bCaseSensitive) >= 0)
            break;
        procedureOffset += object.procedures[p].TextLength();
    }
    const bool found =
        p < object.procedures.size() &&
        CompareModuleNames(object.procedures[p].name, procedureName, bCaseSensitive) == 0;
    if (!found) {
        if (!bCreate) return false;
        CJxModuleProcedure added;
        added.name = procedureName;
        object.procedures.insert(object.procedures.begin() + std::ptrdiff_t(p), std::move(added));
    }
    if (ppObject) *ppObject = &object;
    if (ppProcedure) *ppProcedure = &object.procedures[p];
    if (pObjectOffset) *pObjectOffset = objectOffset;
    if (pProcedureOffset) *pProcedureOffset = procedureOffset;
    return found;
}

bool CJxModuleArray::AddProcedure(const std::string& objectName, const std::string& procedureName,
                                  const std::string& header, const std::string& body,
                                  const std::string& footer) {
    CJxModuleObject* object = nullptr;
    CJxModuleProcedure* procedure = nullptr;
    if (FindProcedure(true, false, objectName, procedureName, &object, &procedure, nullptr,
                      nullptr))
        return false;
    procedure->header = header;
    procedure->body = body;
    procedure->footer = footer.empty() ? footer : footer + "\r\n";
    procedure->UpdateLengths();
    object->bodyTotal += procedure->bodyLen;
    object->headerFooterTotal += procedure->headerLen + procedure->footerLen;
    return true;
}

bool CJxModuleArray::ParseModuleText(const std::string& text, CJxTextParser& parser,
                                     std::vector<CJxDuplicateProcedure>* duplicates) {
    std::string declarations;
    std::optional<std::size_t> pos = 0;
    std::string object, procedure, header, body, footer;
    while (pos) {
        pos = parser.ParseProcedure(text, *pos, object, procedure, header, body, footer);
        if (procedure.empty()) {
            declarations += body;
            continue;
        }
        const std::string owner = object.empty() ? std::string(kGeneralObject) : object;
        if (AddProcedure(owner, procedure, header, body, footer)) continue;
        // The same object and name again (My_Long_Name and My_Long_Other are both My/Long):
        // keep the text under the next free name rather than lose it.
        std::string keptAs;
        for (int n = 2;; ++n) {
            keptAs = procedure + " (" + std::to_string(n) + ")";
            if (AddProcedure(owner, keptAs, header, body, footer)) break;
        }
        CJxDuplicateProcedure duplicate{owner, procedure, keptAs, {}};
        std::string shown = object.empty() ? procedure : object + "_" + procedure;
        duplicate.message = "Duplicate procedure " + shown + " kept as " + keptAs + ".";
        PrintMessage(duplicate.message.c_str(), true, false, true);
        if (duplicates) duplicates->push_back(std::move(duplicate));
    }
    if (!declarations.empty())
        AddProcedure(kGeneralObject, kDeclarationsProcedure, "", declarations, "");
    return true;
}

std::string CJxModuleArray::GetText() const {
    std::string text;
    for (const CJxModuleObject& o : objects)
        text += o.GetText();
    return text;
}

void CJxModuleArray::GetBreakpointPositions(std::vector<std::uint32_t>& positions) const {
    positions.clear();
    std::uint32_t offset = 0;
    for (const CJxModuleObject& o : objects)
        for (const CJxModuleProcedure& p : o.procedures) {
            for (const CJxBreakpointMark& m : p.marks)
                if (m.flags & 1) positions.push_back(offset + m.position);
            offset += p.TextLength();
        }
}

void CJxModuleArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::uint32_t(objects.size());
        for (CJxModuleObject& o : objects)
            o.Serialize(ar);
        return;
    }
    std::vector<CJxModuleObject> loaded;
    const std::uint32_t count = readCount(ar, kMinObjectBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        CJxModuleObject o;
        o.Serialize(ar);
        loaded.push_back(std::move(o));
    }
    objects = std::move(loaded);
}
