#pragma once
// @short The folder walk of a listing: depth-first, a pump before every entry, message files only.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

/// Walks one folder (and its sub-folders when asked) and reports every message file by its real path.
/// Entries are taken in case-blind name order. Links to folders are followed, but no folder is walked
/// twice in one walk (by device and inode) and the picked folder's ancestors are never entered; only
/// regular files are reported; a folder that cannot be read lists nothing. Names
/// are bytes: a path holds them as DecodeFileName gives them, so that it opens the file it names.
class CMessageFileWalk {
public:
    /// Drains the event queue and answers whether the walk is to stop.
    using Pump = std::function<bool()>;
    using FileFound = std::function<void(const QString& path)>;
    /// Told, once a folder's entries are read and before the first of them is met, which of them may be
    /// message files, in the order the walk meets them (for reading ahead).
    using FolderRead = std::function<void(const QStringList& candidates)>;

    CMessageFileWalk(bool recurse, Pump pump, FileFound fileFound);

    void SetFolderRead(FolderRead folderRead) { m_folderRead = std::move(folderRead); }

    /// The walk of one folder; an empty folder path lists nothing.
    void ListMessageFiles(const QString& folder);

private:
    void Walk(const QString& folder);

    bool m_bRecurse;
    Pump m_pump;
    FileFound m_fileFound;
    FolderRead m_folderRead;
    QSet<std::pair<quint64, quint64>> m_visited;
};
