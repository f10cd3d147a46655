/*
 * Gives the named properties of a message and its embedded messages property ids, and lays out the
 * mapping storage. Collect must run on the whole message tree before IdOf or Streams, since both
 * read the list it builds. Streams then derives the GUID, entry, string and hash bucket streams
 * from that list, in id order.
 */
#include "store/writer/MsgNameMap.h"

#include "store/writer/MsgFormat.h"
#include "store/writer/WriterCodec.h"

namespace storewriter {

using namespace msgformat;

namespace {

const QUuid kPsMapi {"{00020328-0000-0000-C000-000000000046}"};
constexpr uint16_t kGuidIndexMapi = 1;
constexpr uint16_t kGuidIndexPublicStrings = 2;
constexpr uint16_t kFirstStreamGuidIndex = 3;

} // namespace

void CMsgNameMap::Collect(const SMessage& m)
{
    for (const SNamedProp& n : m.named) {
        const SKey key = KeyOf(n);
        if (!m_ids.contains(key)) {
            // Ids follow list position, so the key at index i gets 0x8000 + i. A key seen again,
            // even in another embedded message, keeps its first id.
            m_ids.insert(key, uint16_t(0x8000 + m_names.size()));
            m_names.append(key);
        }
    }
    for (const SAttachment& a : m.attachments)
        if (a.embedded)
            Collect(*a.embedded);
}

uint16_t CMsgNameMap::IdOf(const SNamedProp& n) const
{
    return m_ids.value(KeyOf(n), 0);
}

uint32_t CMsgNameMap::NameHash(const QString& name)
{
    return StoreCrc(Utf16Le(name));
}

QMap<QString, QByteArray> CMsgNameMap::Streams() const
{
    QByteArray guids;
    QList<QUuid> streamGuids;
    QByteArray entries;
    QByteArray strings;
    QMap<uint32_t, QByteArray> buckets;
    for (int i = 0; i < m_names.size(); ++i) {
        const SKey& k = m_names[i];
        uint16_t guidIndex = kGuidIndexMapi;
        if (k.set == kPsMapi) {
            guidIndex = kGuidIndexMapi;
        } else if (k.set == propset::kPublicStrings) {
            guidIndex = kGuidIndexPublicStrings;
        } else {
            if (!streamGuids.contains(k.set)) {
                streamGuids.append(k.set);
                guids.append(GuidLe(k.set));
            }
            guidIndex = uint16_t(kFirstStreamGuidIndex + streamGuids.indexOf(k.set));
        }
        const bool isString = !k.name.isEmpty();
        uint32_t id = k.lid;
        uint32_t hashId = k.lid;
        if (isString) {
            const QByteArray name = Utf16Le(k.name);
            // For a string name, the entry's id is the name's byte offset in the string stream.
            // For example, "abc" appends a 4-byte length, 6 bytes of UTF-16 and 2 pad bytes, so
            // the next name starts 12 bytes later.
            id = uint32_t(strings.size());
            hashId = NameHash(k.name);
            PutLe(strings, uint32_t(name.size()), 4);
            strings.append(name);
            while (strings.size() % 4)
                strings.append('\0');
        }
        const uint32_t guidAndKind = uint32_t(guidIndex << 1) | (isString ? 1u : 0u);
        const uint32_t indexAndKind = (uint32_t(i) << 16) | guidAndKind;
        PutLe(entries, id, 4);
        PutLe(entries, indexAndKind, 4);
        // Worked bucket for a numeric lid 0x20 in the index-1 set: guidAndKind is 2, 0x20 ^ 2 =
        // 34, and 34 % 31 = 3. The entry therefore goes to stream __substg1.0_10030102.
        QByteArray& bucket = buckets[0x1000 + (hashId ^ guidAndKind) % kHashStreams];
        PutLe(bucket, hashId, 4);
        PutLe(bucket, indexAndKind, 4);
    }
    QMap<QString, QByteArray> streams;
    streams.insert(SubstgName(0x00020102), guids);
    streams.insert(SubstgName(0x00030102), entries);
    streams.insert(SubstgName(0x00040102), strings);
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
        streams.insert(SubstgName((it.key() << 16) | 0x0102), it.value());
    return streams;
}

} // namespace storewriter
