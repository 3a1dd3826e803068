// A document type of the tests' own for the document frame: a "Note" holds lines of text, is
// written and read through its archive and shown in a text view. Types are registered under
// free resource ids with the program's template strings, so that the frame's rules (matching
// by extension and type name, hidden opening, titles, saving) are proven without the grid.
#pragma once

#include "app/CqVanduApp.h"
#include "app/CqVanduDocManager.h"
#include "platform/fw/archive.h"
#include "platform/fw/document.h"
#include "platform/fw/view.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <string>
#include <vector>

class NoteDoc : public CDocument {
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            for (const std::string& line : lines)
                ar.WriteLine(line);
            if (failNextSave) {
                failNextSave = false;
                throw CArchiveException(CArchiveException::genericException, "disk full");
            }
            ++saves;
        } else {
            lines.clear();
            std::string line;
            while (ar.ReadString(line))
                lines.push_back(line);
        }
    }
    void DeleteContents() override { lines.clear(); }
    std::vector<std::string> lines;
    int saves = 0;
    bool failNextSave = false;
};

class NoteView : public CView {
public:
    NoteView() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        edit = new QPlainTextEdit(this);
        layout->addWidget(edit);
    }
    void OnInitialUpdate() override {
        ++initialUpdates;
        auto* doc = dynamic_cast<NoteDoc*>(GetDocument());
        QString text;
        for (const std::string& line : doc ? doc->lines : std::vector<std::string>{})
            text += QString::fromStdString(line) + u'\n';
        edit->setPlainText(text);
    }
    QPlainTextEdit* edit;
    int initialUpdates = 0;
};

// The template strings of a test type: name, filter text and extension list (".qvn;.note").
inline std::string TestDocStrings(const std::string& name, const std::string& exts) {
    return "\n" + name + "\n" + name + "\nKelvo " + name + " Files (*" +
           exts.substr(0, exts.find(';')) + ")\n" + exts + "\nQuorvantis.Kelvo." + name +
           "\nQuorvantis Kelvo " + name;
}

// Registers test types for the scope of a test (before the harness starts the program).
class ScopedDocumentTypes {
public:
    struct Type {
        unsigned id;
        std::string name, exts, icon;
    };
    explicit ScopedDocumentTypes(std::vector<Type> types) {
        for (const Type& t : types) {
            RegisterDocumentType({t.id, TestDocStrings(t.name, t.exts), [] { return new NoteDoc; },
                                  [] { return new NoteView; }, t.icon});
            m_ids.push_back(t.id);
        }
    }
    ~ScopedDocumentTypes() {
        for (unsigned id : m_ids)
            UnregisterDocumentType(id);
    }

private:
    std::vector<unsigned> m_ids;
};

// The program's four kinds, as test notes.
inline std::vector<ScopedDocumentTypes::Type> ProgramLikeTypes() {
    return {{201, "Grid", ".qvg", "x-office-spreadsheet"},
            {202, "Basic", ".qvb", "text-x-script"},
            {203, "VBScript", ".vbs", "text-x-script"},
            {204, "Text", ".qvt", "text-x-generic"}};
}
