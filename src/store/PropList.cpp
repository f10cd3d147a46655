/*
 * Keeps one node's properties as a singly linked list of PropEntry, appended at the tail and
 * searched from the head, so the first entry with an id is the one every accessor reads. A value
 * lives either in memory, padded with two zero bytes, or in a spill file whose recorded size must
 * still match when it is read back. EntryBytes is the path by which the text and byte readers
 * reach spill files, and it keeps the first read failure. The integer, long and time readers
 * decode little-endian bytes held in memory only. Clear, also run by the destructor, deletes the
 * entries and their spill files.
 */
#include "store/PropList.h"

#include "platform/WholeFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimeZone>

#include <cstring>
#include <ctime>

PropEntry::~PropEntry() = default;

CPropList::~CPropList()
{
    Clear();
}

// The tail pointer makes appending constant time; the first entry sets both head and tail.
PropEntry* CPropList::Append(PropEntry* entry)
{
    if (m_tail)
        m_tail->next = entry;
    else
        m_head = entry;
    m_tail = entry;
    return entry;
}

PropEntry* CPropList::AddEntry(quint16 id, quint16 type, const QByteArray& value)
{
    // Returns nullptr for an empty value, so callers must allow for nothing being appended.
    if (value.isEmpty())
        return nullptr;
    auto* e = new PropEntry;
    e->id = id;
    e->type = type;
    e->size = quint32(value.size());
    e->data = value;
    // The two trailing zeros end the bytes as text in either width; size keeps the true length, so
    // Value() and SaveToFile leave them out.
    e->data.append(2, '\0');
    return Append(e);
}

PropEntry* CPropList::AddSpillEntry(quint16 id, quint16 type, const QString& spillPath, qint64 size)
{
    auto* e = new PropEntry;
    e->id = id;
    e->type = type;
    e->spillPath = spillPath;
    // A negative size takes the file's length at this moment, which EntryBytes later demands the
    // file still has.
    e->spillSize = size >= 0 ? size : QFileInfo(spillPath).size();
    return Append(e);
}

// A linear walk from the head; later entries with the same id are never returned.
const PropEntry* CPropList::Find(quint16 id) const
{
    for (const PropEntry* e = m_head; e; e = e->next)
        if (e->id == id)
            return e;
    return nullptr;
}

int CPropList::Count() const
{
    int n = 0;
    for (const PropEntry* e = m_head; e; e = e->next)
        ++n;
    return n;
}

void CPropList::Clear()
{
    PropEntry* e = m_head;
    while (e) {
        PropEntry* next = e->next;
        // Spill files are removed with their entries because the list owns them.
        if (!e->spillPath.isEmpty())
            QFile::remove(e->spillPath);
        delete e;
        e = next;
    }
    m_head = m_tail = nullptr;
    // Cleared with the entries so a reused list does not report an old failure.
    m_readFailure.clear();
}

std::optional<QByteArray> CPropList::EntryBytes(const PropEntry* e) const
{
    if (!e)
        return std::nullopt;
    if (e->spillPath.isEmpty())
        return e->Value();
    QString failure;
    const std::optional<QByteArray> bytes = ReadWholeFile(e->spillPath, &failure);
    // Only what was spilled counts: a file cut, or grown, since is no longer the value.
    if (bytes && bytes->size() == e->spillSize)
        return bytes;
    if (bytes)
        failure = QStringLiteral("reading %1 failed: it no longer holds the value written to it").arg(e->spillPath);
    // Only the first failure is kept; the member is mutable because this is called from const
    // readers.
    if (m_readFailure.isEmpty())
        m_readFailure = failure;
    return std::nullopt;
}

QString FromStoreAnsi(const QByteArray& bytes)
{
    // Stores written on Western systems use code page 1252; without that codec, Latin-1 is nearest.
    QStringDecoder decoder("windows-1252");
    if (decoder.isValid())
        return decoder.decode(bytes);
    return QString::fromLatin1(bytes);
}

bool CPropList::HasSubjectMarker(const char* text, qsizetype length)
{
    // The marker is 0x01 followed by the prefix-length character, whatever that length is.
    return text && length >= 2 && quint8(text[0]) == 0x01;
}

QString CPropList::GetString(quint16 id, bool stripSubjectMarker) const
{
    const PropEntry* e = Find(id);
    // Spill entries have size 0, so a zero size means no value only when there is no spill path.
    if (!e || (e->size == 0 && e->spillPath.isEmpty()))
        return QString();
    if (e->type == PT_UNICODE) {
        const std::optional<QByteArray> bytes = EntryBytes(e);
        if (!bytes)
            return QString();
        // An odd trailing byte is dropped by the integer division: 7 bytes give 3 units.
        qsizetype units = bytes->size() / 2;
        const auto* p = reinterpret_cast<const uchar*>(bytes->constData());
        qsizetype start = 0;
        // The marker is one UTF-16 unit U+0001 followed by the prefix-length character.
        if (stripSubjectMarker && units >= 1 && p[0] == 0x01 && p[1] == 0x00)
            start = units >= 2 ? 2 : units;
        QString text;
        text.reserve(units - start);
        for (qsizetype i = start; i < units; ++i) {
            // Units are assembled little-endian, and the first zero unit ends the text.
            const char16_t c = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
            if (c == 0)
                break;
            text.append(QChar(c));
        }
        return text;
    }
    if (e->type == PT_STRING8) {
        const std::optional<QByteArray> bytes = EntryBytes(e);
        if (!bytes)
            return QString();
        QByteArray b = *bytes;
        // The marker is removed before truncating at the first NUL: bytes 01 04 'R' 'E' ':' start
        // the text at 'R'.
        if (stripSubjectMarker && HasSubjectMarker(b.constData(), b.size()))
            b.remove(0, 2);
        const qsizetype zero = b.indexOf('\0');
        if (zero >= 0)
            b.truncate(zero);
        return FromStoreAnsi(b);
    }
    return QString();
}

