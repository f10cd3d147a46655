// The frame's receiver of the engine program's reports and the rules it applies to them.
#include "export/EngineRecords.h"
#include "export/StoreExporter.h"
#include "frame/MainFrame.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "support/ScopedConfigHome.h"
#include "support/ScopedRuntimeDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Serialises a size report into the bytes the engine program would send.
QByteArray SizeReport(qint64 size)
{
    QByteArray bytes;
    EngineSizeReport{size}.Write(bytes);
    return bytes;
}

// Serialises a file report carrying a store file path and a store name.
QByteArray FileReport(const QString& file, const QString& store)
{
    QByteArray bytes;
    EngineFileReport{file, store}.Write(bytes);
    return bytes;
}

class FrameCopyDataTest : public ::testing::Test
{
protected:
    // The scripted boxes are installed before the frame is built, so any box shown while the frame
    // is constructed goes to the script.
    void SetUp() override
    {
        previousBoxes = SetMessageBoxes(&boxes);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
    }
    void TearDown() override
    {
        // The frame is destroyed before the previous boxes come back, so boxes shown while it is
        // torn down still reach the script.
        frame.reset();
        SetMessageBoxes(previousBoxes);
    }
    QStringList Files() const { return frame->State().savedPstFiles; }
    QStringList Names() const { return frame->State().pstStoreNames; }

    testsupport::ScopedConfigHome home;
    testsupport::ScopedRuntimeDir runtime;
    CScriptedMessageBoxes boxes;
    IMessageBoxes* previousBoxes = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

// A live frame listens under a non-empty title. A second frame gets a different title, and
// destroying the first removes its title and makes the second frame's receiver the main one.
TEST_F(FrameCopyDataTest, TheFrameListensUnderItsOwnTitleWhileItLives)
{
    CCopyDataReceiver* receiver = frame->CopyDataReceiver();
    ASSERT_NE(receiver, nullptr);
    EXPECT_TRUE(receiver->IsListening());
    EXPECT_EQ(MainCopyDataReceiver(), receiver);
    const QString title = receiver->Title();
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(CopyDataReceiverExists(title));

    CMainFrame second;
    EXPECT_NE(second.CopyDataReceiver()->Title(), title);
    frame.reset();
    EXPECT_FALSE(CopyDataReceiverExists(title));
    EXPECT_EQ(MainCopyDataReceiver(), second.CopyDataReceiver());
}

TEST_F(FrameCopyDataTest, ReportsAreIgnoredWhileTheFrameHoldsNoExporter)
{
    // Id 3 carries a size report and id 4 a file report. With no exporter both are answered with 0
    // and change nothing.
    EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), 3, SizeReport(42)), 0u);
    EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), 4, FileReport(QStringLiteral("/d/A.PST"), QStringLiteral("A"))),
              0u);
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(FrameCopyDataTest, SizesAreCheckedAndFileReportsAppendInOrder)
{
    auto* exporter = new CStoreExporter;
    frame->SetExporter(exporter);
    const QByteArray file = FileReport(QStringLiteral("/d/A.PST"), QStringLiteral("A"));
    const struct {
        quint32 id;
        QByteArray bytes;
    } ignored[] = {
        {3, SizeReport(7).left(7)}, {3, SizeReport(7) + '\0'}, {4, file.left(1199)}, {4, file + '\0'},
        {5, SizeReport(7)},        {0x466, file},              {4, QByteArray(1200, 'x')},
    };
    for (const auto& r : ignored)
        EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), r.id, r.bytes), 0u);
    EXPECT_EQ(exporter->ReportedStoreSize(), 0);
    EXPECT_TRUE(Files().isEmpty());

    // Sizes are stored exactly as reported, large or negative.
    EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), 3, SizeReport(0x60000000LL)), 0u);
    EXPECT_EQ(exporter->ReportedStoreSize(), 0x60000000LL);
    EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), 3, SizeReport(-5)), 0u);
    EXPECT_EQ(exporter->ReportedStoreSize(), -5);

    // Each accepted file report appends its path and its store name in arrival order, including a
    // name outside Latin-1.
    EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), 4, file), 0u);
    EXPECT_EQ(frame->OnCopyData(QStringLiteral("engine"), 4,
                                FileReport(QStringLiteral("/d/A (2).PST"), QStringLiteral("\u65e5\u672c"))),
              0u);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("/d/A.PST"), QStringLiteral("/d/A (2).PST")}));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("A"), QStringLiteral("\u65e5\u672c")}));
}

TEST_F(FrameCopyDataTest, ReportsArriveThroughTheFramesSocketAndEventLoop)
{
    auto* exporter = new CStoreExporter;
    frame->SetExporter(exporter);
    const QString title = frame->CopyDataReceiver()->Title();
    std::atomic<bool> done{false};
    bool sent = false;
    // Both answers start at 9, so reading 0 afterwards shows the frame really wrote an answer
    // back.
    quint32 a1 = 9, a2 = 9;
    // The sends wait up to 5000 ms for an answer. The frame can only answer while this thread
    // turns the event loop, so the engine side runs on a thread of its own.
    std::thread engine([&] {
        sent = SendCopyData(title, QStringLiteral("engine"), 3, SizeReport(77), a1, nullptr, 5000)
               && SendCopyData(title, QStringLiteral("engine"), 4, FileReport(QStringLiteral("/d/B.PST"), QStringLiteral("B")),
                               a2, nullptr, 5000);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Events are pumped until the sender finishes, for 10 s at most, so a lost answer fails the
    // test instead of hanging it.
    while (!done && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The thread is joined before sent is read.
    engine.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(a1, 0u);
    EXPECT_EQ(a2, 0u);
    EXPECT_EQ(exporter->ReportedStoreSize(), 77);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("/d/B.PST")});
    EXPECT_EQ(Names(), QStringList{QStringLiteral("B")});
}
