// How the grid control reaches the program without a link to it: posting a command to the main
// window, showing one of the program's popup menus by id, walking to the next grid, activating a
// grid's frame and passing find-dialog notifications to the active grid. The program (or a
// test) replaces the defaults; the defaults post to the framework's main window, show menus the
// program registered by id, know no other grid and deliver find notifications to the grid that
// opened the dialog. UI thread only.
#pragma once

#include "platform/export.h"

#include <QPoint>
#include <functional>
#include <map>
#include <memory>

class CqVanduCug;
class QMenu;
class QWidget;

class KV_EXPORT CqVanduCugHost {
public:
    static CqVanduCugHost& Instance();

    // A WM_COMMAND with the id and no control, queued so that it runs after the current input.
    std::function<void(unsigned id)> postCommand;
    // Shows the popup menu of the id at the screen point; the main window receives its commands.
    std::function<void(unsigned menuId, const QPoint& screenPoint, QWidget* owner)> popupMenu;
    // The grid after this one among the visible grid documents (wrapping), or null.
    std::function<CqVanduCug*(CqVanduCug* grid)> nextGrid;
    // Brings the frame of the grid's document to the front.
    std::function<void(CqVanduCug* grid)> activateGrid;
    // Receives the find dialog's notifications; null: the grid that opened the dialog.
    std::function<void()> findMessage;
    // Runs a Replace All (the work) so that each grid keeps it as one undoable step; null:
    // the work runs as it is.
    std::function<bool(const std::function<bool()>& work)> replaceAll;
    // The OLE DB type of a grid column (0: none), which decides the text form of a date picked
    // from a date cell's calendar; null: the cell's own data type decides.
    std::function<int(CqVanduCug* grid, int col)> columnOleDbType;

    // The program's popup menus by id (the menus of its resources).
    using MenuFactory = std::function<std::unique_ptr<QMenu>()>;
    void RegisterMenu(unsigned id, MenuFactory factory) { m_menus[id] = std::move(factory); }
    std::unique_ptr<QMenu> CreateMenu(unsigned id) const;

    // Puts every default back (tests).
    void Reset();

private:
    CqVanduCugHost();
    std::map<unsigned, MenuFactory> m_menus;
};
