// COXCoolToolBar: a dockable toolbar built from a table of command ids (0 for a separator),
// sharing the command table's actions, with 16 by 16 button images. Its control id names it for
// the show/hide commands and the saved layout.
#pragma once

#include "platform/export.h"

#include <QToolBar>
#include <vector>

class KV_EXPORT COXCoolToolBar : public QToolBar {
    Q_OBJECT
public:
    COXCoolToolBar(QWidget* parent, unsigned controlId, const QString& title);
    ~COXCoolToolBar() override;

    unsigned GetDlgCtrlID() const { return m_nID; }
    // Fills the bar from the ids; false for an empty table.
    bool LoadToolBar(const std::vector<unsigned>& ids);
    const std::vector<unsigned>& GetButtonIds() const { return m_ids; }
    void SetButtonSize(int cx, int cy);
    // The bar takes part in the menu-bar role (never listed as a toolbar).
    virtual bool IsMenuBar() const { return false; }
    // Customized buttons are the command table's; nothing to refresh here beyond the texts.
    void RefreshCustomButtons();

private:
    unsigned m_nID;
    std::vector<unsigned> m_ids;
};

// The image of a command's button: the program's own when it registered one, else a drawn
// 16 by 16 glyph from the command's tool tip.
KV_EXPORT QIcon CommandIcon(unsigned id);
KV_EXPORT void RegisterCommandIcon(unsigned id, const QIcon& icon);

// An icon of the desktop's icon theme by its standard name ("document-open"); a theme's symbolic
// form when it has no full-colour one; a null icon when no theme has it. Where the platform names
// no theme, the first installed of the common ones is used.
KV_EXPORT QIcon ThemeIcon(const QString& name);
