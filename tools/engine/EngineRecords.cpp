/*
 * Decodes the fixed-size records into structs and builds the fixed-size reports. Every text field
 * holds UTF-16LE units ended by a NUL within the field; ReadTextField reads such fields and
 * PutTextField writes them into zero-filled reports.
 */
#include "EngineRecords.h"

#include <QtEndian>

namespace engine {
namespace {

constexpr int kReportTextUnits = 300;

// The text must be shorter than units so the NUL fits; a 300-unit field takes at most 299
// characters.
bool PutTextField(QByteArray& record, int offset, int units, const QString& text)
{
    if (text.size() >= units)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), record.data() + offset + 2 * i);
    qToLittleEndian<quint16>(0, record.data() + offset + 2 * text.size());
    return true;
}

} // namespace

std::optional<QString> ReadTextField(const QByteArray& record, int offset, int units)
{
    // The check is done in qsizetype so offset plus twice units cannot overflow int. For example,
    // 260 units at offset 520 need at least 1040 bytes.
    if (offset < 0 || units <= 0 || qsizetype(offset) + 2 * qsizetype(units) > record.size())
        return std::nullopt;
    const char* field = record.constData() + offset;
    // The first NUL ends the text, so units 'A', 'B', 0 give "AB". A field with no NUL gives
    // nothing.
    for (int i = 0; i < units; ++i) {
        if (qFromLittleEndian<quint16>(field + 2 * i) != 0)
            continue;
        QString text(i, Qt::Uninitialized);
        for (int j = 0; j < i; ++j)
            text[j] = QChar(qFromLittleEndian<quint16>(field + 2 * j));
        if (!text.isValidUtf16())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

std::optional<OpenRecord> ReadOpenRecord(const QByteArray& record)
{
    if (record.size() != kOpenRecordSize)
        return std::nullopt;
    // The fields take bytes 0 to 519, 520 to 1039, 1040 to 2039 and 2040 to 3039, and the flag
    // byte sits at 3040.
    const auto destination = ReadTextField(record, 0, 260);
    const auto storeName = ReadTextField(record, 520, 260);
    const auto third = ReadTextField(record, 1040, 500);
    const auto fourth = ReadTextField(record, 2040, 500);
    if (!destination || !storeName || !third || !fourth)
        return std::nullopt;
    return OpenRecord {*destination, *storeName, *third, *fourth, quint8(record.at(3040))};
}

std::optional<FolderRecord> ReadFolderRecord(const QByteArray& record)
{
    if (record.size() != kFolderRecordSize)
        return std::nullopt;
    const auto path = ReadTextField(record, 0, 5000);
    // The path fills bytes 0 to 9999, and the type is the four little-endian bytes after it.
    const quint32 type = qFromLittleEndian<quint32>(record.constData() + 10000);
    if (!path || type < 1 || type > 6)
        return std::nullopt;
    return FolderRecord {*path, type};
}

std::optional<ItemRecord> ReadItemRecord(const QByteArray& record)
{
    if (record.size() != kItemRecordSize)
        return std::nullopt;
    const auto folder = ReadTextField(record, 0, 300);
    const auto msg = ReadTextField(record, 600, 300);
    if (!folder || !msg)
        return std::nullopt;
    return ItemRecord {*folder, *msg};
}

QByteArray SizeReport(qint64 size)
{
    QByteArray report(kSizeReportSize, '\0');
    qToLittleEndian<qint64>(size, report.data());
    return report;
}

QByteArray FileReport(const QString& fileName, const QString& storeName)
{
    QByteArray report(kFileReportSize, '\0');
    // The store name starts at byte 600, right after the file name's 300 units.
    if (!PutTextField(report, 0, kReportTextUnits, fileName)
        || !PutTextField(report, 2 * kReportTextUnits, kReportTextUnits, storeName))
        return QByteArray();
    return report;
}

} // namespace engine
