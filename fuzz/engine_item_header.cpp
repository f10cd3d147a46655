// The engine's reading of an item header file and of the "<ITEM>" records it carries, over
// arbitrary bytes, with the properties each kind of item takes from them.
#include "ItemHeaderFile.h"
#include "ItemProperties.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<engine::ItemHeader> header = engine::ReadItemHeader(bytes);
    // The records are also read from the bytes taken as text, header or not.
    const QString text = header ? header->itemText : QString::fromUtf8(bytes);
    const QList<engine::ItemField> fields = engine::ReadItemFields(text);
    for (const char* kind : {"CONTACT", "TASK", "CALENDER", "JOURNAL", "EMAIL"}) {
        storewriter::SMessage message;
        message.subject = text.left(20);
        engine::AddItemProperties(QString::fromLatin1(kind), fields, message);
    }
    return 0;
}
