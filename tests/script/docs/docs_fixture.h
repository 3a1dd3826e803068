// Shared pieces of the script document tests: one offscreen application, error answers given
// through the engine host's dialog hook, and Basic and VBScript documents with their views
// built the way a template builds them, each engine also given a Probe item that counts what
// the script does (Value, Tick).
#pragma once

#include "tests/qt_app.h"
#include "tests/script/host/host_fixture.h"

#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/host/CqVanduScriptEngine.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace docstest {

// Every script error is answered with `answer`; the kinds asked about are kept.
struct ErrorAnswers {
    ErrorAnswers() {
        previous =
            CJxEngine::SetErrorDialog([this](CJxEngine&, const CJxScriptError& e, bool, QWidget*) {
                kinds.push_back(e.kind);
                descriptions.push_back(e.description);
                return answer;
            });
        previousCancel = CqVanduScriptEngine::CancelNextMessageBox;
        CqVanduScriptEngine::CancelNextMessageBox = [] {};
    }
    ~ErrorAnswers() {
        CJxEngine::SetErrorDialog(previous);
        CqVanduScriptEngine::CancelNextMessageBox = previousCancel;
    }
    int answer = kScriptErrorContinue;
    std::vector<int> kinds;
    std::vector<std::string> descriptions;
    CJxEngine::ErrorDialogFunction previous;
    std::function<void()> previousCancel;
};

template <class Base> class WithProbe : public Base {
public:
    void AddNamedItems() override {
        Base::AddNamedItems();
        if (this->m_pEngine)
            this->m_pEngine->AddNamedUnknown("Probe", probe->identity(), vbs::SCRIPTITEM_ISVISIBLE,
                                             false, true);
    }
    com::ComPtr<hosttest::Item> probe{new hosttest::Item};
};

using BasicDoc = WithProbe<CqVanduScriptEditorDoc>;
using VbsDoc = WithProbe<CqVanduVbsEditorDoc>;

// A document and its view, as the Basic or VBScript template makes them (a new document).
template <class Doc, class View> struct Pair {
    Pair() {
        EnsureQApp();
        view = std::make_unique<View>();
        view->resize(500, 300);
        doc = std::make_unique<Doc>();
        doc->AddView(view.get());
    }
    ~Pair() {
        doc->RemoveView(view.get());
        doc.reset();
        view.reset();
    }
    bool create() { return doc->OnNewDocument(); }
    std::unique_ptr<View> view;
    std::unique_ptr<Doc> doc;
};

using Basic = Pair<BasicDoc, CqVanduScriptEditorView>;
using Vbs = Pair<VbsDoc, CqVanduVbsEditorView>;

inline int ProbeTicks(BasicDoc& doc) {
    return doc.probe->ticks;
}

} // namespace docstest
