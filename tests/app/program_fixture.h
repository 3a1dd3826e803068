// The fixture of the tests that run the whole program (offscreen): the document types a test
// registers before the program starts (its start-up makes their templates) and unregisters once
// it has gone, a folder of the test's own, the application harness with its document manager,
// and File New by type name. Used by the program tests of tests/app, tests/grid and tests/script.
#pragma once

#include "tests/app/app_harness.h"

#include "app/CqVanduDocManager.h"
#include "app/app_ids.h"
#include "grid/grid_registration.h"
#include "script/docs/script_doc_registration.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

// The document types a test registers: the grid, the Basic script, VBScript and text types, or
// both.
enum ProgramDocumentTypes : unsigned { kGridType = 1, kScriptAndTextTypes = 2, kAllTypes = 3 };

class RegisteredDocumentTypes {
public:
    explicit RegisteredDocumentTypes(unsigned types) : m_types(types) {
        if (m_types & kGridType) RegisterGridDocumentType();
        if (m_types & kScriptAndTextTypes) RegisterScriptAndTextDocumentTypes();
    }
    ~RegisteredDocumentTypes() {
        if (m_types & kGridType) UnregisterDocumentType(IDR_GRIDTYPE);
        if (m_types & kScriptAndTextTypes)
            for (unsigned id : {IDR_BASICTYPE, IDR_VBSTYPE, IDR_TEXTTYPE})
                UnregisterDocumentType(id);
    }
    RegisteredDocumentTypes(const RegisteredDocumentTypes&) = delete;
    RegisteredDocumentTypes& operator=(const RegisteredDocumentTypes&) = delete;

private:
    unsigned m_types;
};

template <unsigned Types = kAllTypes> class ProgramTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    // File New of the type name ("Grid", "Basic", ...): the new document, or null.
    CDocument* newDocument(const char* type) {
        mgr->m_strDocType = type;
        mgr->OnFileNew();
        CDocument* doc = mgr->m_pLastDocument;
        mgr->ResetRequest();
        return doc;
    }

    RegisteredDocumentTypes registered{Types}; // before the harness: start-up makes the templates
    QTemporaryDir dir;
    AppHarness h;
    CqVanduDocManager* mgr = nullptr;
};
