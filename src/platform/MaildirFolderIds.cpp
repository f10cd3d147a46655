#include "platform/MaildirFolderIds.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

namespace {

constexpr char kHeader[] = "tabrix folder ids 1";
// Ids a folder may never have: the root's, and the two the folder enumerations keep for themselves.
constexpr quint32 kLastId = 0xFFFFFFFDu;

} // namespace

CMaildirFolderIds::CMaildirFolderIds(const QString& root)
    : m_root(root)
    , m_path(root + QLatin1Char('/') + QLatin1String(kFileName))
{
}

bool CMaildirFolderIds::Read(Contents& contents) const
{
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return false;
    quint32 highest = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        bool ok = false;
        const quint32 value = line.left(space).toUInt(&ok);
        if (!ok)
            continue;
        const QString folder = QString::fromUtf8(line.mid(space + 1));
        if (value == 0 || value > kLastId || folder.isEmpty())
            continue;
        contents.ids.insert(folder, value);
        highest = std::max(highest, value);
    }
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines.at(i).startsWith("next "))
            contents.next = std::max(contents.next, lines.at(i).mid(5).toUInt());
    // A damaged count never lets an id be given twice.
    contents.next = std::max(contents.next, highest + 1);
    return true;
}

bool CMaildirFolderIds::Write(const Contents& contents) const
{
    QByteArray text = QByteArray(kHeader) + "\nnext " + QByteArray::number(contents.next) + '\n';
    QList<std::pair<quint32, QString>> sorted;
    for (auto it = contents.ids.cbegin(); it != contents.ids.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [id, folder] : sorted)
        text += QByteArray::number(id) + ' ' + folder.toUtf8() + '\n';
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(text) == text.size() && file.commit();
}

bool CMaildirFolderIds::Assign(const QStringList& folders, QHash<QString, quint32>& ids)
{
    Contents contents;
    if (!Read(contents))
        return false;
    // The file stands as it is while it knows every folder and no folder it knows has gone: a
    // folder removed and made again must not get its old id back.
    const QSet<QString> present(folders.cbegin(), folders.cend());
    const auto complete = [&] {
        for (const QString& folder : folders)
            if (!contents.ids.contains(folder))
                return false;
        for (auto it = contents.ids.cbegin(); it != contents.ids.cend(); ++it)
            if (!present.contains(it.key()))
                return false;
        return true;
    };
    if (complete()) {
        ids = contents.ids;
        return true;
    }

    QLockFile lock(m_path + QLatin1String(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000))
        return false;
    // Read again under the lock: another copy may have given ids meanwhile.
    contents = Contents();
    if (!Read(contents))
        return false;
    // Folders another copy saw that are still on disk keep their ids, though this scan missed them.
    QHash<QString, quint32> kept;
    for (auto it = contents.ids.cbegin(); it != contents.ids.cend(); ++it)
        if (QFileInfo(m_root + QLatin1Char('/') + it.key()).isDir())
            kept.insert(it.key(), it.value());
    for (const QString& folder : folders) {
        if (const auto it = contents.ids.constFind(folder); it != contents.ids.cend()) {
            kept.insert(folder, it.value());
        } else {
            if (contents.next > kLastId)
                return false;
            kept.insert(folder, contents.next++);
        }
    }
    contents.ids = kept;
    if (!Write(contents))
        return false;
    ids = kept;
    return true;
}
