// The object model tests' fixture: the program started offscreen with a grid document type,
// grids filled with the typed fixture grid, and scripts run by the VBScript interpreter with
// the named items App, Grid and WScript taken from the object model's own sources.
#pragma once

#include "tests/app/app_harness.h"
#include "tests/app/test_documents.h"
#include "tests/grid/grid_fixture.h"

#include "app/CqVanduDocManager.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "platform/vbscript/vbscript.h"
#include "script/host/command_engine.h"
#include "script/objects/CqXApp.h"
#include "script/objects/object_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace objtest {

using com::Variant;

class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Init());
        mgr = CqVanduApp::GetDocManager();
        ASSERT_NE(mgr, nullptr);
        ASSERT_NE(GetXApp(false), nullptr);
        CqVanduGridDoc::SetCellLocale(gridtest::DollarLocale());
    }
    void TearDown() override { CqVanduGridDoc::SetCellLocale(nullptr); }

    // A new grid document of the program, filled with the typed fixture grid.
    CqVanduGridDoc* NewGrid(const std::string& title) {
        mgr->m_strDocType = "Grid";
        mgr->m_strDocTitle = title;
        mgr->OnFileNew();
        auto* doc = dynamic_cast<CqVanduGridDoc*>(mgr->m_pLastDocument);
        mgr->ResetRequest();
        if (doc) gridtest::FillTypedGrid(*doc);
        return doc;
    }

    // A new grid as NewGrid makes it, shown in a grid view of its own: the grid control that
    // the table operations and the grid window's commands need.
    CqVanduGridDoc* NewShownGrid(const std::string& title) {
        CqVanduGridDoc* doc = NewGrid(title);
        if (!doc) return nullptr;
        auto view = std::make_unique<CqVanduGridView>();
        doc->AddView(view.get());
        view->resize(800, 400);
        view->OnInitialUpdate();
        views.push_back(std::move(view));
        return doc;
    }

    // The grid view NewShownGrid made for the document, or null.
    CqVanduGridView* ViewOf(const CqVanduGridDoc* doc) const {
        for (const auto& view : views)
            if (view->GetDocument() == doc) return view.get();
        return nullptr;
    }

    // Runs the script; empty when it ran, else "number: description".
    std::string Run(const std::string& text, CDocument* gridDoc = nullptr) {
        vbs::Engine engine;
        Prepare(engine, gridDoc);
        vbs::ScriptError error;
        if (engine.execute(com::Utf8ToUtf16(text), &error)) return {};
        return std::to_string(error.number) + ": " + com::Utf16ToUtf8(error.description);
    }
    // The value of an expression after the statements ran (Empty when something failed).
    Variant Eval(const std::string& statements, const std::string& expression,
                 CDocument* gridDoc = nullptr, std::string* failure = nullptr) {
        vbs::Engine engine;
        Prepare(engine, gridDoc);
        vbs::ScriptError error;
        Variant result;
        if (!engine.execute(com::Utf8ToUtf16(statements), &error) ||
            !engine.evaluate(com::Utf8ToUtf16(expression), result, &error)) {
            if (failure) *failure = com::Utf16ToUtf8(error.description);
            return Variant();
        }
        return result;
    }
    std::string Text(const std::string& expression, CDocument* gridDoc = nullptr) {
        std::string failure;
        Variant v = Eval("", expression, gridDoc, &failure);
        if (!failure.empty()) return "ERROR " + failure;
        if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE ? "True" : "False";
        return v.convertedTo(VT_BSTR).toUtf8();
    }
    // The error number a single statement raises (0 when it runs).
    int ErrorOf(const std::string& statement, CDocument* gridDoc = nullptr) {
        vbs::Engine engine;
        Prepare(engine, gridDoc);
        vbs::ScriptError error;
        return engine.execute(com::Utf8ToUtf16(statement), &error) ? 0 : error.number;
    }

    void Prepare(vbs::Engine& engine, CDocument* gridDoc) {
        ScriptNamedItemSources& sources = NamedItemSources();
        com::ComPtr<IDispatch> app(sources.application());
        com::ComPtr<IDispatch> grid = sources.grid(gridDoc);
        com::ComPtr<IDispatch> host = sources.host();
        engine.setItemResolver([=](std::u16string_view name) -> com::ComPtr<IDispatch> {
            if (name == u"App") return app;
            if (name == u"Grid") return grid;
            if (name == u"WScript") return host;
            return nullptr;
        });
        engine.addNamedItem(u"App");
        engine.addNamedItem(u"Grid");
        engine.addNamedItem(u"WScript");
    }

    struct Types {
        Types() {
            RegisterDocumentType({241, TestDocStrings("Grid", ".qvg"),
                                  [] { return new CqVanduGridDoc; }, [] { return new NoteView; },
                                  "x-office-spreadsheet"});
        }
        ~Types() { UnregisterDocumentType(241); }
    } types;
    AppHarness h;
    CqVanduDocManager* mgr = nullptr;
    // Go before the harness closes the documents, leaving their grids without a control.
    std::vector<std::unique_ptr<CqVanduGridView>> views;
};

} // namespace objtest
