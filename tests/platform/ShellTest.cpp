#include "platform/Shell.h"
#include "support/UrlCatcher.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

using testsupport::UrlCatcher;

TEST(Shell, OpensPathsAndAddressesThroughTheDesktopServices)
{
    UrlCatcher catcher;
    for (const char* scheme : {"https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");

    EXPECT_TRUE(ShellOpen(QStringLiteral("https://www.tabrix.example/")));
    EXPECT_TRUE(ShellOpen(QStringLiteral("mailto:support@tabrix.example")));
    EXPECT_TRUE(ShellOpen(QStringLiteral("/tmp/a file; rm -rf x.chm")));
    EXPECT_FALSE(ShellOpen(QString()));

    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://www.tabrix.example/")));
    EXPECT_EQ(catcher.urls[1].scheme(), QStringLiteral("mailto"));
    // A path stays one local file, whatever characters it holds.
    EXPECT_EQ(catcher.urls[2].toLocalFile(), QStringLiteral("/tmp/a file; rm -rf x.chm"));

    for (const char* scheme : {"https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}
