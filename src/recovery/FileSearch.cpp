/*
 * Walks a folder tree depth first and collects the paths of entries whose names match a wildcard
 * pattern and that pass the size, time and attribute filters picked by bit. Search is the entry
 * point and is called again for each sub-folder, so a nesting count lets one whole walk share a
 * stop flag and a set of visited folders. Found paths gather in one list across searches until
 * Reset, and each step is reported to an optional callback with its context.
 */
#include "recovery/FileSearch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

const QString kAllEntries = QStringLiteral("*.*");

// Patterns match names the way the search always has: the case ignored, "*.*" matching every name.
QRegularExpression PatternExpression(const QString& pattern)
{
    // A wildcard match of "*.*" would need a dot in the name; this expression also matches names
    // without one.
    if (pattern == kAllEntries)
        return QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption);
    return QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
}

quint32 Attributes(const QFileInfo& info)
{
    quint32 bits = 0;
    if (!info.isWritable())
        bits |= CFileSearchCriteria::FILE_ATTRIBUTE_READONLY;
    if (info.fileName().startsWith(QLatin1Char('.')))
        bits |= CFileSearchCriteria::FILE_ATTRIBUTE_HIDDEN;
    if (info.isDir())
        bits |= CFileSearchCriteria::FILE_ATTRIBUTE_DIRECTORY;
    // NORMAL is given only when none of the other three bits is set, so a mask of NORMAL keeps
    // writable entries with no dot name that are not folders.
    return bits ? bits : CFileSearchCriteria::FILE_ATTRIBUTE_NORMAL;
}

bool InRange(qint64 value, qint64 from, qint64 to)
{
    return value >= from && value <= to;
}

qint64 Seconds(const QDateTime& time)
{
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

// The creation time where the file system keeps one, else the last change of the entry itself.
qint64 CreatedSeconds(const QFileInfo& info)
{
    const QDateTime birth = info.birthTime();
    return Seconds(birth.isValid() ? birth : info.metadataChangeTime());
}

bool Passes(const QFileInfo& info, const CFileSearchCriteria& c)
{
    const quint32 bits = c.filterBits;
    // The entry passes when it shares any bit with the mask: a mask of READONLY | DIRECTORY keeps
    // read-only files and every folder.
    if ((bits & CFileSearchCriteria::kFilterAttributes) && !(Attributes(info) & c.attributeMask))
        return false;
    // Ranges include both ends; after Reset both sizes are 0, so only empty entries pass the size
    // test.
    if ((bits & CFileSearchCriteria::kFilterSize) && !InRange(info.size(), c.minSize, c.maxSize))
        return false;
    if ((bits & CFileSearchCriteria::kFilterModified) && !InRange(Seconds(info.lastModified()), c.modifiedFrom, c.modifiedTo))
        return false;
    if ((bits & CFileSearchCriteria::kFilterCreated) && !InRange(CreatedSeconds(info), c.createdFrom, c.createdTo))
        return false;
    if ((bits & CFileSearchCriteria::kFilterAccessed) && !InRange(Seconds(info.lastRead()), c.accessedFrom, c.accessedTo))
        return false;
    // The text test accepts every file.
    return true;
}

} // namespace

void CFileSearchCriteria::Reset()
{
    folder.clear();
    pattern = kAllEntries;
    recurse = false;
    filterBits = 0;
    minSize = 0;
    maxSize = 0;
    attributeMask = 0;
    // Every time bound becomes the same second, so a time filter switched on without new bounds
    // keeps only entries stamped in that second.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    createdFrom = createdTo = modifiedFrom = modifiedTo = accessedFrom = accessedTo = now;
}

void CFileSearch::SetCallback(Callback callback, void* context)
{
    m_callback = callback;
    m_context = context;
}

CPathParts CFileSearch::GetAt(int index) const
{
    return CPathParts(GetPathAt(index), false, false);
}

QString CFileSearch::GetPathAt(int index) const
{
    return index >= 0 && index < m_found.size() ? m_found[index] : QString();
}

int CFileSearch::Search(CFileSearchCriteria& criteria)
{
    // Nested levels start only while the flag is clear; clearing it there again could lose a Stop
    // that another thread has just asked for.
    if (m_depth == 0) {
        m_stop = false;
        // Only the outermost call empties the visited set, so every nested level shares it.
        m_visited.clear();
    }
    ++m_depth;
    const int count = SearchFolder(criteria);
    --m_depth;
    return count;
}

int CFileSearch::SearchFolder(CFileSearchCriteria& c)
{
    // The criteria are taken by reference, so the caller's folder keeps the appended "/".
    c.folder = AddTrailingSlash(c.folder, true);
    const QByteArray native = QFile::encodeName(c.folder);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Device and inode identify the folder whatever path reached it; when stat fails the
        // folder is listed without this check.
        const std::pair<quint64, quint64> key{st.st_dev, st.st_ino};
        if (m_visited.contains(key))
            return GetCount(); // a link back into the tree
        m_visited.insert(key);
    }

    const QFileInfoList entries = QDir(c.folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    if (c.recurse) {
        for (const QFileInfo& entry : entries) {
            if (m_stop)
                break;
            if (!entry.isDir())
                continue;
            // Each sub-folder search gets a copy with only the folder changed, so pattern, filters
            // and recursion carry down.
            CFileSearchCriteria sub = c;
            sub.folder = c.folder + entry.fileName();
            Search(sub);
        }
    }

    // Set after the sub-folders are done, so while this folder's own entries are tested the
    // current folder names this one again.
    m_currentFolder = c.folder;
    if (m_callback)
        m_callback(this, kFolderStarted, m_context);

    const QRegularExpression pattern = PatternExpression(c.pattern);
    for (const QFileInfo& entry : entries) {
        if (m_stop)
            break;
        if (!pattern.match(entry.fileName()).hasMatch())
            continue;
        const bool accepted = Passes(entry, c);
        if (accepted)
            m_found.append(c.folder + entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString()));
        if (m_callback)
            m_callback(this, accepted ? kEntryAccepted : kEntryRejected, m_context);
    }
    return GetCount();
}
