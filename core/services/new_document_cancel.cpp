// The note of a cancelled new-document question (see new_document_cancel.h).
#include "core/services/new_document_cancel.h"

#include <utility>

namespace {
bool g_cancelled = false;
} // namespace

void NoteNewDocumentCancelled() {
    g_cancelled = true;
}

void ClearNewDocumentCancelled() {
    g_cancelled = false;
}

bool TakeNewDocumentCancelled() {
    return std::exchange(g_cancelled, false);
}