qint64 CPropList::GetInteger(quint16 id) const
{
    const PropEntry* e = Find(id);
    if (!e)
        return 0;
    // Reads memory only, so a spilled value (size 0) gives 0.
    const auto* p = reinterpret_cast<const uchar*>(e->data.constData());
    if (e->size == 8) {
        quint64 v = 0;
        // Walking from byte 7 down builds a little-endian value: 01 00 00 00 00 00 00 00 gives 1.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return qint64(v);
    }
    if (e->size == 4)
        return qint64(quint32(p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24)));
    return 0;
}

qint32 CPropList::GetLong(quint16 id) const
{
    const PropEntry* e = Find(id);
    if (!e || e->size != 4)
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(e->data.constData());
    return qint32(quint32(p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24)));
}

QString CPropList::GetTimeText(quint16 id, bool raw) const
{
    const PropEntry* e = Find(id);
    if (!e || e->size != 8)
        return QString();
    const qint64 filetime = GetInteger(id);
    // FILETIME counts 100 ns units from 1601-01-01 UTC; 11644473600 s lie between it and 1970.
    const qint64 unixSeconds = filetime / 10000000 - 11644473600LL;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
    if (filetime < 0 || !utc.isValid())
        return QString();
    const QDateTime local = utc.toLocalTime();
    if (!local.isValid() || local.date().year() <= 1900)
        return QString();
    if (raw)
        return QString::number(filetime);
    const time_t t = time_t(unixSeconds);
    struct tm tmLocal;
    // localtime_r fills the caller's struct rather than shared storage; if strftime does not fit
    // the buffer it returns 0 and the text is empty.
    if (!localtime_r(&t, &tmLocal))
        return QString();
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%a %m/%d/%Y %H:%M %p", &tmLocal);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

std::optional<QByteArray> CPropList::GetBytes(quint16 id) const
{
    return EntryBytes(Find(id));
}

QString CPropList::SaveToFile(quint16 id, const QString& proposedPath, quint64& size, bool& utf16,
                              QString* failure) const
{
    size = 0;
    utf16 = false;
    const PropEntry* e = Find(id);
    if (!e)
        return QString();
    utf16 = e->type == PT_UNICODE;
    // For a spilled value the spill file itself is returned and proposedPath is neither written
    // nor used.
    if (!e->spillPath.isEmpty()) {
        size = quint64(e->spillSize);
        return e->spillPath;
    }
    if (e->size == 0)
        return QString();
    if (!WriteWholeFile(proposedPath, QByteArrayView(e->data.constData(), qsizetype(e->size)), failure))
        return QString();
    size = e->size;
    return proposedPath;
}

template<> std::optional<QString> CPropList::ReadProp<QString>(quint16 id) const
{
    const PropEntry* e = Find(id);
    // Unlike GetString, this tells an absent or non-text property (nullopt) apart from empty text.
    if (!e || (e->type != PT_UNICODE && e->type != PT_STRING8))
        return std::nullopt;
    return GetString(id);
}

template<> std::optional<QByteArray> CPropList::ReadProp<QByteArray>(quint16 id) const
{
    return GetBytes(id);
}

template<> std::optional<qint64> CPropList::ReadProp<qint64>(quint16 id) const
{
    const PropEntry* e = Find(id);
    if (!e || (e->size != 8 && e->size != 4))
        return std::nullopt;
    return GetInteger(id);
}

template<> std::optional<quint64> CPropList::ReadProp<quint64>(quint16 id) const
{
    const std::optional<qint64> v = ReadProp<qint64>(id);
    // The bits are reinterpreted, so -1 becomes 18446744073709551615.
    return v ? std::optional<quint64>(quint64(*v)) : std::nullopt;
}

template<> std::optional<qint32> CPropList::ReadProp<qint32>(quint16 id) const
{
    const PropEntry* e = Find(id);
    if (!e || e->size != 4)
        return std::nullopt;
    return GetLong(id);
}

template<> std::optional<quint32> CPropList::ReadProp<quint32>(quint16 id) const
{
    const std::optional<qint32> v = ReadProp<qint32>(id);
    return v ? std::optional<quint32>(quint32(*v)) : std::nullopt;
}

template<> std::optional<qint16> CPropList::ReadProp<qint16>(quint16 id) const
{
    const std::optional<qint32> v = ReadProp<qint32>(id);
    // Keeps only the low 16 bits of the 4-byte value.
    return v ? std::optional<qint16>(qint16(*v)) : std::nullopt;
}

template<> std::optional<bool> CPropList::ReadProp<bool>(quint16 id) const
{
    const std::optional<qint32> v = ReadProp<qint32>(id);
    // Only the low byte is tested: a stored 0x100 reads as false.
    return v ? std::optional<bool>((*v & 0xFF) != 0) : std::nullopt;
}
