#pragma once
// @short A recursive file search by name pattern and filters, sub-folders first, reporting each step to a callback.

#include "recovery/PathParts.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>

/// What a search looks for.
struct CFileSearchCriteria {
    // Filter bits: which tests an entry must pass.
    static constexpr quint32 kFilterSize = 0x01;
    static constexpr quint32 kFilterModified = 0x02;
    static constexpr quint32 kFilterCreated = 0x04;
    static constexpr quint32 kFilterAccessed = 0x08;
    static constexpr quint32 kFilterAttributes = 0x10;
    static constexpr quint32 kFilterText = 0x20;

    // Attribute bits an entry has here: not writable, a dot name, a folder, none of these.
    static constexpr quint32 FILE_ATTRIBUTE_READONLY = 0x01;
    static constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x02;
    static constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
    static constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x80;

    CFileSearchCriteria() { Reset(); }

    /// Empties the folder, pattern "*.*", no recursion, no filters, sizes and mask 0, every time now.
    /// The text to find stays.
    void Reset();

    QString folder;
    QString pattern;
    QString textToFind;
    bool recurse = false;
    quint32 filterBits = 0;
    qint64 minSize = 0;
    qint64 maxSize = 0;
    // Times in seconds since 1970; each range includes its ends.
    qint64 createdFrom = 0;
    qint64 createdTo = 0;
    qint64 modifiedFrom = 0;
    qint64 modifiedTo = 0;
    qint64 accessedFrom = 0;
    qint64 accessedTo = 0;
    quint32 attributeMask = 0;
};

/// Searches a folder tree: each folder's sub-folders first (depth first), then its own entries that
/// match the pattern and pass the filters. Found paths are file-system paths; a folder's ends in "/".
/// A folder reached again through a link is not searched again; a folder that cannot be read gives
/// nothing. Stop() may be called from another thread.
class CFileSearch
{
public:
    enum Event { kEntryAccepted = 0, kEntryRejected = 1, kFolderStarted = 2 };
    using Callback = void (*)(CFileSearch* search, int event, void* context);

    void SetCallback(Callback callback, void* context);
    /// Empties the found list.
    void Reset() { m_found.clear(); }
    /// Searches `criteria.folder` (which gets its trailing separator); returns the size of the found list.
    int Search(CFileSearchCriteria& criteria);

    int GetCount() const { return int(m_found.size()); }
    /// The found path as path parts (both flags off); empty parts out of range.
    CPathParts GetAt(int index) const;
    /// The found path as it is on disk; empty out of range.
    QString GetPathAt(int index) const;

    void Stop() { m_stop = true; }
    QString GetCurrentFolder() const { return m_currentFolder; }

private:
    int SearchFolder(CFileSearchCriteria& criteria);

    QStringList m_found;
    std::atomic<bool> m_stop{false};
    Callback m_callback = nullptr;
    void* m_context = nullptr;
    QString m_currentFolder;
    int m_depth = 0;
    QSet<std::pair<quint64, quint64>> m_visited;
};
