#pragma once
// @short A path text in backslash form, with optional command-line arguments, split into its parts and put together again.

#include <QList>
#include <QString>
#include <QStringList>

/// One argument switch: "/name value" or "-name value".
class CPathSwitch
{
public:
    virtual ~CPathSwitch() = default;

    /// Takes a raw name: its slashes and hyphens go (the last kind found decides the prefix), and so do its blanks.
    void SetName(const QString& rawName);
    /// " /name value", the value quoted when it holds a blank; an empty name or value is left out.
    QString ToString() const;

    QChar m_prefix = QLatin1Char('/');
    QString m_name;
    QString m_value;
};

using CPathSwitchArray = QList<CPathSwitch>;

/// `path` with "\" (or "/" when `forward`) appended unless it is empty or already ends in either.
QString AddTrailingSlash(const QString& path, bool forward = false);

/// Splits a path such as "C:\dir\sub\file.ext /x value" into drive, directory, name, extension and
/// switches. The directory components and the switches are worked out when first asked for.
class CPathParts
{
public:
    /// The working buffer of the path with its arguments, terminator included; longer input is cut.
    static constexpr int kBufferLength = 260;
    /// The split keeps at most this many characters of the directory, the name and the extension.
    static constexpr int kMaxPartLength = 255;

    CPathParts() = default;
    CPathParts(const QString& path, bool nameIsFolder, bool hasArguments);
    virtual ~CPathParts() = default;

    /// `nameIsFolder`: the last component is a folder, so it joins the directory. `hasArguments`:
    /// the text after the first blank outside double quotes is the argument text.
    void SetPath(const QString& path, bool nameIsFolder, bool hasArguments);

    bool IsAbsolute() const { return !m_drive.isEmpty() && !m_relative; }
    bool IsRelative() const { return m_relative; }
    bool HasName() const { return !m_name.isEmpty(); }

    int GetDirCount();
    /// The whole directory for a negative index, a component for an index in range, else empty.
    QString GetDir(int index = -1);
    QString GetDrive() const { return m_drive; }
    QString GetDriveAndDir() const { return m_drive + m_dir; }
    QString GetName() const { return m_name; }
    /// "." and the extension, or empty.
    QString GetExtension() const;
    QString GetFileName() const { return m_name + GetExtension(); }

    int GetSwitchCount();
    /// The whole argument text for a negative index; a switch's name (`wantName`) or value for an
    /// index in range; else empty.
    QString GetSwitch(int index, bool wantName);
    const CPathSwitchArray& Switches() const { return m_switches; }

    /// The given text (`useGivenText`) or drive, directory and file name; with the argument text
    /// appended directly when `withArguments`.
    QString BuildPath(bool withArguments, bool useGivenText);
    /// BuildPath(false, false), kept until the next call.
    const QString& GetFullPath();
    QString GetGivenText() const { return m_given; }

private:
    void SplitDirs();
    void ParseSwitches();

    QString m_given;
    QString m_drive;
    QStringList m_dirs;
    QString m_dir;
    QString m_name;
    QString m_extension;
    QString m_arguments;
    CPathSwitchArray m_switches;
    bool m_relative = false;
    QString m_fullPath;
};
