// Toolbars from id tables over QToolBar.
#include "platform/toolbox/cool_toolbar.h"

#include <QFileInfo>

#include "platform/fw/command_table.h"

#include <QAction>
#include <QPainter>
#include <map>

namespace {

std::map<unsigned, QIcon>& icons() {
    static std::map<unsigned, QIcon> m;
    return m;
}

// A small glyph: a rounded square with the first letters of the command's tool tip, coloured
// by the id so that neighbouring buttons differ.
QIcon drawnIcon(unsigned id) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv(int((id * 47u) % 360u), 110, 200);
    p.setBrush(base);
    p.setPen(base.darker(150));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QString tip = QString::fromStdString(CCommandTable::Instance().ToolTip(id));
    QString letters;
    for (const QString& word : tip.split(u' ', Qt::SkipEmptyParts))
        if (letters.size() < 2 && word[0].isLetterOrNumber()) letters += word[0].toUpper();
    if (letters.isEmpty()) letters = QStringLiteral("?");
    QFont f = p.font();
    f.setPixelSize(letters.size() > 1 ? 7 : 10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letters);
    return QIcon(pm);
}

} // namespace

QIcon ThemeIcon(const QString& name) {
    static const bool themeChosen = [] {
        // Without a desktop platform theme (offscreen, bare X sessions) Qt looks for themes in
        // its resources only: add the freedesktop data folders.
        QStringList paths = QIcon::themeSearchPaths();
        const QString dataDirs =
            qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
            if (!paths.contains(dir + "/icons")) paths << dir + "/icons";
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
        const QString current = QIcon::themeName();
        if (!current.isEmpty() && current != QLatin1String("hicolor")) return true;
        for (const char* theme : {"Adwaita", "breeze", "oxygen", "Tango", "gnome"})
            for (const QString& root : QIcon::themeSearchPaths())
                if (QFileInfo::exists(root + u'/' + QLatin1String(theme) + "/index.theme")) {
                    QIcon::setThemeName(QLatin1String(theme));
                    return true;
                }
        return false;
    }();
    (void)themeChosen;
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) icon = QIcon::fromTheme(name + QLatin1String("-symbolic"));
    return icon;
}

QIcon CommandIcon(unsigned id) {
    auto it = icons().find(id);
    if (it == icons().end()) it = icons().emplace(id, drawnIcon(id)).first;
    return it->second;
}

void RegisterCommandIcon(unsigned id, const QIcon& icon) {
    icons()[id] = icon;
}

COXCoolToolBar::COXCoolToolBar(QWidget* parent, unsigned controlId, const QString& title)
    : QToolBar(title, parent), m_nID(controlId) {
    setObjectName(QStringLiteral("toolbar%1").arg(controlId));
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

COXCoolToolBar::~COXCoolToolBar() = default;

bool COXCoolToolBar::LoadToolBar(const std::vector<unsigned>& ids) {
    if (ids.empty()) return false;
    clear();
    m_ids = ids;
    CCommandTable& table = CCommandTable::Instance();
    for (unsigned id : ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction* action = table.Action(id);
        if (action->icon().isNull()) action->setIcon(CommandIcon(id));
        addAction(action);
    }
    return true;
}

void COXCoolToolBar::SetButtonSize(int cx, int cy) {
    setIconSize(QSize(cx, cy));
}

void COXCoolToolBar::RefreshCustomButtons() {
    CCommandTable& table = CCommandTable::Instance();
    for (unsigned id : m_ids)
        if (QAction* a = table.FindAction(id))
            a->setToolTip(QString::fromStdString(table.ToolTip(id)));
}
