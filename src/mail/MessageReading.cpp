#include "mail/MessageReading.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <utility>

namespace {

const char kPartFileName[] = "temp12as.part";

// The listing reads a file's summary and then at once its attachment names; the second reading
// takes over the message that the first one parsed, when the file is still the same one.
constexpr qint64 kMaxHandedOverBytes = qint64(64) * 1024 * 1024;

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified {};
    timespec changed {};

    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size
               && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool IdentityOf(const QString& path, FileIdentity& id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id = FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

struct HandOver
{
    QString path;
    FileIdentity id;
    IMessage message;
};

thread_local HandOver t_summarised;

// Always parses the file anew, and leaves the message for the attachment names that follow.
IMessage LoadForSummary(const QString& path)
{
    t_summarised = HandOver();
    FileIdentity id;
    const bool known = IdentityOf(path, id);
    IMessage message = LoadMessageFromFile(path);
    if (message && known && id.size <= kMaxHandedOverBytes)
        t_summarised = HandOver{path, id, message};
    return message;
}

// The message the summary just parsed from this same file, or the file parsed anew.
IMessage LoadForAttachmentNames(const QString& path)
{
    HandOver last = std::exchange(t_summarised, HandOver());
    FileIdentity id;
    if (last.message && last.path == path && IdentityOf(path, id) && id == last.id)
        return last.message;
    return LoadMessageFromFile(path);
}

} // namespace

IMessage LoadMessageFromFile(const QString& path)
{
    Stream stream = Stream::Create();
    try {
        stream.raw_Open();
        stream.LoadFromFile(path);
    } catch (...) {
        return IMessage();
    }
    IMessage message = IMessage::Create();
    IDataSource source = message.GetDataSource();
    try {
        source.OpenObject(stream, QStringLiteral("_Stream"));
    } catch (...) {
        return IMessage();
    }
    return message;
}

void ReadEmlHeaderFields(IMessage& message, EmlSummary& summary)
{
    double date = kNoOleDate;
    if (FAILED(message.get_ReceivedTime(&date)))
        throw ComError(E_FAIL, "IMessage");
    summary.Date = date;
    if (OleDateYear(date) < 1900) {
        if (FAILED(message.get_SentOn(&date)))
            throw ComError(E_FAIL, "IMessage");
        summary.Date = date;
    }
    summary.BCC = message.GetBCC();
    summary.CC = message.GetCC();
    summary.From = message.GetFrom();
    summary.To = message.GetTo();
    summary.Subject = message.GetSubject();
}

void ReadEmlSummary(const QString& path, EmlSummary& summary)
{
    try {
        IMessage message = LoadForSummary(path);
        if (!message)
            throw ComError(E_POINTER, "IMessage");
        ReadEmlHeaderFields(message, summary);
        summary.HTMLBody = message.GetHTMLBody();
        summary.TextBody = message.GetTextBody();
    } catch (...) {
        // A message that cannot be read keeps what was stored before the failure.
    }
}

void GetAttachmentNames(const QString& path, QStringList& names)
{
    try {
        IMessage message = LoadForAttachmentNames(path);
        if (!message)
            throw ComError(E_POINTER, "IMessage");
        IBodyParts attachments;
        message.get_Attachments(&attachments);
        if (!attachments)
            return;
        long count = 0;
        if (FAILED(attachments.get_Count(&count)))
            throw ComError(E_FAIL, "IBodyParts");
        for (long i = 1; i <= count; ++i) {
            const QString name = attachments.GetItem(i).GetFileName();
            if (!name.isEmpty())
                names.append(name);
        }
    } catch (...) {
        // Names found before the failure stay.
    }
}

QString GetSenderFromHeaders(const QString& folder, const QString& headerText)
{
    QString sender;
    const QString tempPath = folder + NewGuidString() + QStringLiteral(".eml");
    bool written = false;
    try {
        IMessage message = IMessage::Create();
        if (!headerText.isEmpty()) {
            QFile file(tempPath);
            if (file.open(QIODevice::ReadWrite | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                QByteArray bytes(headerText.size(), Qt::Uninitialized);
                for (qsizetype i = 0; i < headerText.size(); ++i)
                    bytes[i] = char(headerText[i].unicode() & 0xFF);
                written = true;
                file.write(bytes);
                file.close();
                message = LoadMessageFromFile(tempPath);
            }
        }
        if (!message)
            throw ComError(E_POINTER, "IMessage");
        sender = message.GetFrom();
    } catch (...) {
    }
    // Removed on every way out, so that failed readings leave nothing behind in the folder.
    if (written)
        QFile::remove(tempPath);
    return sender;
}

void AppendStreamToFile(const QString& folder, const QString& targetPath, Stream stream)
{
    const QString partPath = folder + QLatin1String(kPartFileName);
    QFile::remove(partPath);
    try {
        stream.SaveToFile(partPath, adSaveCreateOverWrite);
    } catch (...) {
    }
    if (!QFileInfo::exists(partPath))
        return;
    qint64 size = 0;
    if (!stream)
        throw ComError(E_POINTER, "Stream");
    const HRESULT hr = stream.get_Size(&size);
    if (FAILED(hr))
        throw ComError(hr, "Stream");
    if (size == 0)
        return;
    QFile part(partPath);
    if (!part.open(QIODevice::ReadOnly))
        return;
    QFile target(targetPath);
    if (!target.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    QByteArray bytes = part.readAll();
    bytes.append("\r\n", 2);
    target.seek(target.size());
    target.write(bytes);
}
