// The window stays alive during an export: the frame's keep-alive drains its events inside one long
// message, also while the engine takes long over an item.
#include "export/EngineRecords.h"
#include "export/StoreExporter.h"
#include "frame/MainFrame.h"
#include "platform/MessageBox.h"
#include "store/writer/StoreBuilder.h"
#include "support/CopyDataPeer.h"
#include "support/ScopedConfigHome.h"
#include "support/ScopedRuntimeDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace storewriter;
using testsupport::CopyDataPeer;
using testsupport::PeerRecord;

namespace {

// An event type above QEvent::User, so the probe can tell it apart from Qt's own events.
const QEvent::Type kProbeEvent = QEvent::Type(QEvent::User + 901);

// Counts the probes the user-interface thread has answered.
struct Probe : QObject {
    // Atomic so the count can be read safely from a thread other than the one answering the
    // probes.
    std::atomic<int> answered{0};
    bool event(QEvent* e) override
    {
        if (e->type() != kProbeEvent)
            return QObject::event(e);
        ++answered;
        return true;
    }
};

class FrameKeepAlive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousBoxes = SetMessageBoxes(&boxes);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
    }
    void TearDown() override
    {
        // The frame is destroyed before the old message boxes come back, so anything it shows
        // while closing still goes to the scripted boxes.
        frame.reset();
        SetMessageBoxes(previousBoxes);
    }

    testsupport::ScopedConfigHome home;
    testsupport::ScopedRuntimeDir runtime;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(FrameKeepAlive, AnEventPostedMeanwhileIsAnsweredOnceTheIntervalHasPassed)
{
    Probe probe;
    QCoreApplication::postEvent(&probe, new QEvent(kProbeEvent));
    // The wait lets the keep-alive's interval pass, so this one call drains the event that is
    // already queued.
    QThread::msleep(30);
    CMainFrame::KeepExportAlive(frame.get());
    EXPECT_EQ(probe.answered, 1);
}

// The engine holds its answer to the item until the window has answered an event posted after the
// item reached it (or ten seconds have passed): only a window kept alive during the wait passes.
TEST_F(FrameKeepAlive, EventsAreAnsweredWhileTheEngineTakesLongOverAnItem)
{
    CStoreBuilder b;
    SMessage& m = b.Top().AddFolder(QStringLiteral("F")).AddMessage();
    m.subject = QStringLiteral("Slow item");
    m.senderName = QStringLiteral("Ann");
    m.senderEmail = QStringLiteral("ann@example.org");
    m.deliveryTime = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    m.body = QStringLiteral("body");
    QTemporaryDir stores, work, out, engineFolder;
    const QString storePath = stores.filePath(QStringLiteral("Archive.pst"));
    ASSERT_TRUE(b.Write(storePath, EStoreLayout::Unicode64, EStoreEncoding::Permutative));
    // An empty engine file makes the engine folder look usable; the launcher set below replaces
    // the real launch.
    QFile engineFile(engineFolder.filePath(QString::fromLatin1(COutlookEngineLink::kEngineFileName)));
    ASSERT_TRUE(engineFile.open(QIODevice::WriteOnly));

    auto* exporter = new CStoreExporter;
    ASSERT_EQ(exporter->OpenStore(storePath), store::StoreError::None);
    exporter->SetSourceStorePath(storePath);
    exporter->SetWorkFolder(work.path() + QLatin1Char('/'));
    for (const store::StoreFolder& f : exporter->StoreFolders())
        exporter->SetFolderChecked(f.nid, f.name == QLatin1String("F"));
    frame->SetExporter(exporter);

    Probe probe;
    std::atomic<int> items{0};
    std::atomic<bool> answeredWhileWaiting{false};
    std::unique_ptr<CopyDataPeer> engine;
    COutlookEngineLink& link = exporter->EngineLink();
    link.SetEngineFolder(engineFolder.path());
    link.SetLauncher([&](const QString&, const QStringList& arguments) {
        // The peer listens at the address passed as the first argument. Records other than items
        // are acknowledged with 1 immediately.
        engine = std::make_unique<CopyDataPeer>(arguments.value(0), [&](const PeerRecord& r) -> quint32 {
            if (r.id != EngineItemRecord::kId)
                return 1u;
            ++items;
            const int before = probe.answered;
            QCoreApplication::postEvent(&probe, new QEvent(kProbeEvent));
            // Waits in 5 ms steps, for up to ten seconds, until the window answers the probe
            // posted for this item.
            for (int waited = 0; probe.answered == before && waited < 10000; waited += 5)
                QThread::msleep(5);
            answeredWhileWaiting = probe.answered > before;
            return 1u;
        });
        return true;
    });

    ExportOptions options;
    options.outputFamily = 1;
    options.store = 0;
    options.destination = out.path();
    const ExportSummary summary = frame->RunExport(options);
    EXPECT_EQ(summary.result, ExportResult::Done) << summary.failure.toStdString();
    EXPECT_EQ(summary.written, 1);
    EXPECT_EQ(items, 1);
    EXPECT_TRUE(answeredWhileWaiting);
    // The exporter is detached before the fixture destroys the frame.
    frame->SetExporter(nullptr);
}
