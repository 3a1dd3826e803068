// Accelerator tables: the keys of one resource id (a document template's window, an editor) and
// the command each sends. A window looks its table up by id and offers every key to it before
// its own key handling; the first entry that matches a key wins.
#pragma once

#include "platform/export.h"

#include <QKeySequence>
#include <initializer_list>
#include <vector>

struct AcceleratorKey {
    const char* keys; // "Ctrl+F5", "Shift+F10", "Ctrl+Shift+Space"
    unsigned id;
};

struct AcceleratorEntry {
    QKeySequence keys;
    unsigned id;
};

using AcceleratorTable = std::vector<AcceleratorEntry>;

// Registers (or replaces) the table of the resource id.
KV_EXPORT void AfxRegisterAccelerators(unsigned resourceId, std::initializer_list<AcceleratorKey>);
// The table of the resource id; null when there is none.
KV_EXPORT const AcceleratorTable* AfxLoadAccelerators(unsigned resourceId);
// The ids of every registered table.
KV_EXPORT std::vector<unsigned> AfxAcceleratorTableIds();
// The command of the first entry that matches the key; 0 when none does.
KV_EXPORT unsigned AfxTranslateAccelerator(const AcceleratorTable* table, QKeyCombination key);
