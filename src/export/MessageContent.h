#pragma once
// @short A store message's header fields and body files, and the files of its attachments.

#include "export/ItemHeaderInfo.h"

#include <QString>
#include <QStringList>

/// Filled from a message's properties by `CStoreExporter::ReadMessageHeader`.
struct MessageHeaderFields {
    QString from;
    QString to;
    QString cc;
    QString bcc;
    QString textBodyFile; // empty when the message has no text body
    QString htmlBodyFile;
    QString rtfBodyFile;
    QString transportHeaders;
    QString subject;
    QString deliveryTimeText;
    qint64 submitTime = 0; // the client's submit time (FILETIME), 0 when the message carries none
    bool textBodyIsUtf16 = false;
    bool htmlBodyIsUtf16 = false; // the HTML body was stored as a Unicode string
    bool htmlBodyIsAnsi = false;  // the HTML body was stored as an 8-bit string of the store's code page
    QByteArray htmlBodyCharset;   // the charset of an HTML body stored as bytes, from its code page; empty when unknown
    ItemHeaderInfo itemHeader;
};

/// One row per attachment written: MIME type, name to show, file path, content id.
struct AttachmentArrays {
    QStringList mimeTypes;
    QStringList fileNames;
    QStringList filePaths;
    QStringList contentIds;

    int Count() const { return int(fileNames.size()); }
    void Append(const QString& mimeType, const QString& fileName, const QString& filePath, const QString& contentId)
    {
        mimeTypes.append(mimeType);
        fileNames.append(fileName);
        filePaths.append(filePath);
        contentIds.append(contentId);
    }
};
