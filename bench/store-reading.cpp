// Reads every message (properties, bodies, attachments) of a built store of 10,000 messages with the
// project's reader, and runs readpst over the same file as the reference.

#include "export/StoreExporter.h"
#include "store/writer/StoreBuilder.h"
#include "support/StoreMessages.h"
#include "support/TestPattern.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>

using namespace storewriter;

namespace {

// Messages are dealt round-robin over the folders, so each of the ten folders gets 1,000.
constexpr int kMessages = 10000;
constexpr int kFolders = 10;

// Builds the store in memory: message i goes to folder i % 10, has HTML when i is a multiple of 4,
// RTF when a multiple of 5, and one attachment when a multiple of 10, which gives the 1,000
// attachments main expects.
CStoreBuilder BenchStore()
{
    CStoreBuilder b;
    QList<SFolder*> folders;
    for (int f = 0; f < kFolders; ++f)
        folders.append(&b.Top().AddFolder(QStringLiteral("Folder %1").arg(f)));
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), QTimeZone::utc());
    const QString paragraph = QStringLiteral("This is a line of an ordinary message body, long enough to matter. ");
    for (int i = 0; i < kMessages; ++i) {
        SMessage& m = folders[i % kFolders]->AddMessage();
        m.subject = QStringLiteral("Message number %1").arg(i);
        m.senderName = QStringLiteral("Sender %1").arg(i % 97);
        m.senderEmail = QStringLiteral("sender%1@example.com").arg(i % 97);
        // Each message is sent one minute after the one before it, counting from the fixed start.
        m.submitTime = start.addSecs(i * 60);
        m.transportHeaders = QStringLiteral("Received: from mx.example.com\r\nMessage-ID: <%1@example.com>\r\n\r\n").arg(i);
        m.recipients = {{QStringLiteral("Reader"), QStringLiteral("reader@example.com"), 1},
                        {QStringLiteral("Copy"), QStringLiteral("copy@example.com"), 2}};
        // The body is 10 to 29 copies of the paragraph; for example, message 25 gets 10 + 5 = 15
        // copies.
        m.body = paragraph.repeated(10 + i % 20);
        if (i % 4 == 0)
            m.html = QStringLiteral("<html><body><p>") + m.body + QStringLiteral("</p></body></html>");
        if (i % 5 == 0)
            m.rtf = "{\\rtf1\\ansi\\deff0 " + m.body.toLatin1() + "\\par}";
        if (i % 10 == 0) {
            SAttachment a;
            a.filename = QStringLiteral("file%1.bin").arg(i);
            // Attachment sizes vary between 8,192 and 9,191 bytes; for example, message 1230 gets
            // 8192 + 230 = 8422 bytes, seeded by its own number.
            a.data = testsupport::Pattern(8192 + i % 1000, i);
            m.attachments.append(a);
        }
    }
    return b;
}

struct SOurs {
    double seconds = 0;
    int messages = 0;
    int attachments = 0;
};

// The timer starts before the store is opened, so opening is part of the time; a store that fails
// to open returns zero messages, which makes main exit with 1.
SOurs ReadWithOurs(const QString& store, const QString& work)
{
    SOurs result;
    QElapsedTimer timer;
    timer.start();
    CStoreExporter exporter;
    exporter.SetWorkFolder(work);
    if (exporter.OpenStore(store) != store::StoreError::None)
        return result;
    testsupport::ForEachStoreMessage(exporter, [&](CPropList& props, CSubnodeTable& subnodes) {
        MessageHeaderFields fields;
        exporter.ReadMessageHeader(props, fields);
        AttachmentArrays attachments;
        exporter.ExtractAttachments(&subnodes, attachments);
        ++result.messages;
        result.attachments += attachments.Count();
    });
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    return result;
}

// Returns 0 when readpst is not on the path, runs past ten minutes or exits with an error, and
// main treats 0 as no reference; the timer starts only after the lookup and the folder creation.
double ReadWithReadpst(const QString& store, const QString& out)
{
    const QString readpst = QStandardPaths::findExecutable(QStringLiteral("readpst"));
    if (readpst.isEmpty())
        return 0;
    QDir().mkpath(out);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(readpst, {QStringLiteral("-S"), QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("0"),
                      QStringLiteral("-o"), out, store});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return 0;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString store = dir.filePath(QStringLiteral("bench.pst"));
    // The store must be written in full before either reader runs; a failed write ends the run
    // with 1.
    if (!BenchStore().Write(store, EStoreLayout::Unicode64, EStoreEncoding::Permutative))
        return 1;
    const QString work = dir.filePath(QStringLiteral("work/"));
    QDir().mkpath(work);

    const SOurs ours = ReadWithOurs(store, work);
    const double reference = ReadWithReadpst(store, dir.filePath(QStringLiteral("readpst")));
    std::printf("read %d messages and %d attachments (expected %d and %d)\n", ours.messages, ours.attachments,
                kMessages, kMessages / 10);
    if (reference <= 0)
        std::printf("readpst is not available or failed; no reference time\n");
    // With no reference time the ratio is printed as 0 rather than dividing by zero.
    std::printf("store-reading ratio=%.3f ours=%.3f reference=%.3f\n", reference > 0 ? ours.seconds / reference : 0.0,
                ours.seconds, reference);
    // Only the message count decides the exit status; a short attachment count or a missing
    // reference still exits with 0.
    return ours.messages == kMessages ? 0 : 1;
}
