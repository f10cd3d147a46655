/*
 * Turns an attachment's stored name into a file created new in the work folder.
 * SafeAttachmentBaseName keeps the last path component, drops controls and blanks, and trims the
 * name to a byte limit. CreateAttachmentFile tries that name, then numbered variants, through
 * CFileWriter's New mode. When neither works, it falls back to a GUID name.
 */
#include "store/AttachmentFiles.h"

#include "platform/Guid.h"

#include <cerrno>

namespace {

constexpr int kMaxNameBytes = 240; // leaves room for a " (n)" suffix within the 255-byte limit
constexpr int kMaxExtensionChars = 16;
constexpr int kMaxSuffix = 999;

int Utf8Size(const QString& text)
{
    return int(text.toUtf8().size());
}

} // namespace

QString SafeAttachmentBaseName(const QString& name)
{
    // Whichever separator comes last wins. lastIndexOf gives -1 for none, so +1 keeps the whole
    // name; "a\\b/c.txt" gives "c.txt".
    QString base = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.isNull(); });
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    if (Utf8Size(base) <= kMaxNameBytes)
        return base;

    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString extension;
    // An extension is kept only when its dot is past the first character and it is at most 16
    // characters, dot included. A leading dot belongs to the stem.
    if (dot > 0 && base.size() - dot <= kMaxExtensionChars)
        extension = base.mid(dot);
    QString stem = base.left(base.size() - extension.size());
    while (!stem.isEmpty() && Utf8Size(stem + extension) > kMaxNameBytes) {
        stem.chop(1);
        // Chopping may leave a lone high surrogate whose low half was just removed, so it goes too
        // and no character is split.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

QString CreateAttachmentFile(const QString& folder, const QString& name, CFileWriter& file)
{
    // A new file: anything (a file, a link) that already has the name is refused.
    const auto openNew = [&file](const QString& path) { return file.Open(path, CFileWriter::Mode::New); };
    const QString base = SafeAttachmentBaseName(name);
    if (!base.isEmpty()) {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? base.left(dot) : base;
        const QString extension = dot > 0 ? base.mid(dot) : QString();
        // n = 1 is the plain name, so the first numbered try is "name (2).ext". Any error other
        // than EEXIST stops the numbering and goes to the fallback.
        for (int n = 1; n <= kMaxSuffix; ++n) {
            const QString candidate =
                n == 1 ? base : stem + QStringLiteral(" (%1)").arg(n) + extension;
            const QString path = folder + candidate;
            if (openNew(path))
                return path;
            if (file.Error() != EEXIST)
                break;
        }
    }
    const QString fallback = folder + NewGuidString() + QLatin1String(".Bin");
    return openNew(fallback) ? fallback : QString();
}
