// The preview as a user sees it: the whole program on a virtual X display (xcb), a folder of three
// HTML messages whose pages are each one colour (one of them with a style that changes everything
// it draws), the machine loaded with more busy threads than it has cores, and Up/Down pressed as real
// X input. The driver grabs the screen's pixels from the moment each key arrives until the page is
// shown; under the card, the body shows the message the card shows, or the empty page, and never
// another message's page.

#include "support/DrivenViewer.h"
#include "support/Fixtures.h"
#include "support/LongTable.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRgb>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

struct SMessage {
    const char* file;
    QString subject; ///< lengths far apart, so that the card's Subject line tells the messages apart
    QRgb colour;     ///< of its page on the screen
    const char* html;
};
const SMessage kMessages[] = {
    {"red.eml", QStringLiteral("Red"), 0xc00000, "<html><body style=\"margin:0;background:#c00000\"></body></html>"},
    {"green.eml", QStringLiteral("Green page, a message with a longer Subject line"), 0x00a000,
     "<html><body style=\"margin:0;background:#00a000\"></body></html>"},
    {"blue.eml", QStringLiteral("Blue page, the message whose Subject line is the longest of the three by far"),
     0x0000c0, "<html style=\"filter:invert(100%)\"><body style=\"margin:0;background:#ffff3f\"></body></html>"},
};
constexpr QRgb kEmpty = 0xffffff;
constexpr int kMessageCount = int(std::size(kMessages));

void WriteMessage(const QString& folder, const SMessage& m)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(m.file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("From: Sender <sender@example.com>\r\nTo: reader@example.com\r\nSubject: " + m.subject.toUtf8()
            + "\r\nDate: Tue, 14 Mar 2023 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/html; charset=utf-8\r\n\r\n"
            + m.html + "\r\n");
}

/// More busy threads than the machine has cores, for as long as it lives.
class CpuLoad
{
public:
    CpuLoad()
    {
        const int cores = qMax(1, QThread::idealThreadCount());
        for (int i = 0; i < cores + cores / 2 + 1; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

/// One grab of the preview as the driver logged it.
struct SGrab {
    int key = 0;
    int ms = 0;
    int ink = -1; ///< right end of the card's Subject line
    QHash<QRgb, int> body;
    int sampled = 0;
};

QList<SGrab> ParseGrabs(const QStringList& lines)
{
    QList<SGrab> grabs;
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 5 || f[2] != QLatin1String("card") || f[4] != QLatin1String("body"))
            continue;
        SGrab g;
        g.key = f[0].toInt();
        g.ms = f[1].toInt();
        g.ink = f[3].toInt();
        for (int i = 5; i < f.size(); ++i) {
            const QRgb rgb = f[i].section(QLatin1Char('='), 0, 0).toUInt(nullptr, 16);
            const int n = f[i].section(QLatin1Char('='), 1).toInt();
            g.body[rgb] += n;
            g.sampled += n;
        }
        grabs.append(g);
    }
    return grabs;
}

int MessageOfColour(QRgb rgb)
{
    for (int m = 0; m < kMessageCount; ++m)
        if (kMessages[m].colour == rgb)
            return m;
    return -1;
}

} // namespace

