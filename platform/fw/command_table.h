// The command table: every numeric command id the program knows, with its menu text (and the
// accelerator after a tab), its status-bar prompt and tool tip (from the string table), and one
// QAction per id that menus, toolbars and shortcuts share. Triggering an action hands the id to
// the dispatcher (the main frame, which routes it); hovering hands it to the prompt handler.
#pragma once

#include "platform/export.h"

#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;

struct CommandText {
    unsigned id;
    const char* menuText; // "&New Grid...\tCtrl+N"
};

// "Ctrl+Shift+N", "Shift-F11", "F12", "Ctrl+Q"; an empty or unknown text gives no key.
KV_EXPORT QKeySequence ParseAccelerator(const std::string& text);

class KV_EXPORT CCommandTable {
public:
    static CCommandTable& Instance();

    void Register(unsigned id, const std::string& menuText);
    void Register(const CommandText* table, size_t count);
    bool Has(unsigned id) const { return m_entries.count(id) != 0; }
    std::vector<unsigned> Ids() const;

    // The menu text without its accelerator part.
    std::string MenuText(unsigned id) const;
    std::string Prompt(unsigned id) const;
    std::string ToolTip(unsigned id) const;
    QKeySequence Accelerator(unsigned id) const;
    void SetAccelerator(unsigned id, const QKeySequence& keys);

    // The shared action of the id, made on first use (also for ids never registered).
    QAction* Action(unsigned id);
    // The action of the id if one was made.
    QAction* FindAction(unsigned id) const;
    std::vector<QAction*> Actions() const;

    void SetDispatcher(std::function<void(unsigned)> dispatch) { m_dispatch = std::move(dispatch); }
    void SetPromptHandler(std::function<void(unsigned)> onHover) { m_onHover = std::move(onHover); }
    // Shows the prompt of the id (0xFFFF: the idle prompt) where the prompt handler puts it.
    void ShowPrompt(unsigned id) const {
        if (m_onHover) m_onHover(id);
    }
    // Sends the id to the dispatcher; false when none is set.
    bool Dispatch(unsigned id) const;

private:
    struct Entry {
        std::string menuText;
        QKeySequence keys;
        bool keysSet = false;
        QPointer<QAction> action;
    };
    std::map<unsigned, Entry> m_entries;
    std::function<void(unsigned)> m_dispatch;
    std::function<void(unsigned)> m_onHover;
};
