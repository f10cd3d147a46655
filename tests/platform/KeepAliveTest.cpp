// The thread's keep-alive hook: who sees it, when a tick runs it, and the waits and writes that tick.
#include "platform/KeepAlive.h"
#include "platform/WholeFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

TEST(KeepAlive, OnlyTheThreadThatSetsTheHookSeesItAndScopesNest)
{
    int outer = 0;
    int inner = 0;
    CKeepAlive::Tick(); // no hook: nothing happens
    EXPECT_FALSE(CKeepAlive::IsSet());
    {
        const CKeepAlive::Scope first([&] { ++outer; });
        CKeepAlive::Tick();
        {
            const CKeepAlive::Scope second([&] { ++inner; });
            CKeepAlive::Tick();
            CKeepAlive::Tick();
        }
        CKeepAlive::Tick();
        bool seenElsewhere = true;
        std::thread([&] {
            seenElsewhere = CKeepAlive::IsSet();
            CKeepAlive::Tick();
        }).join();
        EXPECT_FALSE(seenElsewhere);
    }
    EXPECT_FALSE(CKeepAlive::IsSet());
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 2);
}

TEST(KeepAlive, TicksFromInsideTheHookOrWhileQuietDoNothing)
{
    int runs = 0;
    const CKeepAlive::Scope scope([&] {
        ++runs;
        CKeepAlive::Tick(); // the owner's own pump met more long work
    });
    CKeepAlive::Tick();
    EXPECT_EQ(runs, 1);
    {
        const CKeepAlive::Quiet quiet;
        CKeepAlive::Tick();
    }
    EXPECT_EQ(runs, 1);
    CKeepAlive::Tick();
    EXPECT_EQ(runs, 2);
}

TEST(KeepAlive, WaitsWritesCopiesAndReleasesTickAsTheyGo)
{
    int runs = 0;
    const CKeepAlive::Scope scope([&] { ++runs; });

    CKeepAlive::Sleep(3 * CKeepAlive::kSliceMs);
    EXPECT_GE(runs, 1);

    // Four pieces and a bit: five ticks, and every byte in its place.
    QByteArray data(int(4 * CKeepAlive::kChunkBytes + 100), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("written"));
    CFileWriter writer;
    ASSERT_TRUE(writer.Open(written, CFileWriter::Mode::New));
    runs = 0;
    ASSERT_TRUE(writer.Write(data.constData(), data.size()));
    EXPECT_EQ(runs, 5);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadWholeFile(written), data);

    const QString copied = dir.filePath(QStringLiteral("copied"));
    CFileWriter copier;
    ASSERT_TRUE(copier.Open(copied, CFileWriter::Mode::New));
    runs = 0;
    ASSERT_TRUE(copier.CopyFrom(written));
    EXPECT_EQ(runs, 5);
    ASSERT_TRUE(copier.Close());
    EXPECT_EQ(ReadWholeFile(copied), data);

    // A large buffer about to be freed gives its memory back a slice at a time.
    QByteArray doomed(48 * 1024 * 1024, 'd');
    runs = 0;
    CKeepAlive::Discard(doomed.data(), doomed.size());
    EXPECT_GE(runs, 2);
}
