// The per-user settings profile: sections of integer, text and binary values kept in one INI file
// (~/.config/<company>/<app>/<version>.ini through QSettings). Section and value names compare
// ignoring case, as the registry the program was designed for does; a value written under another
// letter case replaces the stored one instead of sitting beside it. Used by CWinApp and its users.
#pragma once

#include "platform/export.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSettings;

class KV_EXPORT CProfile {
public:
    // company "Quorvantis", name "Kelvo/1.0": the file is <config>/Quorvantis/Kelvo/1.0.ini.
    CProfile(const std::string& company, const std::string& name);
    ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    int GetInt(const std::string& section, const std::string& entry, int def) const;
    std::string GetString(const std::string& section, const std::string& entry,
                          const std::string& def = {}) const;
    bool GetBinary(const std::string& section, const std::string& entry, QByteArray& out) const;
    bool WriteInt(const std::string& section, const std::string& entry, int value);
    bool WriteString(const std::string& section, const std::string& entry,
                     const std::string& value);
    bool WriteBinary(const std::string& section, const std::string& entry, const QByteArray& value);
    bool HasEntry(const std::string& section, const std::string& entry) const;
    void DeleteEntry(const std::string& section, const std::string& entry);
    void DeleteSection(const std::string& section);
    std::vector<std::string> Entries(const std::string& section) const;
    // Writes pending changes to the file; also done when the profile is destroyed. False when
    // the file could not take them (a full disk): it is then kept as it was before.
    bool Flush();
    std::string FileName() const;

private:
    // The stored spelling of a section or entry that matches the name ignoring case, or the
    // name itself when none is stored.
    QString StoredSection(const std::string& section) const;
    QString StoredKey(const std::string& section, const std::string& entry) const;
    // Whether the file system has room for the file written anew beside the old one.
    bool RoomForFile(std::uint64_t oldSize) const;

    std::unique_ptr<QSettings> m_settings;
};
