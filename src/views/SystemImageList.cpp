/*
 * Maps a file name's extension to a MIME type, and that type to an index in one process-wide icon
 * list that grows on demand. Each type gets its index once and keeps it, and the small flag plays
 * no part.
 */
#include "views/SystemImageList.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {
SystemImageList& Store()
{
    static SystemImageList store;
    return store;
}

QIcon IconForType(const QMimeType& type)
{
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    return icon;
}
}

SystemImageList* CSystemImageList::GetImageList(bool /*small*/) const
{
    // One list serves both sizes: each icon carries every size the theme offers.
    return &Store();
}

int CSystemImageList::GetIconIndex(const QString& fileName, bool /*small*/) const
{
    static const QMimeDatabase db;
    // Only the extension counts: "readme.msg" is a message, not a read-me text.
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    QMimeType type = db.mimeTypeForFile(QLatin1String("file.") + suffix, QMimeDatabase::MatchExtension);
    // Unless the database knows them, the "msg" and "eml" extensions would land on the default
    // type, so they are mapped to message/rfc822 instead.
    if (type.isDefault() && (suffix == QLatin1String("msg") || suffix == QLatin1String("eml")))
        type = db.mimeTypeForName(QStringLiteral("message/rfc822"));
    SystemImageList& store = Store();
    const auto it = store.m_byType.constFind(type.name());
    if (it != store.m_byType.constEnd())
        return it.value();
    // The new index is the count before appending, so the first type seen gets 0.
    const int index = store.m_icons.size();
    store.m_icons.append(IconForType(type));
    store.m_byType.insert(type.name(), index);
    return index;
}
