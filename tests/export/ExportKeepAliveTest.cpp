// The export keeps its owner's window alive inside one long message: the keep-alive hook runs over
// and over while a very large attachment is read, composed and written, on every output road.
#include "export/StoreExporter.h"
#include "mail/MessageReading.h"
#include "platform/MaildirStore.h"
#include "store/writer/StoreBuilder.h"
#include "support/ExportFakes.h"
#include "support/ScopedMaildir.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace storewriter;

namespace {

// Hook runs counted where the export stands: at the cancel checks (before every folder and
// message) and when the message's subject is shown (read and composed, not yet written).
struct Watch : IExportStatus {
    int runs = 0;
    int atLastCancel = 0;
    int messageStart = -1; // at the message's own cancel check
    int atSubject = -1;
    int messageEnd = -1;   // at the first cancel check after it
    void SetSubjectText(const QString&) override
    {
        messageStart = atLastCancel;
        atSubject = runs;
    }
};

void CountRun(void* watch)
{
    ++static_cast<Watch*>(watch)->runs;
}

quint8 NoteCancelCheck(void* watch)
{
    auto* w = static_cast<Watch*>(watch);
    if (w->atSubject >= 0 && w->messageEnd < 0)
        w->messageEnd = w->runs;
    w->atLastCancel = w->runs;
    return 0;
}

QByteArray LargeAttachment()
{
    QByteArray bytes(24 * 1024 * 1024, Qt::Uninitialized);
    // Unsigned: the product passes what an int can hold.
    for (quint32 i = 0; i < quint32(bytes.size()); ++i)
        bytes[i] = char((i * 167u) ^ (i >> 11));
    return bytes;
}

// The messages an export wrote: EML files below the destination, or messages delivered into new/.
QStringList MessagesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.suffix() == QLatin1String("eml") || file.dir().dirName() == QLatin1String("new"))
            files << file.filePath();
    }
    return files;
}

} // namespace

TEST(ExportKeepAlive, AMessageWithAVeryLargeAttachmentRunsTheHookWhileItIsReadAndWhileItIsWritten)
{
    const QByteArray large = LargeAttachment();
    CStoreBuilder b;
    SMessage& m = b.Top().AddFolder(QStringLiteral("F")).AddMessage();
    m.subject = QStringLiteral("Large");
    m.senderName = QStringLiteral("Ann");
    m.senderEmail = QStringLiteral("ann@example.org");
    m.deliveryTime = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    m.body = QStringLiteral("See the attachment.");
    m.attachments.append({QStringLiteral("large.bin"), large, QStringLiteral("application/octet-stream"), QString(), nullptr});
    const QByteArray store = b.Build(EStoreLayout::Unicode64, EStoreEncoding::Permutative);

    testsupport::ScopedMaildir maildir;
    struct Road {
        const char* name;
        quint8 family, store;
    };
    for (const Road road : {Road{"EML files", 0, 0}, Road{"mail store", 0, 1}, Road{"MSG files", 1, 0}}) {
        SCOPED_TRACE(road.name);
        QTemporaryDir work, dest;
        CStoreExporter exporter;
        ASSERT_EQ(exporter.OpenStoreMemory(store), store::StoreError::None);
        for (const store::StoreFolder& f : exporter.StoreFolders())
            exporter.SetFolderChecked(f.nid, f.name == QLatin1String("F"));
        exporter.SetWorkFolder(work.path() + QLatin1Char('/'));
        Watch watch;
        exporter.SetExportStatus(&watch);
        exporter.SetCancelCallback(&NoteCancelCheck, &watch);
        exporter.SetKeepAliveCallback(&CountRun, &watch);
        // The engine's stand-in reads the handed-over file as the engine would.
        testsupport::RecordingEngine engine;
        exporter.SetOutlookEngine(&engine);

        ASSERT_EQ(exporter.Export(road.family, road.store, 1, dest.path(), 0, 0, QString()), ExportResult::Done);
        ASSERT_EQ(exporter.LastExportSummary().written, 1);

        if (watch.messageEnd < 0)
            watch.messageEnd = watch.runs;
        // Reading the message and composing its file, after its own cancel check...
        EXPECT_GE(watch.atSubject - watch.messageStart, 10);
        // ... and writing it out, before the next one.
        EXPECT_GE(watch.messageEnd - watch.atSubject, 10);

        const QStringList written = MessagesBelow(road.store ? maildir.Root() : dest.path());
        if (road.family == 1) {
            EXPECT_EQ(engine.emlSubjects, QStringList{QStringLiteral("Large")});
        }
        if (road.family == 0) {
            ASSERT_EQ(written.size(), 1);
            IMessage back = LoadMessageFromFile(written[0]);
            ASSERT_TRUE(back);
            ASSERT_EQ(back.GetAttachments().GetCount(), 1);
            EXPECT_TRUE(back.GetAttachments().GetItem(1).GetDecodedContentStream().Read() == large);
        }
    }
}
