// The Basic script, VBScript and text document types, registered with the application's
// document templates so that File Open and File New make them (called from app/main.cpp), and
// the hooks the application and the Grid object use to tell and run script documents.
#include "script/docs/script_doc_registration.h"

#include "app/CqVanduApp.h"
#include "app/app_ids.h"
#include "grid/CqVanduEditDoc.h"
#include "grid/CqVanduGridDoc.h"
#include "platform/fw/message_box.h"
#include "script/docs/CqVanduScriptEditorDoc.h"
#include "script/objects/CqXGrid.h"

#include <optional>

void RegisterScriptAndTextDocumentTypes() {
    RegisterDocumentType(
        {IDR_BASICTYPE,
         "\nBasic\nBasic\nKelvo Basic Files (*.qvb)\n.qvb\nQuorvantis.Kelvo.Basic\n"
         "Quorvantis Kelvo Basic",
         [] { return new CqVanduScriptEditorDoc; }, [] { return new CqVanduScriptEditorView; },
         "text-x-script"});
    RegisterDocumentType({IDR_VBSTYPE,
                          "\nVBScript\nVBScript\nVBScript Script Files (*.vbs)\n.vbs\nVBSFile\n"
                          "VBScript Script File",
                          [] { return new CqVanduVbsEditorDoc; },
                          [] { return new CqVanduVbsEditorView; }, "text-x-script"});
    RegisterDocumentType({IDR_TEXTTYPE,
                          "\nText\nText\nKelvo Text Files (*.qvt)\n.qvt\nQuorvantis.Kelvo.Text\n"
                          "Quorvantis Kelvo Text",
                          [] { return new CqVanduEditDoc; }, [] { return new CqVanduEditView; },
                          "text-x-generic"});
}

void RunOpenedScriptDocument(CDocument* doc, const std::string& function) {
    // A script opened hidden (run hidden, a grid's peer script) is one no one sees: its boxes
    // must not wait for an answer no one can give.
    std::optional<fw::UnattendedScope> unattended;
    if (auto* script = dynamic_cast<CJxScriptDoc*>(doc); script && !script->IsFrameVisible())
        unattended.emplace();
    if (auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(doc)) {
        if (basic->Run(true, true, true) && !function.empty()) basic->RunFunction(function);
    } else if (auto* vbs = dynamic_cast<CqVanduVbsEditorDoc*>(doc)) {
        vbs->OnRun();
    }
}

void InstallScriptDocuments(CqVanduApp& app) {
    app.m_isScriptDocument = [](const CDocument* doc) {
        return dynamic_cast<const CJxScriptDoc*>(doc) != nullptr;
    };
    app.m_runScriptDocument = RunOpenedScriptDocument;
    CqXGrid::PeerGridOf() = [](CDocument* script) -> CDocument* {
        auto* basic = dynamic_cast<CqVanduScriptEditorDoc*>(script);
        return basic ? basic->GetPeerDocument() : nullptr;
    };
}
