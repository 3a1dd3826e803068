// The settings profile over QSettings in INI form. QSettings compares keys case-sensitively, so
// every access first finds the stored spelling of the section and the entry ignoring case.
#include "platform/fw/profile.h"

#include "platform/fw/save_file.h"

#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cstdint>
#include <sys/statvfs.h>

namespace {

// QSettings writes its file through a save file that renames even when its last buffered bytes
// could not be written: on a full disk the profile would become an empty file, with no error
// said. So the profile's own Flush makes every write, also the ones QSettings schedules itself:
// it writes only where the file has room, and puts the old file back when what reached the
// disk is empty.
class CheckedSettings final : public QSettings {
public:
    CheckedSettings(CProfile& owner, const QString& company, const QString& name)
        : QSettings(QSettings::IniFormat, QSettings::UserScope, company, name), m_owner(owner) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest) return QSettings::event(e);
        m_owner.Flush();
        return true;
    }

private:
    CProfile& m_owner;
};

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// INI groups hold the "General" section specially; an empty section name maps to it.
QString sectionName(const std::string& section) {
    return section.empty() ? QStringLiteral("General") : q(section);
}

} // namespace

CProfile::CProfile(const std::string& company, const std::string& name)
    : m_settings(std::make_unique<CheckedSettings>(*this, q(company), q(name))) {}

CProfile::~CProfile() {
    // Changes the disk has no room for are let go with the settings object, which would
    // otherwise write them itself on its way out and leave an empty file.
    if (!Flush()) (void)m_settings.release();
}

QString CProfile::StoredSection(const std::string& section) const {
    const QString wanted = sectionName(section);
    for (const QString& group : m_settings->childGroups())
        if (group.compare(wanted, Qt::CaseInsensitive) == 0) return group;
    return wanted;
}

QString CProfile::StoredKey(const std::string& section, const std::string& entry) const {
    const QString group = StoredSection(section);
    const QString wanted = q(entry);
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString& key : keys)
        if (key.compare(wanted, Qt::CaseInsensitive) == 0) return group + u'/' + key;
    return group + u'/' + wanted;
}

int CProfile::GetInt(const std::string& section, const std::string& entry, int def) const {
    const QVariant v = m_settings->value(StoredKey(section, entry));
    if (!v.isValid()) return def;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

std::string CProfile::GetString(const std::string& section, const std::string& entry,
                                const std::string& def) const {
    const QVariant v = m_settings->value(StoredKey(section, entry));
    if (!v.isValid()) return def;
    return v.toString().toStdString();
}

bool CProfile::GetBinary(const std::string& section, const std::string& entry,
                         QByteArray& out) const {
    const QVariant v = m_settings->value(StoredKey(section, entry));
    out.clear();
    if (!v.isValid()) return false;
    out = v.toByteArray();
    return true;
}

bool CProfile::WriteInt(const std::string& section, const std::string& entry, int value) {
    m_settings->setValue(StoredKey(section, entry), QString::number(value));
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::WriteString(const std::string& section, const std::string& entry,
                           const std::string& value) {
    m_settings->setValue(StoredKey(section, entry), q(value));
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::WriteBinary(const std::string& section, const std::string& entry,
                           const QByteArray& value) {
    m_settings->setValue(StoredKey(section, entry), value);
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::HasEntry(const std::string& section, const std::string& entry) const {
    return m_settings->contains(StoredKey(section, entry));
}

void CProfile::DeleteEntry(const std::string& section, const std::string& entry) {
    m_settings->remove(StoredKey(section, entry));
}

void CProfile::DeleteSection(const std::string& section) {
    m_settings->remove(StoredSection(section));
}

std::vector<std::string> CProfile::Entries(const std::string& section) const {
    std::vector<std::string> out;
    m_settings->beginGroup(StoredSection(section));
    for (const QString& key : m_settings->childKeys())
        out.push_back(key.toStdString());
    m_settings->endGroup();
    return out;
}

bool CProfile::Flush() {
    const QString path = m_settings->fileName();
    QFile file(path);
    const bool hadFile = file.open(QIODevice::ReadOnly);
    const QByteArray before = hadFile ? file.readAll() : QByteArray();
    file.close();
    // Too little room for the file: the changes stay pending and the file as it is.
    if (!RoomForFile(std::uint64_t(before.size()))) return false;
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError &&
        (QFile(path).size() > 0 || m_settings->allKeys().isEmpty()))
        return true;
    // What reached the disk is not the profile: the file it replaced comes back as it was (its
    // room was given back when it was replaced).
    if (hadFile)
        fw::SaveFileBytes(path.toStdString(),
                          std::string_view(before.constData(), std::size_t(before.size())),
                          nullptr);
    return false;
}

bool CProfile::RoomForFile(std::uint64_t oldSize) const {
    // The written file takes at most about twice its keys and values (escapes), and the old
    // file stays until the new one is complete.
    std::uint64_t needed = oldSize + 4096;
    for (const QString& key : m_settings->allKeys())
        needed += 2 * (std::uint64_t(key.size()) +
                       std::uint64_t(m_settings->value(key).toByteArray().size())) +
                  8;
    std::string folder = m_settings->fileName().toStdString();
    folder.erase(folder.find_last_of('/') + 1);
    struct statvfs fs {};
    // Where the folder cannot be looked at (not made yet), the write itself says.
    if (::statvfs(folder.c_str(), &fs) != 0) return true;
    return std::uint64_t(fs.f_bavail) * fs.f_frsize >= needed;
}

std::string CProfile::FileName() const {
    return m_settings->fileName().toStdString();
}
