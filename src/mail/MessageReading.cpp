#include "mail/MessageReading.h"

#include "mail/MessageScan.h"
#include "platform/WholeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

namespace {

const char kPartFileName[] = "temp12as.part";

// The listing reads a file's summary and then at once its attachment names; the second reading
// takes over the message that the first one parsed, when the file is still the same one.
constexpr qint64 kMaxHandedOverBytes = qint64(64) * 1024 * 1024;

struct HandOver
{
    QString path;
    mime::FileStamp stamp;
    IMessage message;
    std::shared_ptr<const mime::MessageScan> scan;
};

thread_local HandOver t_summarised;

// What the summary read of this same file, for the attachment names that follow it.
HandOver TakeHandOver(const QString& path)
{
    HandOver last = std::exchange(t_summarised, HandOver());
    mime::FileStamp now;
    if ((last.message || last.scan) && last.path == path && mime::StampOf(path, now) && now == last.stamp)
        return last;
    return HandOver();
}

void KeepForAttachmentNames(const QString& path, const mime::FileStamp& stamp, IMessage message,
                            std::shared_ptr<const mime::MessageScan> scan)
{
    if (stamp.size >= 0 && stamp.size <= kMaxHandedOverBytes)
        t_summarised = HandOver{path, stamp, std::move(message), std::move(scan)};
}

// The received date, or the sent date when the received one is from before 1900; each source
// reports its own failures.
template <typename Source>
void ReadHeaderFieldsFrom(const Source& source, EmlSummary& summary)
{
    summary.Date = source.ReceivedTime();
    if (OleDateYear(summary.Date) < 1900)
        summary.Date = source.SentOn();
    summary.BCC = source.Address(GMIME_ADDRESS_TYPE_BCC);
    summary.CC = source.Address(GMIME_ADDRESS_TYPE_CC);
    summary.From = source.Address(GMIME_ADDRESS_TYPE_FROM);
    summary.To = source.Address(GMIME_ADDRESS_TYPE_TO);
    summary.Subject = source.Subject();
}

struct ObjectSource
{
    IMessage& message;
    double ReceivedTime() const
    {
        double date = kNoOleDate;
        if (FAILED(message.get_ReceivedTime(&date)))
            throw ComError(E_FAIL, "IMessage");
        return date;
    }
    double SentOn() const
    {
        double date = kNoOleDate;
        if (FAILED(message.get_SentOn(&date)))
            throw ComError(E_FAIL, "IMessage");
        return date;
    }
    QString Address(GMimeAddressType type) const
    {
        switch (type) {
        case GMIME_ADDRESS_TYPE_BCC: return message.GetBCC();
        case GMIME_ADDRESS_TYPE_CC: return message.GetCC();
        case GMIME_ADDRESS_TYPE_FROM: return message.GetFrom();
        default: return message.GetTo();
        }
    }
    QString Subject() const { return message.GetSubject(); }
};

struct ScanSource
{
    const mime::MessageScan& scan;
    double ReceivedTime() const { return scan.ReceivedOleDate(); }
    double SentOn() const { return scan.SentOleDate(); }
    QString Address(GMimeAddressType type) const { return scan.AddressText(type); }
    QString Subject() const { return scan.Subject(); }
};

} // namespace

IMessage LoadMessageFromFile(const QString& path)
{
    try {
        return ReadWholeMessageFile(path);
    } catch (const ComError& e) {
        if (e.Error() == E_FILE_ERROR)
            return IMessage();
        throw;
    }
}

IMessage ReadWholeMessageFile(const QString& path)
{
    Stream stream = Stream::Create();
    stream.Open();
    stream.LoadFromFile(path);
    IMessage message = IMessage::Create();
    try {
        message.GetDataSource().OpenObject(stream, QStringLiteral("_Stream"));
    } catch (...) {
        return IMessage();
    }
    return message;
}

void ReadEmlHeaderFields(IMessage& message, EmlSummary& summary)
{
    ReadHeaderFieldsFrom(ObjectSource{message}, summary);
}

void ReadEmlHeaderFields(const mime::MessageScan& scan, EmlSummary& summary)
{
    ReadHeaderFieldsFrom(ScanSource{scan}, summary);
}

