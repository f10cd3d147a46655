#include "export/FolderDestinations.h"

#include "platform/FileNames.h"

namespace {

constexpr qsizetype kMaxNameBytes = 255;      // what one name may take in the file system
constexpr qsizetype kLongNameBytes = 230;     // kept of a longer name, leaving room for marks

// The longest start of `name` that takes at most `bytes` in UTF-8, never splitting a character.
QString CutToBytes(const QString& name, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const qsizetype step = name[end].isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
        const qsizetype size = name.mid(end, step).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += step;
    }
    return name.left(end);
}

} // namespace

QString SafeFolderName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || QStringView(u"/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.replace(QLatin1Char('.'), QLatin1Char('_')).append(safe.isEmpty() ? QStringLiteral("_") : QString());
    if (safe.toUtf8().size() > kMaxNameBytes) {
        safe = CutToBytes(safe, kLongNameBytes) + QLatin1Char('~') + NameMark(name);
    }
    return safe;
}

void CFolderDestinations::Clear()
{
    m_paths.clear();
    m_used.clear();
}

QString CFolderDestinations::Assign(quint32 folder, quint32 parent, const QString& name)
{
    if (const auto known = m_paths.constFind(folder); known != m_paths.constEnd())
        return *known;
    const QString below = parent == kNone ? QString() : m_paths.value(parent);
    const QString safe = SafeFolderName(name);
    QString path = below + safe + QLatin1Char('/');
    for (int n = 2; m_used.contains(path); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        path = below + CutToBytes(safe, kMaxNameBytes - suffix.toUtf8().size()) + suffix + QLatin1Char('/');
    }
    m_used.insert(path);
    m_paths.insert(folder, path);
    return path;
}
