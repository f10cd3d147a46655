#pragma once
// @short The fixed-size records between the exporter and the engine program, byte for byte.
//
// Texts are UTF-16LE in fields of fixed width, each ended by a NUL inside its field (the bytes after
// it are zero); numbers are little-endian. Write() gives false when a text cannot be carried whole
// (longer than its field allows, or holding a NUL of its own); only the open record's store name,
// a name and not a path, is cut to fit instead. Read() gives false for a record of the wrong size
// or a text field without its NUL.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

/// The engine's answer to a record. The low byte is non-zero when the record was taken: an item is
/// taken once the engine has its files in hand, and written while the exporter prepares the next one.
/// kEngineEarlierItemLost joins the answer to the record after an item that was taken and then
/// could not be written, so that the exporter counts that item as lost.
constexpr quint32 kEngineAccepted = 0x1;
constexpr quint32 kEngineEarlierItemLost = 0x100;
constexpr bool EngineTookRecord(quint32 answer)
{
    return (answer & 0xFF) != 0;
}

/// To the engine, empty, beside the three records: it answers once every item it took is written
/// and the store's size after them has been reported (before the answer). The exporter asks so
/// only when a split may be due, so that the split falls after the item that reached the size.
constexpr quint32 kEngineSizeRequest = 0x46F;

/// To the engine, empty, in place of the close: it ends its output without finishing it (the PST
/// it was writing is removed under its unfinished name, never named or reported) and then ends.
constexpr quint32 kEngineAbandon = 0x470;

/// The hidden name in the destination under which the engine run titled `engineTitle` writes a PST
/// until it is finished, followed by a number of the run's own. Whoever outlives a run that died
/// removes what lies under it; no finished store is ever named so.
QString UnfinishedStorePrefix(const QString& engineTitle);

/// Whether the engine reads `name`, at the first level of a folder record's path, as the source
/// store's own top folder: it stands for the top of the store written, and is no level of its own.
bool IsEngineTopFolderName(const QString& name);

/// The engine's destination and store name; the first record of every engine run.
struct EngineOpenRecord {
    static constexpr quint32 kId = 0x464;
    static constexpr int kSize = 3042;
    static constexpr int kFolderOffset = 0, kFolderUnits = 260;
    static constexpr int kStoreNameOffset = 520, kStoreNameUnits = 260;
    static constexpr int kThirdOffset = 1040, kThirdUnits = 500;
    static constexpr int kFourthOffset = 2040, kFourthUnits = 500;
    static constexpr int kFlagOffset = 3040;

    QString folder;
    QString storeName;
    QString third;
    QString fourth;
    quint8 flag = 0;

    bool Write(QByteArray& out) const;
    static bool Read(const QByteArray& bytes, EngineOpenRecord& record);
};

/// The folder the following items go into, with its type 1 to 6: its path, each level's name
/// followed by a backslash (empty levels are passed over, and a first level read as a top folder's
/// stands for the store's top).
struct EngineFolderRecord {
    static constexpr quint32 kId = 0x465;
    static constexpr int kSize = 10004;
    static constexpr int kPathOffset = 0, kPathUnits = 5000;
    static constexpr int kTypeOffset = 10000;

    QString path;
    quint32 type = 0;

    bool Write(QByteArray& out) const;
    static bool Read(const QByteArray& bytes, EngineFolderRecord& record);
};

/// One item: the work folder holding its "EmlFile.Eml", and the MSG file to write (empty for a PST).
struct EngineItemRecord {
    static constexpr quint32 kId = 0x466;
    static constexpr int kSize = 1200;
    static constexpr int kItemFolderOffset = 0, kItemFolderUnits = 300;
    static constexpr int kMsgPathOffset = 600, kMsgPathUnits = 300;

    QString itemFolder;
    QString msgPath;

    bool Write(QByteArray& out) const;
    static bool Read(const QByteArray& bytes, EngineItemRecord& record);
};

/// From the engine: the size in bytes of the PST it is writing.
struct EngineSizeReport {
    static constexpr quint32 kId = 3;
    static constexpr int kSize = 8;

    qint64 size = 0;

    bool Write(QByteArray& out) const;
    static bool Read(const QByteArray& bytes, EngineSizeReport& report);
};

/// From the engine: a PST file it has finished, and the store name it was written under.
struct EngineFileReport {
    static constexpr quint32 kId = 4;
    static constexpr int kSize = 1200;
    static constexpr int kFileOffset = 0, kFileUnits = 300;
    static constexpr int kStoreNameOffset = 600, kStoreNameUnits = 300;

    QString fileName;
    QString storeName;

    bool Write(QByteArray& out) const;
    static bool Read(const QByteArray& bytes, EngineFileReport& report);
};