TEST(PreviewOnScreen, SteppingThroughAFolderUnderLoadNeverShowsAnotherMessagesPage)
{
    REQUIRE_XVFB();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("mail"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const SMessage& m : kMessages)
        WriteMessage(folder, m);

    // Down, Down, Up, Up, ... from the red message: each key selects a neighbour (or, at an end of the
    // list, stays), and its page replaces the one shown.
    constexpr int kKeys = 24;
    QStringList keys;
    for (int i = 0; i < kKeys; ++i)
        keys.append(i % 4 < 2 ? QStringLiteral("Down") : QStringLiteral("Up"));
    QStringList script{QStringLiteral("folder ") + folder, QStringLiteral("rows 3"),
                       QStringLiteral("show ") + kMessages[0].subject + QLatin1Char('\t'), QStringLiteral("hold 2")};
    for (const QString& key : keys)
        script.append(QStringLiteral("key ") + key + QStringLiteral(" 1200"));
    script.append(QStringLiteral("close"));

    testsupport::SDrivenRun run;
    {
        CpuLoad load;
        run = testsupport::RunDrivenViewer(testsupport::BinDir() + QStringLiteral("/tabrix-eml-viewer"), home.path(),
                                           script, {}, 600000);
    }
    if (run.NoDisplay())
        GTEST_SKIP() << "no X server could be started: " << run.viewer.output.toStdString();
    ASSERT_TRUE(run.viewer.finished) << run.context;
    ASSERT_TRUE(testsupport::LogLines(run.log, QStringLiteral("failed")).isEmpty()) << run.context;

    // Which message each key selected, from the order the list shows them in.
    QList<int> order;
    for (const QString& row : testsupport::LogLines(run.log, QStringLiteral("row")))
        for (int m = 0; m < kMessageCount; ++m)
            if (row.contains(kMessages[m].subject + QLatin1Char('\t')))
                order.append(m);
    ASSERT_EQ(order.size(), kMessageCount) << run.context;
    QList<int> selected{0}; // selected[k]: the message selected after key k (0: before the first)
    int at = int(order.indexOf(0));
    for (const QString& key : keys) {
        at = qBound(0, at + (key == QLatin1String("Down") ? 1 : -1), kMessageCount - 1);
        selected.append(order[at]);
    }

    const QList<SGrab> grabs = ParseGrabs(testsupport::LogLines(run.log, QStringLiteral("grab")));
    QHash<int, QList<SGrab>> byKey;
    for (const SGrab& g : grabs)
        byKey[g.key].append(g);
    ASSERT_EQ(byKey.size(), kKeys) << run.context;

    // The card's Subject line of each message, as the last grab of each key shows it.
    QHash<int, int> inkOf;
    for (int k = 1; k <= kKeys; ++k) {
        const int m = selected[k];
        const int ink = byKey[k].last().ink;
        ASSERT_TRUE(!inkOf.contains(m) || qAbs(inkOf[m] - ink) <= 2) << "the card of one message is drawn two ways";
        inkOf[m] = ink;
    }
    ASSERT_EQ(inkOf.size(), kMessageCount) << run.context;
    for (int m = 0; m < kMessageCount; ++m)
        for (int n = m + 1; n < kMessageCount; ++n)
            ASSERT_GT(qAbs(inkOf[m] - inkOf[n]), 4) << "two cards look alike";
    const auto cardMessage = [&](int ink) {
        for (auto it = inkOf.cbegin(); it != inkOf.cend(); ++it)
            if (qAbs(it.value() - ink) <= 2)
                return it.key();
        return -1;
    };

    int wrongPage = 0, strange = 0, wrongCard = 0, notShown = 0;
    QSet<int> keysWithWrongPage;
    QStringList seen;
    const auto note = [&](const SGrab& g, const char* what) {
        if (seen.size() < 12)
            seen.append(QStringLiteral("key %1 +%2 ms: %3").arg(g.key).arg(g.ms).arg(QLatin1String(what)));
    };
    for (int k = 1; k <= kKeys; ++k) {
        for (const SGrab& g : byKey[k]) {
            const int card = cardMessage(g.ink);
            if (card != selected[k] && card != selected[k - 1]) {
                ++wrongCard;
                note(g, "the card shows neither the message selected nor the one before");
            }
            bool other = false, page = false;
            for (auto it = g.body.cbegin(); it != g.body.cend(); ++it) {
                const int m = MessageOfColour(it.key());
                other = other || (m != card && m >= 0);
                page = page || (m < 0 && it.key() != kEmpty);
            }
            if (other) {
                ++wrongPage;
                keysWithWrongPage.insert(k);
                note(g, "under the card, the page of another message");
            }
            if (page) {
                ++strange;
                note(g, "under the card, neither a message's page nor the empty page");
            }
        }
        // The page was shown in the end.
        const SGrab& last = byKey[k].last();
        if (cardMessage(last.ink) != selected[k] || last.body.value(kMessages[selected[k]].colour) < last.sampled * 95 / 100) {
            ++notShown;
            note(last, "the selected message's page is not shown");
        }
    }
    EXPECT_EQ(wrongPage, 0) << "of " << grabs.size() << " grabs, after " << keysWithWrongPage.size() << " of "
                            << kKeys << " keys\n" << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(strange, 0) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(wrongCard, 0) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(notShown, 0) << seen.join(QLatin1Char('\n')).toStdString();
}

namespace {

/// A message whose page is one colour, and the subject its row is found by.
struct SPlainPage {
    const char* file;
    const char* subject;
    QRgb colour;
};

void WriteHtmlMessage(const QString& folder, const char* file, const char* subject, const QByteArray& html)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("From: Sender <sender@example.com>\r\nTo: reader@example.com\r\nSubject: ") + subject
            + "\r\nDate: Tue, 14 Mar 2023 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/html; charset=utf-8\r\n\r\n"
            + html + "\r\n");
}

/// Dark grey to black: the table's lines and letters, and no page's colour.
bool IsInk(QRgb rgb)
{
    const int high = qMax(qRed(rgb), qMax(qGreen(rgb), qBlue(rgb)));
    const int low = qMin(qRed(rgb), qMin(qGreen(rgb), qBlue(rgb)));
    return high < 128 && high - low < 32;
}

int Median(QList<int> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (values[(n - 1) / 2] + values[n / 2]) / 2;
}

} // namespace

