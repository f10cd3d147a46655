#pragma once
// @short Names, sizes and little-endian encodings of the Outlook item file's storages and streams.

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>

namespace storewriter::msgformat {

inline const QString kPropertiesStream = QStringLiteral("__properties_version1.0");
inline const QString kNameIdStorage = QStringLiteral("__nameid_version1.0");

/// Property stream headers: a top-level message, a message attached to another, a recipient or an
/// attachment.
constexpr int kTopHeaderSize = 32;
constexpr int kEmbeddedHeaderSize = 24;
constexpr int kSubobjectHeaderSize = 8;
constexpr int kEntrySize = 16;
/// Every property is readable and writable.
constexpr uint32_t kPropertyFlags = 0x6;
/// The size field of an entry whose value is a storage (an attached message).
constexpr uint32_t kObjectSize = 0xFFFFFFFF;
/// The class id every message storage carries.
inline const QUuid kMessageClassId {"{00020D0B-0000-0000-C000-000000000046}"};

inline QString SubstgName(uint32_t tag)
{
    return QStringLiteral("__substg1.0_") + QString::asprintf("%08X", tag);
}
/// The stream of one value of a multi-valued property.
inline QString SubstgItemName(uint32_t tag, int index)
{
    return SubstgName(tag) + QString::asprintf("-%08X", unsigned(index));
}
inline QString RecipientStorageName(int index)
{
    return QStringLiteral("__recip_version1.0_#") + QString::asprintf("%08X", unsigned(index));
}
inline QString AttachmentStorageName(int index)
{
    return QStringLiteral("__attach_version1.0_#") + QString::asprintf("%08X", unsigned(index));
}

inline void PutLe(QByteArray& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

inline QByteArray Utf16Le(const QString& s)
{
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s)
        PutLe(b, c.unicode(), 2);
    return b;
}

/// A GUID as it is stored: the first three fields little-endian, the last eight bytes as they stand.
inline QByteArray GuidLe(const QUuid& g)
{
    QByteArray b;
    PutLe(b, g.data1, 4);
    PutLe(b, g.data2, 2);
    PutLe(b, g.data3, 2);
    b.append(reinterpret_cast<const char*>(g.data4), 8);
    return b;
}

} // namespace storewriter::msgformat
