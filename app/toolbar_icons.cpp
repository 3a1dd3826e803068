// The toolbar buttons' images: for each command its freedesktop icon names (the standard ones
// first, then common ones themes add), tried in order in the desktop's theme, and a small drawing
// of our own for a theme that has none of them.
#include "app/toolbar_icons.h"

#include "app/app_ids.h"
#include "platform/toolbox/cool_toolbar.h"
#include "platform/toolbox/svg_drawing.h"

#include <QIcon>
#include <QString>

#include <initializer_list>

namespace {

// Shapes the drawings are made of, in a 16 by 16 view box.
#define KV_SVG(body)                                                                               \
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16' "          \
    "fill='none' stroke='#404040' stroke-width='1' stroke-linejoin='round'>" body "</svg>"
#define KV_PAGE "<path d='M3.5 1.5h6l3 3v10h-9z' fill='#fff'/><path d='M9.5 1.5v3h3'/>"
#define KV_GRID                                                                                    \
    "<rect x='1.5' y='2.5' width='13' height='11' fill='#fff'/>"                                   \
    "<path d='M1.5 6.5h13M1.5 10h13M6 2.5v11M10.5 2.5v11'/>"
#define KV_DATABASE                                                                                \
    "<ellipse cx='8' cy='3.5' rx='5.5' ry='2' fill='#e8eef7'/>"                                    \
    "<path d='M2.5 3.5v9c0 1.1 2.5 2 5.5 2s5.5-.9 5.5-2v-9' fill='#e8eef7'/>"                      \
    "<path d='M2.5 8c0 1.1 2.5 2 5.5 2s5.5-.9 5.5-2'/>"
#define KV_PLAY "<path d='M4.5 2.5v11l9-5.5z' fill='#4e9a06' stroke='#2e5c03'/>"
#define KV_DOT "<circle cx='8' cy='8' r='4.5' fill='#cc0000' stroke='#8b0000'/>"
#define KV_RIBBON "<path d='M4.5 1.5h7v13l-3.5-3-3.5 3z' fill='#3465a4' stroke='#204a87'/>"
#define KV_CROSS "<path d='M10 10l5 5M15 10l-5 5' stroke='#cc0000' stroke-width='1.5'/>"
#define KV_LENS                                                                                    \
    "<circle cx='6.5' cy='6.5' r='4' fill='#fff'/><path d='M9.5 9.5l5 5' stroke-width='2'/>"
#define KV_WINDOW(x, y, w, h)                                                                      \
    "<rect x='" #x "' y='" #y "' width='" #w "' height='" #h "' fill='#fff'/>"                     \
    "<path d='M" #x " " #y "h" #w "v2h-" #w "z' fill='#3465a4' stroke='#204a87'/>"
#define KV_EYE                                                                                     \
    "<path d='M1 8c2-3.5 4.3-5 7-5s5 1.5 7 5c-2 3.5-4.3 5-7 5s-5-1.5-7-5z' fill='#fff'/>"          \
    "<circle cx='8' cy='8' r='2.5' fill='#404040'/>"
#define KV_LINES "<path d='M1.5 3.5h13M5.5 6.5h9M5.5 9.5h9M1.5 12.5h13'/>"
#define KV_UNDO_ARROW "<path d='M5 4.5h5a3.5 3.5 0 0 1 0 7H6'/><path d='M6.5 2l-3 2.5 3 2.5'/>"

struct ToolbarIcon {
    unsigned id;
    std::initializer_list<const char*> names; // theme names, the first the theme has wins
    const char* svg;                          // the drawing where the theme has none
};

const ToolbarIcon kToolbarIcons[] = {
    // Standard
    {ID_FILE_NEW_DOCUMENT, {"document-new"}, KV_SVG(KV_PAGE "<path d='M8 6v6M5 9h6'/>")},
    {ID_FILE_OPEN_DOCUMENT,
     {"document-open"},
     KV_SVG("<path d='M1.5 3.5h5l1 1.5h7v8.5h-13z' fill='#fce94f' stroke='#c4a000'/>")},
    {ID_FILE_SAVE_DOCUMENT,
     {"document-save"},
     KV_SVG("<path d='M1.5 1.5h11l2 2v11h-13z' fill='#729fcf' stroke='#204a87'/>"
            "<rect x='4.5' y='1.5' width='7' height='4' fill='#fff'/>"
            "<rect x='3.5' y='9.5' width='9' height='5' fill='#fff'/>")},
    {ID_SAVE_ALL,
     {"document-save-all", "document-save-as"},
     KV_SVG("<path d='M4.5 .5h9l2 2v9h-11z' fill='#b8cde6' stroke='#204a87'/>"
            "<path d='M.5 4.5h9l2 2v9h-11z' fill='#729fcf' stroke='#204a87'/>"
            "<rect x='2.5' y='11' width='7' height='4.5' fill='#fff'/>")},
    {ID_EDIT_CUT_CMD,
     {"edit-cut"},
     KV_SVG("<circle cx='4.5' cy='12' r='2.5'/><circle cx='11.5' cy='12' r='2.5'/>"
            "<path d='M6 10l6-9M10 10L4 1'/>")},
    {ID_EDIT_COPY_CMD,
     {"edit-copy"},
     KV_SVG("<rect x='1.5' y='1.5' width='8' height='10' fill='#fff'/>"
            "<rect x='6.5' y='4.5' width='8' height='10' fill='#fff'/>")},
    {ID_EDIT_PASTE_CMD,
     {"edit-paste"},
     KV_SVG("<rect x='2.5' y='2.5' width='11' height='12' fill='#e9b96e' stroke='#8f5902'/>"
            "<rect x='5.5' y='1' width='5' height='3' fill='#fff'/>"
            "<rect x='5.5' y='6.5' width='6' height='6' fill='#fff'/>")},
    {ID_EDIT_UNDO_CMD, {"edit-undo"}, KV_SVG(KV_UNDO_ARROW)},
    {ID_EDIT_REDO_CMD,
     {"edit-redo"},
     KV_SVG("<path d='M11 4.5H6a3.5 3.5 0 0 0 0 7h4'/><path d='M9.5 2l3 2.5-3 2.5'/>")},
    {ID_UNDO_TOGGLE,
     {"edit-undo-history", "document-revert"},
     KV_SVG(KV_UNDO_ARROW "<path d='M9 12l2 2 4-5' stroke='#4e9a06' stroke-width='1.5'/>")},
    {ID_FIND_IN_FILES, {"system-search", "edit-find"}, KV_SVG(KV_PAGE KV_LENS)},
    {ID_EDIT_FIND_CMD, {"edit-find"}, KV_SVG(KV_LENS)},
    {ID_EDIT_REPLACE_CMD,
     {"edit-find-replace"},
     KV_SVG(KV_LENS "<path d='M11 2h4M13 0v4' stroke='#3465a4'/>")},
    {ID_FILE_PRINT_CMD,
     {"document-print"},
     KV_SVG("<rect x='4.5' y='1.5' width='7' height='4' fill='#fff'/>"
            "<rect x='1.5' y='5.5' width='13' height='6' fill='#babdb6'/>"
            "<rect x='4.5' y='9.5' width='7' height='5' fill='#fff'/>")},
    {ID_FILE_PRINT_PREVIEW_CMD, {"document-print-preview"}, KV_SVG(KV_PAGE KV_LENS)},
    {ID_VIEW_DATA,
     {"view-sidebar", "sidebar-show", "view-list-tree"},
     KV_SVG("<rect x='1.5' y='2.5' width='13' height='11' fill='#fff'/>"
            "<rect x='1.5' y='2.5' width='5' height='11' fill='#729fcf' stroke='#204a87'/>")},
    {ID_VIEW_HISTORY,
     {"document-open-recent", "view-history"},
     KV_SVG("<circle cx='8' cy='8' r='6.5' fill='#fff'/><path d='M8 4v4.5h3'/>")},
    {ID_HELP_CMD,
     {"help-contents", "help-browser"},
     KV_SVG("<circle cx='8' cy='8' r='6.5' fill='#3465a4' stroke='#204a87'/>"
            "<path d='M6 6a2 2 0 1 1 2 2v1.5M8 11v1.5' stroke='#fff' stroke-width='1.5'/>")},
    // Window
    {ID_WINDOW_CASCADE_CMD,
     {"window-cascade", "window-new"},
     KV_SVG(KV_WINDOW(1.5, 1.5, 9, 7) KV_WINDOW(5.5, 7.5, 9, 7))},
    {ID_WINDOW_TILE_CMD,
     {"window-tile", "view-dual"},
     KV_SVG(KV_WINDOW(1.5, 2.5, 6, 11) KV_WINDOW(8.5, 2.5, 6, 11))},
    {ID_WINDOW_ARRANGE_CMD,
     {"window-arrange", "view-app-grid", "view-grid"},
     KV_SVG("<rect x='1.5' y='11.5' width='4' height='3' fill='#3465a4'/>"
            "<rect x='6' y='11.5' width='4' height='3' fill='#3465a4'/>"
            "<rect x='10.5' y='11.5' width='4' height='3' fill='#3465a4'/>")},
    // Script Run
    {ID_RUN_FUNCTION,
     {"system-run", "media-playback-start"},
     KV_SVG("<path d='M2.5 14.5c2 0 1.5-3 2-6.5s1-6.5 3-6.5M1.5 7.5h5'/>"
            "<path d='M8.5 6.5v8l6-4z' fill='#4e9a06' stroke='#2e5c03'/>")},
    {ID_SCRIPT_RUN, {"media-playback-start"}, KV_SVG(KV_PLAY)},
    {ID_SCRIPT_PAUSE,
     {"media-playback-pause"},
     KV_SVG("<rect x='3.5' y='2.5' width='3' height='11' fill='#404040'/>"
            "<rect x='9.5' y='2.5' width='3' height='11' fill='#404040'/>")},
    {ID_SCRIPT_STOP,
     {"media-playback-stop", "process-stop"},
     KV_SVG("<rect x='3.5' y='3.5' width='9' height='9' fill='#cc0000' stroke='#8b0000'/>")},
    {ID_RUN_HIDDEN,
     {"view-conceal", "media-playback-start"},
     KV_SVG("<path d='M2.5 1.5v9l7-4.5z' fill='#4e9a06' stroke='#2e5c03'/>"
            "<path d='M7 13c2.5 2 5.5 2 8 0M9 15l-1 1M13 15l1 1' stroke-width='1.2'/>")},
    {ID_SHOW_HIDDEN, {"view-reveal", "view-visible"}, KV_SVG(KV_EYE)},
    {ID_TOGGLE_BREAKPOINT, {"debug-breakpoint", "media-record"}, KV_SVG(KV_DOT)},
    {ID_CLEAR_BREAKPOINTS,
     {"debug-breakpoint-clear", "edit-clear-all"},
     KV_SVG("<circle cx='6' cy='6' r='4.5' fill='#cc0000' stroke='#8b0000'/>" KV_CROSS)},
    {ID_BREAK_NEXT,
     {"debug-step-into", "media-skip-forward"},
     KV_SVG("<circle cx='11' cy='8' r='4' fill='#cc0000' stroke='#8b0000'/>"
            "<path d='M1 8h6M4.5 5.5L7 8l-2.5 2.5' stroke-width='1.5'/>")},
    {ID_OPEN_DEBUGGER,
     {"debug-run", "applications-engineering", "utilities-terminal"},
     KV_SVG("<ellipse cx='8' cy='9.5' rx='4' ry='5' fill='#8ae234' stroke='#4e9a06'/>"
            "<circle cx='8' cy='3.5' r='2' fill='#4e9a06'/>"
            "<path d='M4 7l-3-2M4 10.5H.5M4.5 13.5l-3 2M12 7l3-2M12 10.5h3.5M11.5 13.5l3 2'/>")},
    // Script Edit
    {ID_SCRIPT_OPTIONS,
     {"preferences-system", "document-properties", "preferences-other"},
     KV_SVG("<circle cx='8' cy='8' r='3' fill='#fff'/>"
            "<path d='M8 1v3M8 12v3M1 8h3M12 8h3M3 3l2 2M11 11l2 2M13 3l-2 2M5 11l-2 2' "
            "stroke-width='1.6'/>")},
    {ID_OBJECTS,
     {"insert-object", "package-x-generic"},
     KV_SVG("<path d='M8 1.5l6 3v7l-6 3-6-3v-7z' fill='#fcaf3e' stroke='#ce5c00'/>"
            "<path d='M2 4.5l6 3 6-3M8 7.5v7' stroke='#ce5c00'/>")},
    {ID_MEMBERS,
     {"view-list-bullet", "format-list-unordered", "view-list"},
     KV_SVG("<circle cx='3' cy='4' r='1.5' fill='#3465a4'/><circle cx='3' cy='8' r='1.5' "
            "fill='#3465a4'/><circle cx='3' cy='12' r='1.5' fill='#3465a4'/>"
            "<path d='M6 4h8.5M6 8h8.5M6 12h8.5'/>")},
    {ID_QUICK_INFO,
     {"dialog-information", "help-about"},
     KV_SVG("<circle cx='8' cy='8' r='6.5' fill='#3465a4' stroke='#204a87'/>"
            "<path d='M8 7v5M8 4v1.5' stroke='#fff' stroke-width='1.8'/>")},
    {ID_INDENT,
     {"format-indent-more"},
     KV_SVG(KV_LINES "<path d='M1.5 6l2.5 2-2.5 2z' fill='#404040'/>")},
    {ID_OUTDENT,
     {"format-indent-less"},
     KV_SVG(KV_LINES "<path d='M4 6L1.5 8 4 10z' fill='#404040'/>")},
    {ID_COMMENT,
     {"format-text-strikethrough", "insert-text"},
     KV_SVG("<path d='M3 2.5v3' stroke='#4e9a06' stroke-width='2'/>"
            "<path d='M6.5 3.5h8M6.5 7.5h8M6.5 11.5h6' stroke='#4e9a06'/>")},
    {ID_UNCOMMENT,
     {"format-text-plaintext"},
     KV_SVG("<path d='M3 2.5v3' stroke='#4e9a06' stroke-width='2'/>"
            "<path d='M6.5 3.5h8M6.5 7.5h8M6.5 11.5h6'/>" KV_CROSS)},
    {ID_REPEAT_FIND,
     {"edit-find-next", "go-next"},
     KV_SVG(KV_LENS "<path d='M12 1.5l3 2.5-3 2.5' stroke='#3465a4' stroke-width='1.5'/>")},
    {ID_TOGGLE_BOOKMARK, {"bookmark-new"}, KV_SVG(KV_RIBBON)},
    {ID_CLEAR_BOOKMARKS,
     {"bookmark-clear", "edit-clear-all"},
     KV_SVG("<path d='M2.5 1.5h6v10l-3-2.5-3 2.5z' fill='#3465a4' stroke='#204a87'/>" KV_CROSS)},
    {ID_NEXT_BOOKMARK,
     {"go-down", "go-next"},
     KV_SVG("<path d='M2.5 1.5h6v10l-3-2.5-3 2.5z' fill='#3465a4' stroke='#204a87'/>"
            "<path d='M12.5 4v10M10 11.5l2.5 2.5 2.5-2.5' stroke-width='1.5'/>")},
    {ID_PREVIOUS_BOOKMARK,
     {"go-up", "go-previous"},
     KV_SVG("<path d='M2.5 1.5h6v10l-3-2.5-3 2.5z' fill='#3465a4' stroke='#204a87'/>"
            "<path d='M12.5 14V4M10 6.5L12.5 4 15 6.5' stroke-width='1.5'/>")},
    // Grid
    {ID_NEW_GRID,
     {"x-office-spreadsheet", "document-new"},
     KV_SVG(KV_GRID "<path d='M11.5 9.5v6M8.5 12.5h6' stroke='#4e9a06' stroke-width='2'/>")},
    {ID_OPEN_DATA,
     {"folder-open", "network-server-database", "drive-harddisk"},
     KV_SVG(KV_DATABASE)},
    {ID_WRITE_DATA,
     {"document-send", "network-transmit", "document-save"},
     KV_SVG("<g transform='translate(5 2) scale(.7)'>" KV_DATABASE "</g>"
            "<path d='M1 6.5h5M3.5 4L6 6.5 3.5 9' stroke='#3465a4' stroke-width='1.6'/>")},
    {ID_GRID_COPY,
     {"edit-copy"},
     KV_SVG("<rect x='1.5' y='1.5' width='9' height='8' fill='#fff'/><path d='M1.5 4.5h9M5.5 "
            "1.5v8'/><rect x='5.5' y='6.5' width='9' height='8' fill='#fff'/>"
            "<path d='M5.5 9.5h9M9.5 6.5v8'/>")},
    {ID_GRID_SORT,
     {"view-sort-ascending", "view-sort"},
     KV_SVG("<path d='M4 1.5v12M1.5 11l2.5 2.5L6.5 11' stroke-width='1.5'/>"
            "<path d='M8.5 3.5h3M8.5 7.5h4.5M8.5 11.5h6'/>")},
    {ID_GRID_GROUP,
     {"object-group", "view-list-tree"},
     KV_SVG("<path d='M1.5 2.5h4M1.5 6h4M1.5 9.5h4M1.5 13h4'/>"
            "<path d='M7 2.5h1.5v4H7M7 9.5h1.5v4H7'/>"
            "<path d='M10.5 4.5h4M10.5 11.5h4' stroke-width='1.5'/>")},
    {ID_GRID_JOIN,
     {"insert-link", "object-merge"},
     KV_SVG("<rect x='.5' y='3.5' width='6' height='9' fill='#fff'/>"
            "<rect x='9.5' y='3.5' width='6' height='9' fill='#fff'/>"
            "<path d='M.5 6.5h6M9.5 6.5h6M6.5 8h3' /><path d='M6.5 8h3' stroke='#3465a4' "
            "stroke-width='2'/>")},
    {ID_GRID_FILTER,
     {"view-filter", "filter", "edit-select"},
     KV_SVG("<path d='M1.5 2.5h13l-5 6v5l-3 1.5v-6.5z' fill='#729fcf' stroke='#204a87'/>")},
    // Menus only (the customize dialog can put them on a bar).
    {ID_FILE_PRINT_SETUP_CMD, {"document-page-setup"}, nullptr},
    {ID_APP_ABOUT_CMD, {"help-about"}, nullptr},
    {ID_APP_EXIT_CMD, {"application-exit"}, nullptr},
    {ID_OPEN_DATA_PROPERTIES, {"document-properties"}, nullptr},
    {ID_OPEN_PACKAGE, {"package-x-generic"}, nullptr},
};

} // namespace

QIcon ToolbarIconFor(unsigned id, bool useTheme) {
    for (const ToolbarIcon& entry : kToolbarIcons) {
        if (entry.id != id) continue;
        if (useTheme)
            for (const char* name : entry.names) {
                const QIcon icon = ThemeIcon(QString::fromLatin1(name));
                if (!icon.isNull()) return icon;
            }
        return entry.svg ? SvgDrawing(entry.svg) : QIcon();
    }
    return {};
}

void RegisterToolbarIcons() {
    for (const ToolbarIcon& entry : kToolbarIcons) {
        const QIcon icon = ToolbarIconFor(entry.id, true);
        if (!icon.isNull()) RegisterCommandIcon(entry.id, icon);
    }
}
