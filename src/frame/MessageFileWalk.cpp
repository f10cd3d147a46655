#include "frame/MessageFileWalk.h"

#include "frame/ListingCells.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QList>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace {
struct Entry {
    QString name;
    QString folded;
    /// What the folder says the entry is (DT_REG, DT_DIR, ...); DT_LNK and DT_UNKNOWN need a look.
    unsigned char type = DT_UNKNOWN;
};

/// Entries read, or looked at, between two turns of the walk's pump while a folder is read: a folder
/// of tens of thousands of files takes a while.
constexpr int kEntriesPerPump = 512;

/// Turns the pump after every kEntriesPerPump entries; true when the walk is to stop.
bool PumpSaysStop(const CMessageFileWalk::Pump& pump, qsizetype done)
{
    return pump && done % kEntriesPerPump == kEntriesPerPump - 1 && pump();
}

/// A folder's entries in walk order; read no further once the pump says stop.
QList<Entry> ReadEntries(const QString& folder, const CMessageFileWalk::Pump& pump)
{
    QList<Entry> entries;
    DIR* dir = ::opendir(EncodeFileName(folder).constData());
    if (!dir)
        return entries;
    for (qsizetype read = 0; !PumpSaysStop(pump, read); ++read) {
        const dirent* d = ::readdir(dir);
        if (!d)
            break;
        const QString name = DecodeFileName(QByteArray(d->d_name));
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        entries.append({name, name.toCaseFolded(), d->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = a.folded.compare(b.folded);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries;
}

using DirKey = std::pair<quint64, quint64>;

bool DirectoryKey(const QByteArray& path, DirKey& key)
{
    struct stat st{};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

/// Adds the folders above `path` (an absolute path) up to the root.
void AddFoldersAbove(QByteArray path, QSet<DirKey>& keys)
{
    while (path.size() > 1) {
        path.truncate(qMax<qsizetype>(1, path.lastIndexOf('/')));
        if (DirKey key; DirectoryKey(path, key))
            keys.insert(key);
    }
}

/// The folders above the picked one, both as its path names them and where it really lies: a link
/// inside it may lead to either.
QSet<DirKey> AncestorKeys(const QString& folder)
{
    QSet<DirKey> keys;
    const QString named = QDir::cleanPath(folder);
    if (named.startsWith(QLatin1Char('/')))
        AddFoldersAbove(EncodeFileName(named), keys);
    if (char* real = ::realpath(EncodeFileName(folder).constData(), nullptr)) {
        AddFoldersAbove(QByteArray(real), keys);
        std::free(real);
    }
    // A path that names the folder through a link to one of its own sub-folders is no ancestor.
    if (DirKey own; DirectoryKey(EncodeFileName(folder), own))
        keys.remove(own);
    return keys;
}
}

CMessageFileWalk::CMessageFileWalk(bool recurse, Pump pump, FileFound fileFound)
    : m_bRecurse(recurse)
    , m_pump(std::move(pump))
    , m_fileFound(std::move(fileFound))
{
}

void CMessageFileWalk::ListMessageFiles(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // Never entered: the picked folder's ancestors (a link to ".." or "/" would lead the walk out of
    // it, and up to the whole file system) and, once walked, any folder a second time.
    m_visited = AncestorKeys(folder);
    Walk(folder);
}

void CMessageFileWalk::Walk(const QString& folder)
{
    DirKey key;
    if (!DirectoryKey(EncodeFileName(folder), key) || m_visited.contains(key))
        return;
    m_visited.insert(key);

    const QList<Entry> entries = ReadEntries(folder, m_pump);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (m_folderRead) {
        QStringList candidates;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (PumpSaysStop(m_pump, i))
                return;
            const Entry& entry = entries[i];
            const QString path = prefix + entry.name;
            const bool other = entry.type != DT_REG && entry.type != DT_LNK && entry.type != DT_UNKNOWN;
            if (!other && IsMessageFilePath(path))
                candidates.append(path);
        }
        m_folderRead(candidates);
    }
    for (const Entry& entry : entries) {
        if (m_pump && m_pump())
            break;
        const QString path = prefix + entry.name;
        // The folder's own word on a file or a folder spares a look at each of thousands of entries.
        struct stat es{};
        if (entry.type == DT_REG)
            es.st_mode = S_IFREG;
        else if (entry.type == DT_DIR)
            es.st_mode = S_IFDIR;
        else if (::stat(EncodeFileName(path).constData(), &es) != 0)
            continue; // vanished, or a link to nowhere
        if (S_ISDIR(es.st_mode)) {
            if (m_bRecurse)
                Walk(path);
            continue;
        }
        // Pipes, sockets and devices are no message files, whatever their names (reading one could block).
        if (!S_ISREG(es.st_mode))
            continue;
        if (IsMessageFilePath(path) && m_fileFound)
            m_fileFound(path);
    }
}