void ReadEmlSummary(const QString& path, EmlSummary& summary)
{
    t_summarised = HandOver();
    // Most messages are read by a quick scan of their bytes; the rest are parsed in full.
    auto scan = std::make_shared<mime::MessageScan>();
    if (scan->ScanFile(path)) {
        ReadEmlHeaderFields(*scan, summary);
        summary.HTMLBody = scan->BodyText(true);
        summary.TextBody = scan->BodyText(false);
        const mime::FileStamp stamp = scan->Stamp();
        KeepForAttachmentNames(path, stamp, IMessage(), std::move(scan));
        return;
    }
    try {
        mime::FileStamp stamp;
        const bool stamped = mime::StampOf(path, stamp);
        IMessage message = LoadMessageFromFile(path);
        if (!message)
            throw ComError(E_POINTER, "IMessage");
        if (stamped)
            KeepForAttachmentNames(path, stamp, message, nullptr);
        ReadEmlHeaderFields(message, summary);
        summary.HTMLBody = message.GetHTMLBody();
        summary.TextBody = message.GetTextBody();
    } catch (...) {
        // A message that cannot be read keeps what was stored before the failure.
    }
}

void GetAttachmentNames(const QString& path, QStringList& names)
{
    HandOver last = TakeHandOver(path);
    if (last.scan) {
        names += last.scan->ListedAttachmentNames();
        return;
    }
    if (!last.message) {
        mime::MessageScan scan;
        if (scan.ScanFile(path)) {
            names += scan.ListedAttachmentNames();
            return;
        }
    }
    try {
        IMessage message = last.message ? last.message : LoadMessageFromFile(path);
        if (!message)
            throw ComError(E_POINTER, "IMessage");
        names += message.GetListedAttachmentNames();
    } catch (...) {
        // A message that cannot be read adds no names.
    }
}

QString GetSenderFromHeaders(const QString& folder, const QString& headerText, QString* failure)
{
    QString sender;
    const QString tempPath = folder + NewGuidString() + QStringLiteral(".eml");
    bool written = false;
    try {
        IMessage message = IMessage::Create();
        if (!headerText.isEmpty()) {
            QByteArray bytes(headerText.size(), Qt::Uninitialized);
            for (qsizetype i = 0; i < headerText.size(); ++i)
                bytes[i] = char(headerText[i].unicode() & 0xFF);
            // Headers cut short by a failed write would name a sender they do not hold.
            written = WriteWholeFile(tempPath, bytes, failure);
            if (written)
                message = ReadWholeMessageFile(tempPath); // no message: no sender
        }
        if (!message)
            throw ComError(E_POINTER, "IMessage");
        sender = message.GetFrom();
    } catch (const ComError& e) {
        if (failure && e.Error() == E_FILE_ERROR)
            *failure = e.Detail();
    } catch (...) {
    }
    // Removed on every way out, so that failed readings leave nothing behind in the folder.
    if (written)
        QFile::remove(tempPath);
    return sender;
}

bool AppendStreamToFile(const QString& folder, const QString& targetPath, Stream stream, QString* failure)
{
    const QString partPath = folder + QLatin1String(kPartFileName);
    QFile::remove(partPath);
    try {
        stream.SaveToFile(partPath, adSaveCreateOverWrite);
    } catch (const ComError& e) {
        if (failure)
            *failure = e.Detail();
    } catch (...) {
    }
    if (!QFileInfo::exists(partPath))
        return false;
    qint64 size = 0;
    if (!stream)
        throw ComError(E_POINTER, "Stream");
    const HRESULT hr = stream.get_Size(&size);
    if (FAILED(hr))
        throw ComError(hr, "Stream");
    if (size == 0)
        return true;
    std::optional<QByteArray> bytes = ReadWholeFile(partPath, failure);
    if (!bytes)
        return false;
    bytes->append("\r\n", 2);
    CFileWriter target;
    if (target.Open(targetPath, CFileWriter::Mode::Append) && target.Write(*bytes) && target.Close())
        return true;
    target.Discard();
    if (failure)
        *failure = target.Failure();
    return false;
}
