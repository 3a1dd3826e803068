// The benchmark's peer script: a Basic script document with its view, as the Basic template
// makes them, whose Total function computes a text from the cell's column and row (of one
// length in both grids, so that only the row count differs).
#include "peer_script.h"

#include "grid/CqVanduGridDoc.h"
#include "script/docs/CqVanduScriptEditorDoc.h"

namespace {

const char* kScript = "Function Total(nCol, nRow)\r\n"
                      "\tTotal = \"R\" & Right(\"0000000\" & nRow, 7) & \"C\" & nCol\r\n"
                      "End Function\r\n";

} // namespace

struct BenchPeerScript::Parts {
    std::unique_ptr<CqVanduScriptEditorView> view = std::make_unique<CqVanduScriptEditorView>();
    std::unique_ptr<CqVanduScriptEditorDoc> doc = std::make_unique<CqVanduScriptEditorDoc>();
    ~Parts() {
        doc->RemoveView(view.get());
        doc.reset();
        view.reset();
    }
};

BenchPeerScript::BenchPeerScript() : m(std::make_unique<Parts>()) {
    m->doc->AddView(m->view.get());
}

BenchPeerScript::~BenchPeerScript() = default;

bool BenchPeerScript::Start(CqVanduGridDoc& grid) {
    if (!m->doc->OnNewDocument() ||
        !m->view->SetModuleText(kScript, m->doc->GetEngine()->GetTextParser()))
        return false;
    m->doc->SetPeerDocument(&grid);
    grid.m_pFormulaDoc = m->doc.get();
    return m->doc->Run(true, true, false) && grid.IsFormulaActive();
}

void BenchPeerScript::Stop(CqVanduGridDoc& grid) {
    m->doc->ClearPeerDocument();
    grid.m_pFormulaDoc = nullptr;
}
