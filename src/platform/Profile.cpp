/*
 * Keeps the profile as an INI file under the configuration home, in a folder named by the registry
 * key and a file named by the title. Each read or write builds a fresh QSettings on FilePath(), so
 * a SetRegistryKey call takes effect at the next access. Entries are addressed as "section/entry",
 * which QSettings stores as an INI group and key.
 */
#include "platform/Profile.h"

#include <QSettings>
#include <QStandardPaths>

namespace Profile {
namespace {

// Function-local static: it starts from kDefaultRegistryKey on first use, and SetRegistryKey can
// replace it later; Title works the same way.
QString& RegistryKey()
{
    static QString key = QString::fromLatin1(kDefaultRegistryKey);
    return key;
}

QString& Title()
{
    static QString title = QString::fromLatin1(kAppTitle);
    return title;
}

// For example, section "Settings" and entry "Width" give the key "Settings/Width".
QString Key(const QString& section, const QString& entry)
{
    return section + QLatin1Char('/') + entry;
}

// sync() pushes the change to the file; the status tells whether that worked, and both Write
// functions return it.
bool Sync(QSettings& settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

void SetRegistryKey(const QString& key, const QString& title)
{
    RegistryKey() = key;
    Title() = title;
}

QString FilePath()
{
    // Read at every call: tests point XDG_CONFIG_HOME at a private folder.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return home + QLatin1Char('/') + RegistryKey() + QLatin1Char('/') + Title() + QStringLiteral(".ini");
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    bool ok = false;
    // toInt fails on a missing or non-numeric value, and the default is returned then; a stored 0
    // still reads as 0.
    const int value = settings.value(Key(section, entry)).toInt(&ok);
    return ok ? value : defaultValue;
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(Key(section, entry), value);
    return Sync(settings);
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    const QVariant value = settings.value(Key(section, entry));
    // Only an absent key gives an invalid QVariant, so an entry stored as an empty string reads
    // back empty rather than as the default.
    return value.isValid() ? value.toString() : defaultValue;
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    // Only a null QString removes the entry; an empty but non-null one is stored as an empty
    // value.
    if (value.isNull())
        settings.remove(Key(section, entry));
    else
        settings.setValue(Key(section, entry), value);
    return Sync(settings);
}

} // namespace Profile
