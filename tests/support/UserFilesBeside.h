#pragma once
// @short Files of the user's beside message files being written, of every shape a clean-up of
// part-files could take for its own, and the check that each is still as it was.

#include "platform/PartFiles.h"
#include "store/writer/MsgWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace testsupport {

class UserFilesBeside
{
public:
    /// Plants, beside each of `targets` (whose folders exist): names an older clean-up took for
    /// part-files ("<target>.<letters and digits>"), hidden names near the part-file names of the
    /// engine titled `title` (another run's, a tail out of form, the mark without its dot), and a
    /// link named exactly as one of its part-files would be, to a file of the user's.
    void Plant(const QStringList& targets, const QString& title)
    {
        for (const QString& target : targets) {
            const QFileInfo info(target);
            const QDir folder = info.dir();
            const QString prefix = QString::fromUtf8(storewriter::MsgPartFilePrefix(target, title));
            const QString other = QString::fromUtf8(storewriter::MsgPartFilePrefix(target, title + QLatin1Char('x')));
            const QStringList names{info.fileName() + QStringLiteral(".bak"), info.fileName() + QStringLiteral(".1"),
                                    info.fileName() + QStringLiteral(".old"), info.fileName() + QStringLiteral(".orig"),
                                    other + QStringLiteral("k3x9q1"), prefix + QStringLiteral("K3X9Q1"),
                                    prefix + QStringLiteral("0123456789abcd"), prefix + QStringLiteral("k3x9q1.bak"),
                                    prefix, prefix.mid(1) + QStringLiteral("k3x9q1")};
            for (const QString& name : names)
                Write(folder.filePath(name));
            const QString kept = folder.filePath(QStringLiteral("kept-") + info.fileName());
            Write(kept);
            const QString link = folder.filePath(prefix + QStringLiteral("k3x9q1"));
            if (QFile::link(kept, link))
                m_links.insert(link, kept);
            else
                m_problems << QStringLiteral("cannot plant ") + link;
        }
    }

    /// Plants in `folder` names near those of the part-files a copy is written under beside its
    /// target (kPartFileMark): the mark alone, tails out of form, the mark without its dot, and, named
    /// exactly as a part-file is, a link to a file of the user's, a folder and, when this user may
    /// give one away, a file of another user.
    void PlantNearPartFiles(const QString& folder)
    {
        const QDir dir(folder);
        const QString mark = QString::fromLatin1(kPartFileMark);
        for (const QString& tail : {QString(), QStringLiteral("K3X9Q1"), QStringLiteral("0123456789abcd"),
                                    QStringLiteral("k3x9q1.bak"), QStringLiteral("k3x9-q1")})
            Write(dir.filePath(mark + tail));
        Write(dir.filePath(mark.mid(1) + QStringLiteral("k3x9q1")));
        const QString kept = dir.filePath(QStringLiteral("kept-beside-parts"));
        Write(kept);
        const QString link = dir.filePath(mark + QStringLiteral("k3x9q1"));
        if (QFile::link(kept, link))
            m_links.insert(link, kept);
        else
            m_problems << QStringLiteral("cannot plant ") + link;
        if (dir.mkdir(mark + QStringLiteral("k3x9q2")))
            Write(dir.filePath(mark + QStringLiteral("k3x9q2/inside")));
        else
            m_problems << QStringLiteral("cannot plant a folder in ") + folder;
        if (::geteuid() == 0) {
            const QString others = dir.filePath(mark + QStringLiteral("k3x9q3"));
            Write(others);
            if (::chown(QFile::encodeName(others).constData(), 65534, 65534) != 0)
                m_problems << QStringLiteral("cannot give away ") + others;
        }
    }

    /// Every planted file or link that is gone or changed; empty when all are as planted.
    QStringList Changed() const
    {
        QStringList changed = m_problems;
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            QFile file(it.key());
            if (QFileInfo(it.key()).isSymLink() || !file.open(QIODevice::ReadOnly) || file.readAll() != it.value())
                changed << it.key();
        }
        for (auto it = m_links.cbegin(); it != m_links.cend(); ++it)
            if (!QFileInfo(it.key()).isSymLink() || QFileInfo(it.key()).symLinkTarget() != it.value())
                changed << it.key();
        return changed;
    }

    /// The names planted in `folder`.
    QStringList NamesIn(const QString& folder) const
    {
        QStringList names;
        for (const QString& path : m_files.keys() + m_links.keys())
            if (QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath())
                names << QFileInfo(path).fileName();
        return names;
    }

private:
    void Write(const QString& path)
    {
        const QByteArray bytes = "the user's own " + QFile::encodeName(path);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            m_files.insert(path, bytes);
        else
            m_problems << QStringLiteral("cannot plant ") + path;
    }

    QMap<QString, QByteArray> m_files;
    QMap<QString, QString> m_links;
    QStringList m_problems;
};

} // namespace testsupport
