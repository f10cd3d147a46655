#pragma once
// @short The destination folder of every exported store folder: a safe name, unique among its
// siblings, below its own parent's destination folder; and the name each road gives that folder.

#include <QHash>
#include <QPair>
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
    bool IsEmpty() const { return m_folders.isEmpty(); }
    bool Contains(quint32 folder) const { return m_folders.contains(folder); }
    /// Gives `folder` (named `name`) its folder below the one given to `parent` and returns its path
    /// relative to the destination, '/'-separated and ending in '/'. A name taken by another folder
    /// of the same parent gets " (2)", " (3)", ... A folder asked again keeps its first answer.
    /// `parent` must have been given its folder before.
    QString Assign(quint32 folder, quint32 parent, const QString& name);
    /// The path given to `folder`, empty when none was.
    QString Find(quint32 folder) const { return m_folders.value(folder).path; }
    /// The name of `folder` for the stores that keep names as they are (a PST, a Maildir): its own
    /// name ("_" when it has none), numbered as its destination folder is, so that it is apart from
    /// its siblings' as the files are. Empty when it was given no folder.
    QString Name(quint32 folder) const { return m_folders.value(folder).name; }
    /// The name of `folder` as one level of a PST's folder path: its Name() with the path's
    /// separator ("\\") as "_", numbered further should it then meet a sibling's; at the first level
    /// no folder but the store's top (SetStoreTop) takes a name the engine reads as the top's. So
    /// every folder is one level of its own. Empty when it was given no folder.
    QString PstName(quint32 folder) const { return m_folders.value(folder).pstName; }
    /// The folder that stands for the store's top folder in a PST's paths; set before Assign.
    void SetStoreTop(quint32 folder) { m_storeTop = folder; }
    /// The parent `folder` was given its folder below; kNone when none was.
    quint32 Parent(quint32 folder) const { return m_folders.value(folder).parent; }

private:
    struct Destination {
        QString path;
        QString name;
        QString pstName;
        quint32 parent = kNone;
    };
    QHash<quint32, Destination> m_folders;
    QSet<QString> m_usedPaths;
    QSet<QPair<quint32, QString>> m_usedNames;    // by parent
    QSet<QPair<quint32, QString>> m_usedPstNames; // by parent
    quint32 m_storeTop = kNone;
};
