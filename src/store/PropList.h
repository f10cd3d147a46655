#pragma once
// @short The properties of one message or attachment (PropEntry list) with typed accessors, and the
// named-property map.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Property types.
constexpr quint16 PT_SHORT = 0x0002;
constexpr quint16 PT_LONG = 0x0003;
constexpr quint16 PT_BOOLEAN = 0x000B;
constexpr quint16 PT_I8 = 0x0014;
constexpr quint16 PT_STRING8 = 0x001E;
constexpr quint16 PT_UNICODE = 0x001F;
constexpr quint16 PT_SYSTIME = 0x0040;
constexpr quint16 PT_CLSID = 0x0048;
constexpr quint16 PT_BINARY = 0x0102;

/// One property: its value in memory (followed by two zero bytes) or in a spill file.
/// 8-bit text of a store, as the reader decodes it.
QString FromStoreAnsi(const QByteArray& bytes);

struct PropEntry {
    quint16 id = 0;
    quint16 type = 0;
    quint32 size = 0;     // value bytes held in memory; 0 when the value lives in a spill file
    QByteArray data;      // size + 2 bytes, the last two zero; empty when size is 0
    PropEntry* next = nullptr;
    QString spillPath;
    qint64 spillSize = 0; // the bytes written to the spill file
    bool subnodeUnread = false; // the value's subnode could not be read: the 4 bytes name it

    /// The value bytes held in memory.
    QByteArray Value() const { return data.left(qsizetype(size)); }
    ~PropEntry();
};

/// The properties of one node in record order; an id may occur more than once and every accessor
/// uses the first. The list owns its entries and their spill files.
class CPropList
{
public:
    CPropList() = default;
    ~CPropList();
    CPropList(const CPropList&) = delete;
    CPropList& operator=(const CPropList&) = delete;

    /// Appends a value held in memory (empty values are not stored).
    PropEntry* AddEntry(quint16 id, quint16 type, const QByteArray& value);
    /// Appends a value that lives in a spill file of `size` bytes (negative: as long as the file is
    /// now); the list deletes the file when cleared.
    PropEntry* AddSpillEntry(quint16 id, quint16 type, const QString& spillPath, qint64 size = -1);

    const PropEntry* Find(quint16 id) const;
    const PropEntry* Head() const { return m_head; }
    int Count() const;
    bool IsEmpty() const { return m_head == nullptr; }

    /// Text of a PT_UNICODE or PT_STRING8 property; with `stripSubjectMarker` the subject's
    /// prefix marker (U+0001 and the prefix-length character) is dropped.
    QString GetString(quint16 id, bool stripSubjectMarker = false) const;
    /// 8 bytes of an 8-byte value, the 4 bytes of a 4-byte one (zero-extended), else 0.
    qint64 GetInteger(quint16 id) const;
    /// 4 bytes of a 4-byte value, else 0.
    qint32 GetLong(quint16 id) const;
    /// A FILETIME as text: `raw` gives its decimal value, otherwise local time "%a %m/%d/%Y %H:%M %p";
    /// empty when absent, not 8 bytes, or in 1900 or earlier.
    QString GetTimeText(quint16 id, bool raw) const;
    /// The value bytes, read from the spill file when there is one; nullopt when absent or unreadable.
    std::optional<QByteArray> GetBytes(quint16 id) const;
    /// A file holding the value: the spill file, or `proposedPath` written with the bytes in memory.
    /// Empty when there is no value or the file cannot be written whole; `failure`, when given, then
    /// says why it could not be written (and stays untouched for a value that is absent).
    QString SaveToFile(quint16 id, const QString& proposedPath, quint64& size, bool& utf16,
                       QString* failure = nullptr) const;
    /// Writes the RTF held compressed in the first entry with `id` (binary) to `path`; false when
    /// there is no such value or it cannot be decompressed or written whole (`failure` says why
    /// when the file, or the value's spill file, was the cause).
    bool SaveRtfBody(quint16 id, const QString& path, QString* failure = nullptr) const;
    /// Why the first value whose spill file could not be read back whole was lost to the readings
    /// above (they then gave nothing for it); empty while every one read whole.
    QString ReadFailure() const { return m_readFailure; }

    /// Typed read in one call: quint8/bool, qint16, qint32, quint32, qint64, quint64, QString, QByteArray.
    template<typename T> std::optional<T> ReadProp(quint16 id) const;

    /// The 8-bit subject's prefix marker: byte 0 is 0x01, byte 1 the prefix length.
    static bool HasSubjectMarker(const char* text, qsizetype length);

    /// Deletes every entry and every spill file.
    void Clear();

private:
    PropEntry* Append(PropEntry* entry);
    /// The bytes of an entry, from its spill file when it has one; a spill file that cannot be read
    /// whole gives nullopt, and its reason is kept.
    std::optional<QByteArray> EntryBytes(const PropEntry* e) const;
    PropEntry* m_head = nullptr;
    PropEntry* m_tail = nullptr;
    mutable QString m_readFailure;
};

/// Fixed ids of named properties (as the item records use them) mapped to one store's ids.
class CNamedPropMap
{
public:
    void Add(quint16 fixedId, quint16 storeId)
    {
        m_fixed.append(fixedId);
        m_store.append(storeId);
    }
    /// The store's id for `fixedId`; the id itself when the map does not know it.
    quint16 Map(quint16 fixedId) const
    {
        for (qsizetype i = 0; i < m_fixed.size(); ++i)
            if (m_fixed.at(i) == fixedId)
                return m_store.at(i);
        return fixedId;
    }
    int Count() const { return int(m_fixed.size()); }
    bool Holds(quint16 fixedId) const { return m_fixed.contains(fixedId); }
    void Clear()
    {
        m_fixed.clear();
        m_store.clear();
    }

private:
    QList<quint16> m_fixed;
    QList<quint16> m_store;
};

template<> std::optional<QString> CPropList::ReadProp<QString>(quint16 id) const;
template<> std::optional<QByteArray> CPropList::ReadProp<QByteArray>(quint16 id) const;
template<> std::optional<qint64> CPropList::ReadProp<qint64>(quint16 id) const;
template<> std::optional<quint64> CPropList::ReadProp<quint64>(quint16 id) const;
template<> std::optional<qint32> CPropList::ReadProp<qint32>(quint16 id) const;
template<> std::optional<quint32> CPropList::ReadProp<quint32>(quint16 id) const;
template<> std::optional<qint16> CPropList::ReadProp<qint16>(quint16 id) const;
template<> std::optional<bool> CPropList::ReadProp<bool>(quint16 id) const;
