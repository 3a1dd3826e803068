// The user's cancel of an agent's part of a new document. An agent that asks the user something
// while it makes a new document's link (which table of the source) notes a Cancel here; the host
// then drops the document as the user asked, without reporting a failure. UI thread only.
#pragma once

#include "platform/export.h"

// The agent's side: the user cancelled the question.
KV_EXPORT void NoteNewDocumentCancelled();
// The host's side: forgets any earlier note before it asks for a new document.
KV_EXPORT void ClearNewDocumentCancelled();
// The host's side: whether the user cancelled since the last clear; clears the note.
KV_EXPORT bool TakeNewDocumentCancelled();
