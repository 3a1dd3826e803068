// The template server: outside clients create new grid documents by class (GridDoc, ProgID the
// grid template's file type id). Each request opens a new, hidden grid document from the grid
// template, modified from the start, with g_bTemplateServerCreating set meanwhile so that the
// program stays quiet (no recorded line, no box, no wait cursor). UI thread.
#pragma once

#include "platform/com/unknown.h"

#include <string>

class CDocTemplate;
class CDocument;

class CqVanduOleTemplateServer {
public:
    // The ProgID of the class: the grid template's file type id.
    static constexpr const char* kGridProgId = "Quorvantis.Kelvo.Grid";

    // Adds the grid document class to the class registry (the template is looked up when an
    // object is asked for, so templates may be registered later); Revoke removes it.
    static void Register();
    static void Revoke();

    // The template whose documents the class makes, or null.
    static CDocTemplate* ConnectedTemplate();
    // A new hidden, modified grid document, or null.
    static CDocument* OpenNewDocument();
    // The class's creation: the new document's dispatch answering riid.
    static HRESULT CreateInstance(REFIID riid, void** ppv);
};
