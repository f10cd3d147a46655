/*
 * Turns the raw bytes of an item header file into an ItemHeader and refuses any that break its
 * layout. It also splits the item text that follows the header into label and value records.
 * ReadItemHeaderFile reads the file with a size cap and passes the bytes to ReadItemHeader.
 * ReadItemFields is then applied to the itemText that comes back.
 */
#include "ItemHeaderFile.h"

#include "platform/WholeFiles.h"

#include <QStringList>

namespace engine {
namespace {

constexpr int kHeaderLines = 5;
constexpr qsizetype kMaxMessageClass = 255;
const QString kKindWords[] = {QStringLiteral("EMAIL"), QStringLiteral("JOURNAL"), QStringLiteral("TASK"),
                              QStringLiteral("CALENDER"), QStringLiteral("CONTACT")};

} // namespace

std::optional<ItemHeader> ReadItemHeader(const QByteArray& bytes)
{
    if (bytes.size() % 2 != 0 || bytes.size() > kMaxItemHeaderBytes)
        return std::nullopt;
    // Each pair of bytes is one UTF-16 unit with the low byte first, so bytes 0x41 0x00 give 'A'.
    // The even-length check above guarantees that every unit has both of its bytes.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(quint16(quint8(bytes[2 * i])) | quint16(quint8(bytes[2 * i + 1]) << 8));

    QStringList lines;
    qsizetype at = 0;
    for (int i = 0; i < kHeaderLines; ++i) {
        const qsizetype end = text.indexOf(QLatin1String("\r\n"), at);
        if (end < 0)
            return std::nullopt;
        lines.append(text.mid(at, end - at));
        at = end + 2;
    }
    // Only the five header lines are checked for unpaired surrogates. The item text after them is
    // kept as it came.
    for (const QString& line : lines)
        if (!line.isValidUtf16())
            return std::nullopt;

    ItemHeader h;
    h.kindWord = lines[0];
    if (std::find(std::begin(kKindWords), std::end(kKindWords), h.kindWord) == std::end(kKindWords))
        return std::nullopt;
    if (lines[1] != QLatin1String("NO"))
        h.rtfBodyPath = lines[1];
    bool ok = false;
    h.deliveryTime = lines[2].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    h.messageClass = lines[3];
    if (h.messageClass.isEmpty() || h.messageClass.size() > kMaxMessageClass)
        return std::nullopt;
    h.messageFlags = lines[4].toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Everything after the fifth CRLF is item text, even when nothing follows it.
    h.itemText = text.mid(at);
    return h;
}

std::optional<ItemHeader> ReadItemHeaderFile(const QString& path)
{
    const std::optional<QByteArray> bytes = ReadWholeFile(path, nullptr, kMaxItemHeaderBytes);
    return bytes ? ReadItemHeader(*bytes) : std::nullopt;
}

QList<ItemField> ReadItemFields(const QString& itemText)
{
    const QLatin1String open("<ITEM>");
    const QLatin1String close("</ITEM>");
    const QLatin1String separator(" : ");
    QList<ItemField> fields;
    qsizetype at = 0;
    // Each pass takes one record and resumes after its close tag. An open tag with no close tag
    // after it ends the scan, so an unfinished record at the end is dropped. For example,
    // "<ITEM>TITLE : Dr : PhD</ITEM>" gives label "TITLE" and value "Dr : PhD".
    for (;;) {
        const qsizetype start = itemText.indexOf(open, at);
        if (start < 0)
            break;
        const qsizetype contentStart = start + open.size();
        const qsizetype end = itemText.indexOf(close, contentStart);
        if (end < 0)
            break;
        const QStringView content = QStringView(itemText).mid(contentStart, end - contentStart);
        const qsizetype split = content.indexOf(separator);
        if (split >= 0)
            fields.append({content.left(split).toString(), content.mid(split + separator.size()).toString()});
        at = end + close.size();
    }
    return fields;
}

} // namespace engine
