/*
 * Turns the engine records into their fixed byte layouts and back. Each Write checks every text
 * field before touching `out`, so a false return leaves `out` unchanged. It then zero-fills a
 * buffer of kSize bytes and puts each text as UTF-16LE at its field offset and each number
 * little-endian. Each Read first checks the exact size, then takes each text up to its NUL. The
 * four helpers in the anonymous namespace are shared by every record.
 */
#include "export/EngineRecords.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

bool Fits(const QString& text, int units)
{
    // Strictly less than `units` leaves one slot for the NUL. With 260 units, a 259-character text
    // fits and a 260-character one does not.
    return text.size() < units && !text.contains(QChar(0));
}

// Writes `text` and its NUL at `offset`; the caller has checked that it fits.
void PutText(QByteArray& record, int offset, const QString& text)
{
    char* at = record.data() + offset;
    for (const QChar c : text) {
        // Each UTF-16 code unit goes low byte first. A surrogate pair is written as its two units.
        qToLittleEndian(c.unicode(), at);
        at += 2;
    }
    // The record was zero-filled, so the NUL and everything after it are already in place.
}

// The text up to its NUL; false when the field holds none.
bool GetText(const QByteArray& record, int offset, int units, QString& text)
{
    const char* at = record.constData() + offset;
    for (int i = 0; i < units; ++i) {
        // Only the field's own `units` are scanned, so a field with no zero unit fails the read
        // rather than running into the next field.
        if (qFromLittleEndian<quint16>(at + 2 * i) == 0) {
            text.resize(i);
            for (int j = 0; j < i; ++j)
                text[j] = QChar(qFromLittleEndian<quint16>(at + 2 * j));
            return true;
        }
    }
    return false;
}

// The longest start of `text` that leaves room for the NUL, never ending inside a surrogate pair.
QString CutToFit(QString text, int units)
{
    // Anything from the first embedded NUL on is dropped, since it would end the text early
    // anyway.
    text = text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    if (text.size() < units)
        return text;
    // For example, with 260 units and a 300-character name, keep is 259. If unit 258 is a high
    // surrogate, keep becomes 258 so its low half is not cut away.
    int keep = units - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

} // namespace

bool EngineOpenRecord::Write(QByteArray& out) const
{
    // Only the store name is shortened; the other three texts must fit whole or the record is
    // refused.
    const QString name = CutToFit(storeName, kStoreNameUnits);
    if (!Fits(folder, kFolderUnits) || !Fits(third, kThirdUnits) || !Fits(fourth, kFourthUnits))
        return false;
    // The zero fill supplies every NUL terminator and padding byte that PutText leaves unwritten.
    out = QByteArray(kSize, '\0');
    PutText(out, kFolderOffset, folder);
    PutText(out, kStoreNameOffset, name);
    PutText(out, kThirdOffset, third);
    PutText(out, kFourthOffset, fourth);
    // The flag takes a single byte, and the record's last byte stays zero.
    out[kFlagOffset] = char(flag);
    return true;
}

bool EngineOpenRecord::Read(const QByteArray& bytes, EngineOpenRecord& record)
{
    if (bytes.size() != kSize)
        return false;
    // The flag is set before the texts are read, so a failed Read can still leave the record
    // partly filled.
    record.flag = quint8(bytes.at(kFlagOffset));
    return GetText(bytes, kFolderOffset, kFolderUnits, record.folder)
           && GetText(bytes, kStoreNameOffset, kStoreNameUnits, record.storeName)
           && GetText(bytes, kThirdOffset, kThirdUnits, record.third)
           && GetText(bytes, kFourthOffset, kFourthUnits, record.fourth);
}

bool EngineFolderRecord::Write(QByteArray& out) const
{
    if (!Fits(path, kPathUnits))
        return false;
    out = QByteArray(kSize, '\0');
    PutText(out, kPathOffset, path);
    // The type takes four little-endian bytes right after the 5000-unit (10000-byte) path field.
    qToLittleEndian(type, out.data() + kTypeOffset);
    return true;
}

bool EngineFolderRecord::Read(const QByteArray& bytes, EngineFolderRecord& record)
{
    if (bytes.size() != kSize)
        return false;
    record.type = qFromLittleEndian<quint32>(bytes.constData() + kTypeOffset);
    return GetText(bytes, kPathOffset, kPathUnits, record.path);
}

bool EngineItemRecord::Write(QByteArray& out) const
{
    if (!Fits(itemFolder, kItemFolderUnits) || !Fits(msgPath, kMsgPathUnits))
        return false;
    out = QByteArray(kSize, '\0');
    PutText(out, kItemFolderOffset, itemFolder);
    PutText(out, kMsgPathOffset, msgPath);
    return true;
}

bool EngineItemRecord::Read(const QByteArray& bytes, EngineItemRecord& record)
{
    return bytes.size() == kSize && GetText(bytes, kItemFolderOffset, kItemFolderUnits, record.itemFolder)
           && GetText(bytes, kMsgPathOffset, kMsgPathUnits, record.msgPath);
}

bool EngineSizeReport::Write(QByteArray& out) const
{
    out = QByteArray(kSize, '\0');
    // An 8-byte little-endian size always fits, so this Write cannot fail.
    qToLittleEndian(size, out.data());
    return true;
}

bool EngineSizeReport::Read(const QByteArray& bytes, EngineSizeReport& report)
{
    if (bytes.size() != kSize)
        return false;
    report.size = qFromLittleEndian<qint64>(bytes.constData());
    return true;
}

bool EngineFileReport::Write(QByteArray& out) const
{
    if (!Fits(fileName, kFileUnits) || !Fits(storeName, kStoreNameUnits))
        return false;
    out = QByteArray(kSize, '\0');
    PutText(out, kFileOffset, fileName);
    PutText(out, kStoreNameOffset, storeName);
    return true;
}

bool EngineFileReport::Read(const QByteArray& bytes, EngineFileReport& report)
{
    return bytes.size() == kSize && GetText(bytes, kFileOffset, kFileUnits, report.fileName)
           && GetText(bytes, kStoreNameOffset, kStoreNameUnits, report.storeName);
}

bool IsEngineTopFolderName(const QString& name)
{
    // The names stores give the top of their folder tree, by the versions that wrote them.
    static const char* const kTopFolderNames[] = {"Top of Personal Folders", "Top of Outlook data file",
                                                  "Top of Information Store", "IPM_SUBTREE"};
    // A name matches only as a whole, with letter case ignored.
    for (const char* top : kTopFolderNames)
        if (name.compare(QLatin1String(top), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString UnfinishedStorePrefix(const QString& engineTitle)
{
    // A hash keeps any title short and free of separators.
    const QByteArray hash = QCryptographicHash::hash(engineTitle.toUtf8(), QCryptographicHash::Sha256).toHex();
    // 24 hex digits are the first 12 bytes of the title's SHA-256. The same title always gives the
    // same prefix, and the trailing '-' separates the run's own number.
    return QStringLiteral(".tabrix-unfinished-") + QString::fromLatin1(hash.left(24)) + QLatin1Char('-');
}
