#include "mail/MessageReading.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char kPartFileName[] = "temp12as.part";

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

void ReadEmlSummary(const QString& path, EmlSummary& summary)
{
    try {
        IMessage message = LoadMessageFromFile(path);
        if (!message)
            throw ComError(E_POINTER, "IMessage");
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
        summary.HTMLBody = message.GetHTMLBody();
        summary.TextBody = message.GetTextBody();
    } catch (...) {
        // A message that cannot be read keeps what was stored before the failure.
    }
}

void GetAttachmentNames(const QString& path, QStringList& names)
{
    try {
        IMessage message = LoadMessageFromFile(path);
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
