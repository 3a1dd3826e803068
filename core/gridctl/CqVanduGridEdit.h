// The grid control's in-cell editor: Home and End without Shift put the caret at the start or
// the end of the whole text; every other key (Shift+Home and Shift+End too, which select to the
// start or end of the line) goes to the edit window as the kit passes it on. Undo and Redo keys
// stay the editor's only while it has typing of its own to undo; an editor that holds none (Enter
// opened it in the next cell) leaves them to the grid's commands.
// The host recognises the active editor by its run-time class. Created in CqVanduCug::OnSetup.
#pragma once

#include "platform/export.h"
#include "platform/fw/runtime_class.h"
#include "platform/gridkit/CUGEdit.h"

class KV_EXPORT CqVanduGridEdit : public CUGEdit, public CObject {
    Q_OBJECT
    KV_DECLARE_DYNAMIC(CqVanduGridEdit)

public:
    explicit CqVanduGridEdit(QWidget* parent = nullptr) : CUGEdit(parent) {}

protected:
    bool event(QEvent* event) override;
    void OnEditKeyDown(QKeyEvent* event) override;
    void OnEditChar(QKeyEvent* event) override;
};
