// The registry of accelerator tables, filled by the modules that own the windows.
#include "platform/fw/accelerator_table.h"

#include "platform/fw/command_table.h"

#include <map>
#include <string>

namespace {

std::map<unsigned, AcceleratorTable>& tables() {
    static std::map<unsigned, AcceleratorTable> all;
    return all;
}

// Keys reach a widget with the keypad flag on some keys of the main block; tables never name it.
QKeyCombination withoutKeypad(QKeyCombination key) {
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

} // namespace

void AfxRegisterAccelerators(unsigned resourceId, std::initializer_list<AcceleratorKey> keys) {
    AcceleratorTable table;
    for (const AcceleratorKey& key : keys) {
        const QKeySequence parsed = ParseAccelerator(key.keys);
        if (!parsed.isEmpty()) table.push_back({parsed, key.id});
    }
    tables()[resourceId] = std::move(table);
}

const AcceleratorTable* AfxLoadAccelerators(unsigned resourceId) {
    const auto it = tables().find(resourceId);
    return it == tables().end() ? nullptr : &it->second;
}

std::vector<unsigned> AfxAcceleratorTableIds() {
    std::vector<unsigned> ids;
    for (const auto& [id, table] : tables())
        ids.push_back(id);
    return ids;
}

unsigned AfxTranslateAccelerator(const AcceleratorTable* table, QKeyCombination key) {
    if (!table) return 0;
    const QKeySequence pressed(withoutKeypad(key));
    for (const AcceleratorEntry& entry : *table)
        if (entry.keys.matches(pressed) == QKeySequence::ExactMatch) return entry.id;
    return 0;
}
