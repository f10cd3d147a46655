/*
 * Builds synthetic stores in memory with CStoreBuilder and writes each to a path, returning the
 * builder's result. WriteBenchStore derives every message's folder, body kind, length and
 * attachment from its index, so one count always gives the same store. WriteLargeAttachmentStore
 * puts one message per listed size into a single folder.
 */
#pragma once
// @short The stores the export benchmarks work on: a number of messages (text, HTML, attachments)
// spread over folders of a thousand each, and a few messages with very large attachments.

#include "store/writer/StoreBuilder.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <iterator>

namespace bench {

inline bool WriteBenchStore(const QString& path, int messages)
{
    using namespace storewriter;
    CStoreBuilder builder;
    SFolder* folder = &builder.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 0; i < messages; ++i) {
        // A new folder starts at every index ending in 999, so the Inbox holds 999 messages (0 to
        // 998) and each later folder up to 1000: index 999 opens "Folder 0", index 1999 opens
        // "Folder 1".
        if (i % 1000 == 999)
            folder = &builder.Top().AddFolder(QStringLiteral("Folder %1").arg(i / 1000));
        SMessage& m = folder->AddMessage();
        m.subject = QStringLiteral("Message %1").arg(i);
        m.senderName = QStringLiteral("Sender %1").arg(i % 37);
        m.senderEmail = QStringLiteral("sender%1@example.org").arg(i % 37);
        m.deliveryTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(i * 61);
        m.recipients.append({QStringLiteral("Reader"), QStringLiteral("reader@example.org"), 1});
        // The paragraph is repeated 20 to 59 times (i % 40 adds 0 to 39); odd indexes carry it as
        // HTML, even ones as plain text.
        const QString para = QStringLiteral("Line %1 of a message body with some words in it. ").arg(i).repeated(20 + i % 40);
        if (i % 2)
            m.html = QStringLiteral("<html><body><p>") + para + QStringLiteral("</p></body></html>");
        else
            m.body = para;
        // Every third message, from index 0, gets one attachment of 4096 + (i % 20) * 1024 bytes
        // of a single letter: index 3 gives 7168 bytes of 'd'.
        if (i % 3 == 0)
            m.attachments.append({QStringLiteral("data%1.bin").arg(i), QByteArray(4096 + (i % 20) * 1024, char('a' + i % 26)),
                                  QStringLiteral("application/octet-stream"), QString(), nullptr});
    }
    return builder.Write(path, EStoreLayout::Unicode64, EStoreEncoding::Permutative);
}

/// The store of very large attachments: one message per size, in megabytes.
inline constexpr int kLargeAttachmentMegabytes[] = {100, 200, 300};
inline constexpr int kLargeAttachmentMessages = int(std::size(kLargeAttachmentMegabytes));
// This text is only printed, so it has to be kept in step with the array by hand.
inline constexpr const char* kLargeAttachmentSizes = "100, 200 and 300 MB";

inline bool WriteLargeAttachmentStore(const QString& path)
{
    using namespace storewriter;
    CStoreBuilder builder;
    SFolder& folder = builder.Top().AddFolder(QStringLiteral("Large"));
    for (int i = 0; i < kLargeAttachmentMessages; ++i) {
        SMessage& m = folder.AddMessage();
        m.subject = QStringLiteral("Large attachment %1").arg(i);
        m.senderName = QStringLiteral("Sender");
        m.senderEmail = QStringLiteral("sender@example.org");
        m.deliveryTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).addDays(i);
        m.body = QStringLiteral("The attachment is large.");
        // The megabyte count is widened to qsizetype before multiplying, so the byte count is not
        // computed in int.
        QByteArray data(qsizetype(kLargeAttachmentMegabytes[i]) * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype at = 0; at < data.size(); ++at)
            data[at] = char((at * 131) ^ (at >> 13));
        m.attachments.append({QStringLiteral("large%1.bin").arg(i), data, QStringLiteral("application/octet-stream"),
                              QString(), nullptr});
    }
    return builder.Write(path, EStoreLayout::Unicode64, EStoreEncoding::Permutative);
}

} // namespace bench
