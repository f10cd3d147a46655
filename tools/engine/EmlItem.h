#pragma once
// @short Turns an item the exporter handed over (its message file, item header and RTF body) into a
// message for the store: the message read through GMime, the header's class, flags, time and fields.

#include "ItemHeaderFile.h"

#include "store/writer/StoreBuilder.h"

#include <QByteArray>
#include <QString>

namespace engine {

/// The message file the exporter leaves in the item folder.
inline const QString kEngineEmlFile = QStringLiteral("EmlFile.Eml");
/// The item header file, in the program's private temporary folder.
inline const QString kItemHeaderFile = QStringLiteral("11comtextjj.t");
/// RTF bodies larger than this are refused unread.
constexpr qint64 kMaxRtfBytes = qint64(64) * 1024 * 1024;

/// The message's subject, sender, To/Cc/Bcc recipients, date, message id, text and HTML bodies and
/// attachments (bytes, names, types, content ids); attached messages become embedded messages. False
/// when the bytes hold no message.
bool MessageFromEml(const QByteArray& eml, storewriter::SMessage& message);

/// What the item header adds: the message class, read or unread from the flags, the delivery time,
/// the RTF body (given as read) and the properties of the item's field records.
void ApplyItemHeader(const ItemHeader& header, const QByteArray& rtf, storewriter::SMessage& message);

/// One item as the exporter left it: its header and RTF body read and its message file opened at
/// once, since the exporter removes the files for the next item; turned into a message later.
struct ItemFiles {
    ItemFiles() = default;
    ItemFiles(const ItemFiles&) = delete;
    ItemFiles& operator=(const ItemFiles&) = delete;
    ItemFiles(ItemFiles&& other) noexcept;
    ItemFiles& operator=(ItemFiles&& other) noexcept;
    ~ItemFiles();

    ItemHeader header;
    QByteArray rtf;
    /// The message file, open: its bytes stay readable after the exporter has removed its name.
    int emlFd = -1;
    qint64 emlSize = 0;
};

/// Takes the files of one item: "EmlFile.Eml" in `itemFolder` (opened), the header file and the RTF
/// body the header names, which must be a file inside the item folder (read). False, with the
/// reason, when any of them is missing or unreadable: an item is never taken in part.
bool ReadItemFiles(const QString& itemFolder, const QString& headerFile, ItemFiles& files, QString* error = nullptr);

/// The message of an item taken by ReadItemFiles, whose message file it reads and closes. False,
/// with the reason, when its message file holds no message.
bool MessageFromItemFiles(ItemFiles files, storewriter::SMessage& message, QString* error = nullptr);

/// Both steps at once.
bool ReadItem(const QString& itemFolder, const QString& headerFile, storewriter::SMessage& message,
              QString* error = nullptr);

} // namespace engine
