/*
 * Checks that the temporary, module and current folders are non-empty existing directories ending
 * in exactly one '/', and that WithTrailingSeparator adds a '/' only when it is missing and leaves
 * an empty string empty.
 */
#include "platform/Folders.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(Folders, EachEndsWithOneSeparator)
{
    for (const QString& folder : {GetTempFolder(), GetModuleFolder(), GetCurrentFolder()}) {
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.endsWith(QLatin1Char('/'))) << folder.toStdString();
        EXPECT_FALSE(folder.endsWith(QStringLiteral("//"))) << folder.toStdString();
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    }
    EXPECT_EQ(WithTrailingSeparator(QString()), QString());
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/a")), QStringLiteral("/a/"));
}
