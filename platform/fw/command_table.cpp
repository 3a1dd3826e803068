// The command table. Actions are children of the application object, so they end with it; the
// table holds them through guarded pointers and makes a new one when a stale entry is asked for.
#include "platform/fw/command_table.h"

#include "platform/fw/string_table.h"

#include <QAction>
#include <QCoreApplication>

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string acceleratorPart(const std::string& menuText) {
    const size_t tab = menuText.find('\t');
    return tab == std::string::npos ? std::string() : menuText.substr(tab + 1);
}

} // namespace

QKeySequence ParseAccelerator(const std::string& text) {
    if (text.empty()) return {};
    QString t = q(text).trimmed();
    // "Shift-F11": a dash between a modifier and the key reads as a plus.
    for (const char* mod : {"Ctrl-", "Shift-", "Alt-"}) {
        QString m = QString::fromLatin1(mod);
        QString plus = m;
        plus.back() = u'+';
        t.replace(m, plus, Qt::CaseInsensitive);
    }
    // Menu texts name the main Enter key "Enter" and the down arrow "Dn"; to Qt, Enter is the
    // keypad's key, and Dn is no key at all.
    QStringList parts = t.split(u'+');
    QString& key = parts.back();
    if (key.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0)
        key = QStringLiteral("Return");
    if (key.compare(QLatin1String("Dn"), Qt::CaseInsensitive) == 0) key = QStringLiteral("Down");
    t = parts.join(u'+');
    const QKeySequence keys = QKeySequence::fromString(t, QKeySequence::PortableText);
    return keys.isEmpty() || keys[0].key() == Qt::Key_unknown ? QKeySequence() : keys;
}

CCommandTable& CCommandTable::Instance() {
    static CCommandTable table;
    return table;
}

void CCommandTable::Register(unsigned id, const std::string& menuText) {
    Entry& e = m_entries[id];
    e.menuText = menuText;
    if (!e.keysSet) e.keys = ParseAccelerator(acceleratorPart(menuText));
    if (e.action) {
        e.action->setText(q(MenuText(id)));
        e.action->setShortcut(e.keys);
    }
}

void CCommandTable::Register(const CommandText* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Register(table[i].id, table[i].menuText);
}

std::vector<unsigned> CCommandTable::Ids() const {
    std::vector<unsigned> ids;
    for (const auto& [id, e] : m_entries)
        ids.push_back(id);
    return ids;
}

std::string CCommandTable::MenuText(unsigned id) const {
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) return {};
    const std::string& t = it->second.menuText;
    return t.substr(0, t.find('\t'));
}

std::string CCommandTable::Prompt(unsigned id) const {
    return AfxExtractSubString(AfxLoadString(id), 0);
}

std::string CCommandTable::ToolTip(unsigned id) const {
    std::string tip = AfxExtractSubString(AfxLoadString(id), 1);
    if (tip.empty()) {
        tip = MenuText(id);
        std::erase(tip, '&');
        if (tip.size() > 3 && tip.compare(tip.size() - 3, 3, "...") == 0)
            tip.resize(tip.size() - 3);
    }
    return tip;
}

QKeySequence CCommandTable::Accelerator(unsigned id) const {
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? QKeySequence() : it->second.keys;
}

void CCommandTable::SetAccelerator(unsigned id, const QKeySequence& keys) {
    Entry& e = m_entries[id];
    e.keys = keys;
    e.keysSet = true;
    if (e.action) e.action->setShortcut(keys);
}

QAction* CCommandTable::Action(unsigned id) {
    Entry& e = m_entries[id];
    if (e.action) return e.action;
    auto* action = new QAction(QCoreApplication::instance());
    action->setData(id);
    action->setText(q(MenuText(id)));
    action->setToolTip(q(ToolTip(id)));
    action->setShortcut(e.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [this, id] { Dispatch(id); });
    QObject::connect(action, &QAction::hovered, action, [this, id] {
        if (m_onHover) m_onHover(id);
    });
    e.action = action;
    return action;
}

QAction* CCommandTable::FindAction(unsigned id) const {
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.action.data();
}

std::vector<QAction*> CCommandTable::Actions() const {
    std::vector<QAction*> out;
    for (const auto& [id, e] : m_entries)
        if (e.action) out.push_back(e.action);
    return out;
}

bool CCommandTable::Dispatch(unsigned id) const {
    if (!m_dispatch) return false;
    m_dispatch(id);
    return true;
}
