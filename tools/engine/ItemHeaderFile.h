#pragma once
// @short The item header file the exporter writes beside each item: kind word, RTF body file, delivery
// time, message class, message flags and the item's "<ITEM>" field records, read as hostile input.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace engine {

/// Larger header files are refused unread; a contact's hundred and thirty fields take a few KiB.
constexpr qint64 kMaxItemHeaderBytes = qint64(4) * 1024 * 1024;

struct ItemHeader {
    QString kindWord;     // "EMAIL", "JOURNAL", "TASK", "CALENDER" or "CONTACT"
    QString rtfBodyPath;  // empty when the header says "NO"
    qint64 deliveryTime = 0; // FILETIME
    QString messageClass;
    qint32 messageFlags = 0;
    QString itemText;     // the "<ITEM>" records
};

/// One "<ITEM>label : value</ITEM>" record.
struct ItemField {
    QString label;
    QString value;
};

/// The header from the file's bytes (UTF-16LE, no byte-order mark); nothing when the bytes are
/// not such a header: an odd length, fewer than five lines before the item text, an unknown kind
/// word, a time or flags that are no number, an empty or over-long message class.
std::optional<ItemHeader> ReadItemHeader(const QByteArray& bytes);
/// The same from a regular file of at most kMaxItemHeaderBytes.
std::optional<ItemHeader> ReadItemHeaderFile(const QString& path);

/// The records of an item text, in order: each "<ITEM>" up to the next "</ITEM>", split at its
/// first " : " (records without one are left out). Text outside the records is ignored.
QList<ItemField> ReadItemFields(const QString& itemText);

} // namespace engine
