/*
 * Turns table rows into a fixed-width text of seven cells per line, and writes it into a folder by
 * creating a fresh temporary file and renaming it over the target name.
 */
#include "recovery/ListDump.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray ListDumpText(const QList<QStringList>& rows)
{
    QByteArray text;
    for (const QStringList& row : rows) {
        for (int column = 0; column < kListDumpColumns; ++column) {
            if (column < row.size())
                text += row[column].toUtf8();
            // Every column gets its four blanks even when empty or missing, so the row {"a", "b"}
            // gives "a", four blanks, "b", then 24 more blanks before CR LF; cells past the
            // seventh are dropped.
            text += "    ";
        }
        text += "\r\n";
    }
    return text;
}

bool WriteListDump(const QString& folder, const QByteArray& text, QString* error)
{
    const auto fail = [&](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    if (folder.isEmpty())
        return fail(ENOENT);
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QByteArray target = QFile::encodeName(base + QLatin1String(kListDumpFileName));
    QByteArray pattern = target + ".XXXXXX";
    // mkostemp replaces the six X's and creates the file exclusively, so an existing name is never
    // opened.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // new, 0600
    if (fd < 0)
        return fail(errno);
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        // An interrupted write is retried; a write of 0 bytes ends the loop as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(pattern.constData(), target.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(pattern.constData());
        return fail(code ? code : EIO);
    }
    return true;
}
