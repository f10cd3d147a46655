#include "store/AttachmentFiles.h"

#include "platform/Guid.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr int kMaxNameBytes = 240; // leaves room for a " (n)" suffix within the 255-byte limit
constexpr int kMaxExtensionChars = 16;
constexpr int kMaxSuffix = 999;

int Utf8Size(const QString& text)
{
    return int(text.toUtf8().size());
}

// Opens `path` as a new file; fails when anything (a file, a link) already has the name.
bool OpenNewFile(const QString& path, QFile& file)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

QString SafeAttachmentBaseName(const QString& name)
{
    QString base = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.isNull(); });
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    if (Utf8Size(base) <= kMaxNameBytes)
        return base;

    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString extension;
    if (dot > 0 && base.size() - dot <= kMaxExtensionChars)
        extension = base.mid(dot);
    QString stem = base.left(base.size() - extension.size());
    while (!stem.isEmpty() && Utf8Size(stem + extension) > kMaxNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

QString CreateAttachmentFile(const QString& folder, const QString& name, QFile& file)
{
    if (file.isOpen())
        file.close();
    const QString base = SafeAttachmentBaseName(name);
    if (!base.isEmpty()) {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? base.left(dot) : base;
        const QString extension = dot > 0 ? base.mid(dot) : QString();
        for (int n = 1; n <= kMaxSuffix; ++n) {
            const QString candidate =
                n == 1 ? base : stem + QStringLiteral(" (%1)").arg(n) + extension;
            const QString path = folder + candidate;
            if (OpenNewFile(path, file))
                return path;
            if (errno != EEXIST)
                break;
        }
    }
    const QString fallback = folder + NewGuidString() + QLatin1String(".Bin");
    return OpenNewFile(fallback, file) ? fallback : QString();
}
