#pragma once
// @short The folder walk of a listing: depth-first, a pump before every entry, message files only.

#include <QSet>
#include <QString>
#include <functional>
#include <utility>

/// Walks one folder (and its sub-folders when asked) and reports every message file by its real path.
/// Entries are taken in case-blind name order. A folder reached again (through a symbolic link) is not
/// walked again; only regular files are reported; a folder that cannot be read lists nothing.
class CMessageFileWalk {
public:
    /// Drains the event queue and answers whether the walk is to stop.
    using Pump = std::function<bool()>;
    using FileFound = std::function<void(const QString& path)>;

    CMessageFileWalk(bool recurse, Pump pump, FileFound fileFound);

    /// The walk of one folder; an empty folder path lists nothing.
    void ListMessageFiles(const QString& folder);

private:
    void Walk(const QString& folder);

    bool m_bRecurse;
    Pump m_pump;
    FileFound m_fileFound;
    QSet<std::pair<quint64, quint64>> m_visited;
};
