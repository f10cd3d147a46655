#pragma once
// @short The properties an Outlook item file gives a message, its recipients and its attachments,
// each encoded as the file stores it: inline in the property stream, or in streams of its own.

#include "store/writer/MsgNameMap.h"
#include "store/writer/StoreBuilder.h"

#include <QByteArray>
#include <QList>

namespace storewriter {

/// One property as the item file holds it.
struct SMsgProp {
    enum EForm {
        Inline,     ///< a fixed-size value (at most 8 bytes) inside the property stream
        Stream,     ///< a value stream of its own
        MultiValue, ///< a length stream and one stream per value
        Object,     ///< an attached message: a storage, written from the attachment
    };
    uint32_t tag = 0;
    EForm form = Inline;
    QByteArray bytes;              ///< Inline: the value; Stream: the stream; MultiValue: the length stream
    QList<QByteArray> items;       ///< MultiValue: each value's stream
    const QByteArray* data = nullptr; ///< Stream: written from here (attachment bytes, not copied)

    const QByteArray& StreamBytes() const { return data ? *data : bytes; }
    /// The size the property stream records for this value.
    uint32_t RecordedSize() const;
};

/// The properties of a message, with its named properties given ids by `names`. Strings are
/// Unicode; further properties of the message replace defaults of the same id.
QList<SMsgProp> MsgMessageProps(const SMessage& m, const CMsgNameMap& names);
QList<SMsgProp> MsgRecipientProps(const SRecipient& r, int index);
QList<SMsgProp> MsgAttachmentProps(const SAttachment& a, int index);

/// A value encoded for the item file under property id `id`.
SMsgProp MsgProp(uint16_t id, const SValue& value);

} // namespace storewriter
