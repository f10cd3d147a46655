// A message nested thousands of levels deep keeps its top header's fields in the list's row, which
// the card shows, and in the card's own To.
#include "frame/ListingCells.h"
#include "frame/MessageRowReader.h"
#include "frame/PreviewSelection.h"
#include "support/HostileFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ListingRows, ADeepNestShowsItsTopHeaderInTheRowAndTheCard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep.eml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write(testsupport::hostile::DeepNest(2600)), 0);
    }
    const MessageRowFields row = ReadMessageRowFields(path);
    EXPECT_EQ(row.from, QStringLiteral("Hostile Sender <hostile@example.com>"));
    EXPECT_EQ(row.subject, QStringLiteral("Nested very deep"));
    EXPECT_EQ(row.to, QStringLiteral("Reader <reader@example.com>"));
    EXPECT_EQ(row.dateText, FormatListDate(44999.5));   // Tue, 14 Mar 2023 12:00:00 +0000
    EXPECT_FALSE(row.dateText.isEmpty());
    CPreviewFiles files(dir.path() + QLatin1Char('/'));
    EXPECT_EQ(files.ReadTo(path), QStringLiteral("Reader <reader@example.com>"));
}
