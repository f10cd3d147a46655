#pragma once
// @short The records the exporter sends the engine and the reports the engine sends back: fixed-size
// layouts of NUL-ended UTF-16LE text fields and little-endian numbers, read as hostile input.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace engine {

constexpr quint32 kRecordOpen = 0x464;
constexpr quint32 kRecordFolder = 0x465;
constexpr quint32 kRecordItem = 0x466;
constexpr quint32 kReportSize = 3;
constexpr quint32 kReportFile = 4;

constexpr int kOpenRecordSize = 3042;
constexpr int kFolderRecordSize = 10004;
constexpr int kItemRecordSize = 1200;
constexpr int kSizeReportSize = 8;
constexpr int kFileReportSize = 1200;

/// Where a PST goes (destination folder and store name), or all empty for MSG files.
struct OpenRecord {
    QString destination;
    QString storeName;
    QString third;
    QString fourth;
    quint8 flag = 0;
};

/// The backslash path of the folder the next items go into, and its type (1 mail .. 6 journal).
struct FolderRecord {
    QString path;
    quint32 type = 0;
};

/// The work folder holding the item's files, and the MSG file to write (empty for a PST).
struct ItemRecord {
    QString itemFolder;
    QString msgPath;
};

/// Each reader gives nothing for a record of the wrong size, a text that does not end within its
/// field, or a text that is no valid UTF-16.
std::optional<OpenRecord> ReadOpenRecord(const QByteArray& record);
/// Also nothing for a folder type outside 1 to 6.
std::optional<FolderRecord> ReadFolderRecord(const QByteArray& record);
std::optional<ItemRecord> ReadItemRecord(const QByteArray& record);

/// The text of a fixed field of `units` UTF-16 units at `offset`; nothing when no NUL ends it
/// within the field (or the field lies outside the record) or it is no valid UTF-16.
std::optional<QString> ReadTextField(const QByteArray& record, int offset, int units);

QByteArray SizeReport(qint64 size);
/// Empty when a text does not fit its field of 300 units with its NUL.
QByteArray FileReport(const QString& fileName, const QString& storeName);

} // namespace engine
