#pragma once
// @short The named-property mapping of an Outlook item file: property ids for named properties and
// the GUID, entry, string and hash streams of the mapping storage.

#include "store/writer/StoreBuilder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace storewriter {

/// Collects the named properties of a message and of every message attached to it (one mapping
/// serves the whole file), gives each its property id and lays out the mapping storage's streams.
class CMsgNameMap
{
public:
    /// Named properties take ids 0x8000 to 0xFFFE.
    static constexpr int kMaxNames = 0x7FFF;
    /// The mapping storage spreads its hash entries over this many streams.
    static constexpr uint32_t kHashStreams = 0x1F;

    /// Adds the names `m` and its attached messages use, in first-seen order.
    void Collect(const SMessage& m);

    int Count() const { return int(m_names.size()); }
    /// The property id of a collected name (0x8000 + its index), or 0 for one never collected.
    uint16_t IdOf(const SNamedProp& n) const;

    /// Stream name ("__substg1.0_XXXXXXXX") to contents, for every stream of the mapping storage:
    /// the GUID, entry and string streams always, and each hash stream that holds an entry.
    QMap<QString, QByteArray> Streams() const;

    /// The hash of a string name: the store's CRC-32 over its UTF-16 form.
    static uint32_t NameHash(const QString& name);

private:
    struct SKey {
        QUuid set;
        uint32_t lid = 0;
        QString name;
        bool operator==(const SKey& o) const { return set == o.set && lid == o.lid && name == o.name; }
    };
    friend size_t qHash(const SKey& k, size_t seed) { return qHashMulti(seed, k.set, k.lid, k.name); }
    static SKey KeyOf(const SNamedProp& n) { return {n.propertySet, n.name.isEmpty() ? n.lid : 0, n.name}; }

    QList<SKey> m_names;
    QHash<SKey, uint16_t> m_ids;
};

} // namespace storewriter
