// The Basic script, VBScript and text document types, registered with the application's
// document templates so that File Open and File New make them. Called from app/main.cpp.
#include "script/docs/script_doc_registration.h"

#include "app/CqVanduApp.h"
#include "app/app_ids.h"
#include "grid/CqVanduEditDoc.h"
#include "script/docs/CqVanduScriptEditorDoc.h"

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
