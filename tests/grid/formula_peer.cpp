// The formula tests' peer script: a Basic script document and view as the Basic template
// makes them, with the Probe item of the script document tests.
#include "formula_peer.h"

#include "grid/CqVanduGridDoc.h"
#include "tests/script/docs/docs_fixture.h"

struct TestPeerScript::Impl {
    hosttest::Boxes boxes; // a failed call's report box
    docstest::ErrorAnswers answers;
    docstest::Basic basic;
};

TestPeerScript::TestPeerScript() : m(std::make_unique<Impl>()) {}
TestPeerScript::~TestPeerScript() = default;

bool TestPeerScript::Create(const char* moduleText) {
    return m->basic.create() &&
           m->basic.view->SetModuleText(moduleText, m->basic.doc->GetEngine()->GetTextParser());
}

void TestPeerScript::Bind(CqVanduGridDoc& grid) {
    m->basic.doc->SetPeerDocument(&grid);
    grid.m_pFormulaDoc = m->basic.doc.get();
}

void TestPeerScript::Unbind(CqVanduGridDoc& grid) {
    m->basic.doc->ClearPeerDocument();
    grid.m_pFormulaDoc = nullptr;
}

bool TestPeerScript::Run(bool rebuild, bool callMain, bool noResume) {
    return m->basic.doc->Run(rebuild, callMain, noResume);
}

bool TestPeerScript::Stopped() const {
    return m->basic.doc->GetEngineState() == SCRIPTSTATE_INITIALIZED;
}

int TestPeerScript::Ticks() const {
    return m->basic.doc->probe->ticks;
}

void TestPeerScript::SetValue(int value) {
    m->basic.doc->probe->value = com::Variant(std::int32_t(value));
}

void TestPeerScript::OnTick(std::function<void()> callback) {
    m->basic.doc->probe->onTick = [callback](int) {
        if (callback) callback();
    };
}

std::string TestPeerScript::ModuleText() const {
    return m->basic.view->GetModuleText();
}

bool TestPeerScript::Body(const std::string& procedure, std::string* body) const {
    return m->basic.view->GetProcedureText(kGeneralObject, procedure, *body, nullptr, false);
}
