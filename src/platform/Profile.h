#pragma once
// @short The application's profile: sections and values of the registry root, kept in an INI file.

#include <QString>

/// The profile lives at $XDG_CONFIG_HOME/<key>/<title>.ini, one INI section per registry section.
namespace Profile {

inline constexpr const char* kDefaultRegistryKey = "Tabrix EML Viewer last1437yy";
inline constexpr const char* kAppTitle = "Tabrix EML Viewer";

/// Sets the registry key (the folder under the configuration home); the title names the file.
void SetRegistryKey(const QString& key, const QString& title = QString::fromLatin1(kAppTitle));

/// Full path of the INI file that holds the profile.
QString FilePath();

int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
bool WriteProfileInt(const QString& section, const QString& entry, int value);
QString GetProfileString(const QString& section, const QString& entry,
                         const QString& defaultValue = QString());
/// A null `value` removes the entry.
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

} // namespace Profile
