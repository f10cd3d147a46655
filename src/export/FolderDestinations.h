#pragma once
// @short The destination folder of every exported store folder: a safe name, unique among its
// siblings, below its own parent's destination folder.

#include <QHash>
#include <QSet>
#include <QString>

/// One store folder name as a file-system name: no separators, reserved or control characters,
/// never "", "." or "..", and at most 255 bytes in UTF-8 (a longer name is cut on a character and
/// ends in a mark made from the whole name, so that long names that differ stay apart).
QString SafeFolderName(const QString& name);

class CFolderDestinations
{
public:
    static constexpr quint32 kNone = 0; // no parent: the folder lies in the destination itself

    void Clear();
    /// Gives `folder` (named `name`) its folder below the one given to `parent` and returns its path
    /// relative to the destination, '/'-separated and ending in '/'. A name taken by another folder
    /// of the same parent gets " (2)", " (3)", ... A folder asked again keeps its first answer.
    /// `parent` must have been given its folder before.
    QString Assign(quint32 folder, quint32 parent, const QString& name);
    /// The path given to `folder`, empty when none was.
    QString Find(quint32 folder) const { return m_paths.value(folder); }

private:
    QHash<quint32, QString> m_paths;
    QSet<QString> m_used;
};
