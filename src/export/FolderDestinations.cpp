#include "export/FolderDestinations.h"

#include "export/EngineRecords.h"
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
    m_folders.clear();
    m_usedPaths.clear();
    m_usedNames.clear();
    m_usedPstNames.clear();
    m_storeTop = kNone;
}

QString CFolderDestinations::Assign(quint32 folder, quint32 parent, const QString& name)
{
    if (const auto known = m_folders.constFind(folder); known != m_folders.constEnd())
        return known->path;
    const QString below = parent == kNone ? QString() : m_folders.value(parent).path;
    const QString safe = SafeFolderName(name);
    QString path = below + safe + QLatin1Char('/');
    int number = 1;
    for (int n = 2; m_usedPaths.contains(path); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        path = below + CutToBytes(safe, kMaxNameBytes - suffix.toUtf8().size()) + suffix + QLatin1Char('/');
        number = n;
    }
    m_usedPaths.insert(path);
    // The number the folder on disk took may make a sibling's own name: the next free one is kept.
    const QString own = name.isEmpty() ? safe : name;
    QString kept = number > 1 ? own + QStringLiteral(" (%1)").arg(number) : own;
    for (int n = number + 1; m_usedNames.contains({parent, kept}); ++n)
        kept = own + QStringLiteral(" (%1)").arg(n);
    m_usedNames.insert({parent, kept});
    // A PST's path is split at its separators, and its first level may be taken for the store's top:
    // the name keeps to one level of its own, its separators as "_" as a file name's are.
    QString pstOwn = own;
    pstOwn.replace(QLatin1Char('\\'), QLatin1Char('_'));
    const auto pstTaken = [&](const QString& candidate) {
        return m_usedPstNames.contains({parent, candidate})
               || (parent == kNone && folder != m_storeTop && IsEngineTopFolderName(candidate));
    };
    QString pstName = number > 1 ? pstOwn + QStringLiteral(" (%1)").arg(number) : pstOwn;
    for (int n = number + 1; pstTaken(pstName); ++n)
        pstName = pstOwn + QStringLiteral(" (%1)").arg(n);
    m_usedPstNames.insert({parent, pstName});
    m_folders.insert(folder, {path, kept, pstName, parent});
    return path;
}
