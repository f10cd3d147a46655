#include "platform/Shell.h"
#include "support/ScopedEnvFolder.h"
#include "support/UrlCatcher.h"
#include "support/WebWait.h"

#include <QDesktopServices>
#include <QFile>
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

// The desktop's opener over a stand-in "xdg-open" (the only program on the PATH): what becomes of the
// page is told later, from the opener's exit, and the call itself returns at once.
TEST(Shell, PageOpenerTellsLaterWhetherAProgramTookThePage)
{
    testsupport::ScopedEnvFolder bin("PATH");
    const QString page = bin.Path() + QStringLiteral("/-a report; rm x.html");
    const QUrl url = QUrl::fromLocalFile(page);
    const struct
    {
        const char* what;
        const char* ending; // of the stand-in's script
        bool opened;
    } cases[] = {
        {"a program took the page", "exit 0", true},
        {"no program for the page", "echo 'xdg-open: no method available' >&2; exit 3", false},
        {"the program it started failed", "exit 4", false},
        {"killed", "kill -9 $$", false},
        // Its failing exit afterwards (the browser closed with an error) tells nothing more.
        {"still running when patience ends: a browser it started shows the page", "/bin/sleep 3; exit 4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString args = bin.Path() + QStringLiteral("/args.txt");
        QFile::remove(args);
        QFile script(bin.Path() + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(args) + "'\n" + c.ending + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        CDesktopPageOpener opener(1000);
        QList<bool> answers;
        opener.Open(url, [&](bool opened) { answers << opened; });
        EXPECT_TRUE(answers.isEmpty()) << "nothing waits for the opener";
        ASSERT_TRUE(testsupport::WaitFor([&] { return !answers.isEmpty(); }, 10000));
        testsupport::WaitFor([] { return false; }, c.opened ? 2500 : 300);
        EXPECT_EQ(answers, QList<bool>{c.opened});
        // The page's address is the opener's one argument, whatever the path holds.
        QFile given(args);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        EXPECT_EQ(given.readAll(), url.toEncoded() + "\n");
    }
}

// Without "xdg-open" the desktop services are asked, which answer at once.
TEST(Shell, PageOpenerWithoutXdgOpenAsksTheDesktopServices)
{
    testsupport::ScopedEnvFolder bin("PATH");
    const QUrl url = QUrl::fromLocalFile(bin.Path() + QStringLiteral("/report.html"));
    CDesktopPageOpener opener;
    QList<bool> answers;
    opener.Open(url, [&](bool opened) { answers << opened; });
    EXPECT_EQ(answers, QList<bool>{false}) << "the offscreen desktop opens nothing";

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    opener.Open(url, [&](bool opened) { answers << opened; });
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(answers, (QList<bool>{false, true}));
    EXPECT_EQ(catcher.urls, QList<QUrl>{url});
}
