/*
 * Writes numbers little-endian and texts in the archive's own tagged form over a QIODevice. Write
 * and Read throw CArchiveException on any short transfer or missing device, so each operator
 * either completes or throws. Texts are always written with the 0xFF/0xFFFE prefix and UTF-16
 * characters. Reading also takes texts of one byte per character, which ReadStringLength tells
 * apart by whether the mark follows.
 */
#include "platform/Archive.h"

#include <QIODevice>
#include <QtEndian>

namespace {
constexpr quint8 kLongLength = 0xFF;
constexpr quint16 kUnicodeMark = 0xFFFE;
constexpr quint16 kLongerLength = 0xFFFF;
}

void CArchive::Write(const void* data, qint64 size)
{
    if (!m_device || m_device->write(static_cast<const char*>(data), size) != size)
        throw CArchiveException("archive write failed");
}

void CArchive::Read(void* data, qint64 size)
{
    if (!m_device || m_device->read(static_cast<char*>(data), size) != size)
        throw CArchiveException("archive ends early");
}

CArchive& CArchive::operator<<(quint8 value)
{
    Write(&value, 1);
    return *this;
}

CArchive& CArchive::operator<<(quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    Write(&le, 2);
    return *this;
}

CArchive& CArchive::operator<<(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    Write(&le, 4);
    return *this;
}

CArchive& CArchive::operator<<(const QString& text)
{
    *this << kLongLength << kUnicodeMark;
    // The length is chosen by tier. For example, a 300-character text is at least 255 and below
    // 0xFFFE, so it writes FF FE FF, then FF 2C 01, then 600 bytes.
    const auto length = quint32(text.size());
    if (length < kLongLength) {
        *this << quint8(length);
    } else if (length < kUnicodeMark) {
        *this << kLongLength << quint16(length);
    } else {
        *this << kLongLength << kLongerLength << length;
    }
    QByteArray bytes(qsizetype(length) * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), length, bytes.data());
    Write(bytes.constData(), bytes.size());
    return *this;
}

CArchive& CArchive::operator>>(quint8& value)
{
    Read(&value, 1);
    return *this;
}

CArchive& CArchive::operator>>(quint16& value)
{
    quint16 le = 0;
    Read(&le, 2);
    value = qFromLittleEndian(le);
    return *this;
}

CArchive& CArchive::operator>>(quint32& value)
{
    quint32 le = 0;
    Read(&le, 4);
    value = qFromLittleEndian(le);
    return *this;
}

quint32 CArchive::ReadStringLength(bool& wide)
{
    wide = false;
    quint8 shortLength = 0;
    *this >> shortLength;
    if (shortLength < kLongLength)
        return shortLength;
    quint16 length = 0;
    *this >> length;
    // A 16-bit value equal to the mark means a wide text whose real length follows in the same
    // tiers. Any other value is the length of a one-byte text.
    if (length == kUnicodeMark) {
        wide = true;
        *this >> shortLength;
        if (shortLength < kLongLength)
            return shortLength;
        *this >> length;
    }
    // 0xFFFF announces a 32-bit length.
    if (length < kLongerLength)
        return length;
    quint32 longLength = 0;
    *this >> longLength;
    return longLength;
}

CArchive& CArchive::operator>>(QString& text)
{
    bool wide = false;
    const quint32 length = ReadStringLength(wide);
    // Wide texts take two bytes per character.
    const qint64 byteCount = qint64(length) * (wide ? 2 : 1);
    // A length beyond what the device still holds is a damaged archive, not a reason to allocate.
    if (!m_device || (!m_device->isSequential() && byteCount > m_device->bytesAvailable()))
        throw CArchiveException("archive ends early");
    QByteArray bytes(byteCount, Qt::Uninitialized);
    Read(bytes.data(), byteCount);
    if (wide) {
        text.resize(length);
        qFromLittleEndian<quint16>(bytes.constData(), length, text.data());
    } else {
        // One-byte texts are read as Latin-1.
        text = QString::fromLatin1(bytes);
    }
    return *this;
}