// A small message selected right after a large one shows about as soon as it does right after a small
// message: the large page's work is dropped, not waited for, both when the keys come at once (the
// large page is still being made) and when the second comes a moment later (the engine is at work on
// it). Each step is timed from the window's receiving its last key to the first grab that shows the
// small page, against the same step from a small message in the same run; the large page never shows.
TEST(PreviewOnScreen, ASmallMessageRightAfterALargeOneShowsAboutAsSoonAsAfterASmallOne)
{
    REQUIRE_XVFB();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("mail"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // In the list's order (by file name): red, the table, green, blue, yellow.
    const SPlainPage red{"a-red.eml", "Red", 0xc00000};
    const SPlainPage green{"c-green.eml", "Green", 0x00a000};
    const SPlainPage blue{"d-blue.eml", "Blue", 0x0000c0};
    const SPlainPage yellow{"e-yellow.eml", "Yellow", 0xe0e000};
    for (const SPlainPage& m : {red, green, blue, yellow})
        WriteHtmlMessage(folder, m.file, m.subject,
                         "<html><body style=\"margin:0;background:#" + QByteArray::number(m.colour, 16).rightJustified(6, '0')
                             + "\"></body></html>");
    WriteHtmlMessage(folder, "b-table.eml", "A long table", testsupport::LongTableHtml());

    // Each round, from red: the table and green at once, blue and yellow at once, back to red; the
    // table, a moment later green, then blue, a moment later yellow, back to red.
    constexpr int kRounds = 4;
    constexpr int kStepsPerRound = 6;
    QStringList script{QStringLiteral("folder ") + folder, QStringLiteral("rows 5"),
                       QStringLiteral("show Red\t"), QStringLiteral("hold 2")};
    for (int round = 0; round < kRounds; ++round)
        script << QStringLiteral("key Down,Down 600") << QStringLiteral("key Down,Down 600")
               << QStringLiteral("key Up,Up,Up,Up 600") << QStringLiteral("press Down") << QStringLiteral("hold 0.3")
               << QStringLiteral("key Down 600") << QStringLiteral("press Down") << QStringLiteral("hold 0.3")
               << QStringLiteral("key Down 600") << QStringLiteral("key Up,Up,Up,Up 600");
    script.append(QStringLiteral("close"));

    const testsupport::SDrivenRun run = testsupport::RunDrivenViewer(
        testsupport::BinDir() + QStringLiteral("/tabrix-eml-viewer"), home.path(), script, {}, 600000);
    if (run.NoDisplay())
        GTEST_SKIP() << "no X server could be started: " << run.viewer.output.toStdString();
    ASSERT_TRUE(run.viewer.finished) << run.context;
    ASSERT_TRUE(testsupport::LogLines(run.log, QStringLiteral("failed")).isEmpty()) << run.context;
    const QStringList rows = testsupport::LogLines(run.log, QStringLiteral("row"));
    ASSERT_EQ(rows.size(), 5) << run.context;
    const char* const order[] = {"Red", "A long table", "Green", "Blue", "Yellow"};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(rows[i].contains(QLatin1String(order[i]) + QLatin1Char('\t'))) << run.context;

    QHash<int, QList<SGrab>> byStep;
    for (const SGrab& g : ParseGrabs(testsupport::LogLines(run.log, QStringLiteral("grab"))))
        byStep[g.key].append(g);
    ASSERT_EQ(byStep.size(), kRounds * kStepsPerRound) << run.context;
    // The time to the first grab that shows the page; any grab with the table's ink is noted.
    QStringList tableSeen;
    const auto shownAfter = [&](int step, QRgb colour) {
        int ms = -1;
        for (const SGrab& g : byStep.value(step)) {
            for (auto it = g.body.cbegin(); it != g.body.cend(); ++it)
                if (IsInk(it.key()) && tableSeen.size() < 12)
                    tableSeen.append(QStringLiteral("step %1 +%2 ms").arg(step).arg(g.ms));
            if (ms < 0 && g.body.value(colour) >= g.sampled * 95 / 100)
                ms = g.ms;
        }
        return ms;
    };
    // Each pair of steps: the one after the table and the one after blue, in every round.
    struct SPair {
        const char* what;
        int largeStep, smallStep; // within a round, from 1
    };
    const SPair pairs[] = {{"at once", 1, 2}, {"a moment later", 4, 5}};
    for (const SPair& pair : pairs) {
        QList<int> afterLarge, afterSmall;
        QStringList seen;
        for (int round = 0; round < kRounds; ++round) {
            afterLarge.append(shownAfter(kStepsPerRound * round + pair.largeStep, green.colour));
            afterSmall.append(shownAfter(kStepsPerRound * round + pair.smallStep, yellow.colour));
            seen.append(QStringLiteral("round %1: after the table %2 ms, after a small message %3 ms")
                            .arg(round).arg(afterLarge.last()).arg(afterSmall.last()));
            ASSERT_GE(afterLarge.last(), 0) << "green is not shown after the table\n" << run.context;
            ASSERT_GE(afterSmall.last(), 0) << "yellow is not shown after blue\n" << run.context;
        }
        // Grabs come about every 30 ms, so the middle of the rounds is compared; a page shown at once
        // is counted as shown after one pause.
        EXPECT_LE(Median(afterLarge), 3 * qMax(Median(afterSmall), 30))
            << pair.what << "\n" << seen.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(tableSeen.isEmpty()) << "the table's page was seen: " << tableSeen.join(QStringLiteral(", ")).toStdString();
}
