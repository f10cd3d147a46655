// Reading ahead of the real walk: the walk's order, the window, passing over, and a stop.
#include "frame/MessageFileWalk.h"
#include "frame/MessageRowReadAhead.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Sub-folders between files, so that the walk leaves a folder and comes back to its parent.
        for (const char* name : {"a.eml", "b/c.eml", "b/d/e.eml", "b/f.eml", "g.eml", "h/i.eml", "j.eml",
                                 "k.eml", "l.eml", "m.eml"})
            Make(QLatin1String(name));
        ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", dir.path() + "/broken.eml"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/pipe.eml").constData(), 0600), 0);
        pool.setMaxThreadCount(3);
    }
    void Make(const QString& relative)
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    /// The files the plain walk reports, in its order.
    QStringList WalkOrder()
    {
        QStringList found;
        CMessageFileWalk walk(true, nullptr, [&](const QString& p) { found << p; });
        walk.ListMessageFiles(dir.path());
        return found;
    }
    static CReportRow Row(const QString& path)
    {
        CReportRow row;
        row.Cell(kColMessageId).text = path;
        return row;
    }

    QTemporaryDir dir;
    QThreadPool pool;
};

TEST_F(ReadAhead, RowsComeInWalkOrderAndAreReadOnOtherThreads)
{
    QThread* window = QThread::currentThread();
    std::atomic<int> onWindow{0};
    std::atomic<int> reads{0};
    const int window4 = 4;
    int mostAhead = 0;
    QStringList taken;
    {
        CMessageRowReadAhead readAhead(pool, [&](const QString& p) {
            onWindow += QThread::currentThread() == window;
            ++reads;
            return Row(p);
        }, window4);
        CMessageFileWalk walk(true, nullptr, [&](const QString& p) {
            mostAhead = qMax(mostAhead, readAhead.Ahead());
            taken << readAhead.Take(p, nullptr).Cell(kColMessageId).text;
        });
        walk.SetFolderRead([&](const QStringList& c) { readAhead.FolderRead(c); });
        walk.ListMessageFiles(dir.path());
    }
    EXPECT_EQ(taken, WalkOrder());
    EXPECT_EQ(onWindow, 0);
    EXPECT_LE(mostAhead, window4 + 1);
    // Only the files and the one link that turned out to lead nowhere are read: no folder, no pipe.
    EXPECT_LE(reads, taken.size() + 1);
    pool.waitForDone();
}

TEST_F(ReadAhead, TheWindowAnswersWhileASlowReadingIsAwaited)
{
    std::atomic<bool> answered{false};
    QStringList taken;
    CMessageRowReadAhead readAhead(pool, [&](const QString& p) {
        // This reading ends only once the walk's pump has run meanwhile (or gives up after ten seconds).
        if (p.endsWith(QStringLiteral("/g.eml")))
            for (int i = 0; i < 1000 && !answered; ++i)
                QThread::msleep(10);
        return Row(p);
    });
    CMessageFileWalk walk(true, nullptr, [&](const QString& p) {
        taken << readAhead.Take(p, [&] { answered = true; }).Cell(kColMessageId).text;
    });
    walk.SetFolderRead([&](const QStringList& c) { readAhead.FolderRead(c); });
    walk.ListMessageFiles(dir.path());
    EXPECT_TRUE(answered);
    EXPECT_EQ(taken, WalkOrder());
}

TEST_F(ReadAhead, AStopKeepsNothingAndWaitsForNoReading)
{
    auto token = std::make_shared<int>(0);
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    QStringList taken;
    QElapsedTimer clock;
    std::thread watchdog([&release] {
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        release = true;
    });
    {
        CMessageRowReadAhead readAhead(pool, [token, &release, &started](const QString& p) {
            ++started;
            if (!p.endsWith(QStringLiteral("/a.eml")))
                while (!release)
                    QThread::msleep(1);
            return Row(p);
        });
        int entries = 0;
        CMessageFileWalk walk(true, [&] { return ++entries > 1; }, [&](const QString& p) {
            taken << readAhead.Take(p, nullptr).Cell(kColMessageId).text;
        });
        walk.SetFolderRead([&](const QStringList& c) { readAhead.FolderRead(c); });
        walk.ListMessageFiles(dir.path());
        while (started < 2)
            QThread::msleep(1);
        clock.start();
    }
    // Going did not wait for the readings that are still blocked (the watchdog frees them after ten seconds).
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(taken, QStringList{dir.path() + QStringLiteral("/a.eml")});
    release = true;
    watchdog.join();
    pool.waitForDone();
    EXPECT_EQ(token.use_count(), 1) << "something of the stopped walk's reading is still held";
}

} // namespace
