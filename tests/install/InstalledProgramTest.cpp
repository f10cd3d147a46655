// The program as `cmake --install` lays it out: its files where it looks for them, and the installed
// viewer run from a read-only prefix on a virtual display, listing the samples, showing each message,
// writing the report and saving a built store through the installed engine, without writing anything
// into the prefix.

#include "export/OutlookEngineLink.h"
#include "support/EngineComparison.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/MsgReaders.h"
#include "support/DrivenViewer.h"

#include <QDir>
#include <QUrl>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAppId = QStringLiteral("tabrix-eml-viewer");
const QString kProgramDir = QStringLiteral("lib/tabrix-eml-viewer");

using testsupport::LogLines;
using testsupport::RunTool;
using testsupport::SRun;

/// Every entry under a folder with what a write would change: kind, size, mode and times.
QMap<QString, QString> Snapshot(const QString& root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        entries.insert(QDir(root).relativeFilePath(path),
                       QStringLiteral("%1 %2 %3 %4.%5 %6.%7")
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_size)
                           .arg(st.st_nlink)
                           .arg(st.st_mtim.tv_sec)
                           .arg(st.st_mtim.tv_nsec)
                           .arg(st.st_ctim.tv_sec)
                           .arg(st.st_ctim.tv_nsec));
    }
    return entries;
}

QString Install(const QString& prefix)
{
    const SRun run = RunTool(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(TABRIX_BUILD_DIR),
                                                    QStringLiteral("--prefix"), prefix});
    return run.finished && run.exitCode == 0 ? QString() : QString::fromLocal8Bit(run.output);
}

TEST(Install, PutsTheProgramItsCompanionsTheDesktopEntryAndTheIconsInPlace)
{
    QTemporaryDir prefix;
    ASSERT_EQ(Install(prefix.path()), QString());
    const QString programDir = prefix.filePath(kProgramDir);

    // The viewer is reached through bin/ and lives with its companions in its own folder.
    const QFileInfo link(prefix.filePath(QStringLiteral("bin/") + kAppId));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(programDir + QLatin1Char('/') + kAppId).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(programDir + QLatin1Char('/') + kAppId).isExecutable());
    // The build folder's bin/ is the program's folder when run from the build: both hold the same
    // files (the viewer, tabrixcore, the engine when it is built, and everything from resources/beside).
    const QStringList built = QDir(testsupport::BinDir()).entryList(QDir::Files);
    const QStringList beside = QDir(testsupport::SourceDir() + QStringLiteral("/resources/beside")).entryList(QDir::Files);
    EXPECT_TRUE(beside.contains(QStringLiteral("SelFolder.mht")));
    for (const QString& name : built + beside)
        EXPECT_TRUE(QFile::exists(programDir + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(QDir(programDir).entryList(QDir::Files), built);

    // The installed viewer loads the tabrixcore beside it, not the build tree's.
    const SRun ldd = RunTool(QStringLiteral("ldd"), {programDir + QLatin1Char('/') + kAppId});
    const QString libraries = QString::fromLocal8Bit(ldd.output);
    EXPECT_TRUE(libraries.contains(QStringLiteral("libtabrixcore.so => ") + programDir + QStringLiteral("/libtabrixcore.so")))
        << libraries.toStdString();
    // The engine loads neither the viewer's library nor Qt's widgets and browser, so that it starts soon.
    const QString engine = programDir + QLatin1Char('/') + QString::fromLatin1(COutlookEngineLink::kEngineFileName);
    ASSERT_TRUE(QFileInfo(engine).isExecutable());
    const QString engineLibraries = QString::fromLocal8Bit(RunTool(QStringLiteral("ldd"), {engine}).output);
    for (const char* heavy : {"libtabrixcore", "libQt6Widgets", "libQt6WebEngine"})
        EXPECT_FALSE(engineLibraries.contains(QLatin1String(heavy))) << engineLibraries.toStdString();

    const QString desktop = prefix.filePath(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"));
    QFile entry(desktop);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + prefix.filePath(QStringLiteral("bin/") + kAppId) + QLatin1Char('"')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Icon=") + kAppId));
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const SRun validate = RunTool(QStringLiteral("desktop-file-validate"), {desktop});
        EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    }

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage icon(prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kAppId + QStringLiteral(".png")));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

struct SSample {
    QString subject;
    QString shownText;
    QString attachments;
};
const SSample kSamples[] = {
    {QStringLiteral("Welcome to the EML viewer"), QStringLiteral("every message file in it"), {}},
    {QStringLiteral("Spring newsletter with an inline picture"), QStringLiteral("open again"), {}},
    {QStringLiteral("Invoice 2025-031 with three attachments"), QStringLiteral("attached are the invoice"),
     QStringLiteral("invoice-2025-031.pdf, quarter-chart.png, delivery-notes.txt")},
    {QStringLiteral("会議のお知らせ（四月）"), QStringLiteral("三階の会議室"), {}},
    {QStringLiteral("Fwd: Travel plans"), QStringLiteral("Forwarding Marc"), QStringLiteral("Travel plans.eml")},
    {QStringLiteral("From the archive: last year's planning notes"), QStringLiteral("planning day"), {}},
};

/// A fresh install made read-only, a private home, and runs of the installed viewer on a virtual
/// display driven by the driver plugin; on destruction the prefix is given back its write bits.
class InstalledViewer
{
public:
    InstalledViewer()
    {
        installed = Install(prefix.path());
        if (!installed.isEmpty())
            return;
        const SRun chmod = RunTool(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), prefix.path()});
        if (!chmod.finished || chmod.exitCode != 0)
            installed = QStringLiteral("the prefix could not be made read-only: ") + QString::fromLocal8Bit(chmod.output);
        before = Snapshot(prefix.path());
        QDir().mkpath(Bin());
        // The desktop's opener only notes what it was given; for the second page it finds no
        // program, as on a machine without a web browser.
        QFile opener(Bin() + QStringLiteral("/xdg-open"));
        opener.open(QIODevice::WriteOnly);
        const QByteArray opened = "'" + QFile::encodeName(Opened()) + "'";
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + opened + "\n"
                     "if [ \"$(wc -l < " + opened + ")\" -eq 2 ]; then exit 3; fi\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~InstalledViewer() { RunTool(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), prefix.path()}); }

    QString Bin() const { return home.filePath(QStringLiteral("bin")); }
    QString Opened() const { return home.filePath(QStringLiteral("opened.txt")); }
    QString ProgramDir() const { return prefix.filePath(kProgramDir); }

    /// Runs the installed viewer through the driver's script; the driver's log, and in `context`
    /// the log and the program's output for failure messages.
    QStringList Run(const QStringList& script, std::string& context, SRun& viewer)
    {
        testsupport::SDrivenRun run = testsupport::RunDrivenViewer(
            prefix.filePath(QStringLiteral("bin/") + kAppId), home.path(), script, Bin());
        viewer = run.viewer;
        context = run.context;
        return run.log;
    }

    QTemporaryDir prefix, home;
    QString installed; ///< what the install said when it failed
    QMap<QString, QString> before;
};

TEST(InstalledProgram, ListsShowsAndReportsTheSamplesWritingNothingIntoItsReadOnlyPrefix)
{
    REQUIRE_XVFB();
    InstalledViewer installed;
    ASSERT_EQ(installed.installed, QString());
    const QString samples = testsupport::SourceDir() + QStringLiteral("/samples");
    const QString reportDir = installed.home.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(reportDir));

    QStringList script {QStringLiteral("folder ") + samples, QStringLiteral("rows 6")};
    for (const SSample& s : kSamples)
        script.append(QStringLiteral("show ") + s.subject + QLatin1Char('\t') + s.shownText);
    script.append(QStringLiteral("report ") + reportDir);
    script.append(QStringLiteral("report ") + reportDir);
    script.append(QStringLiteral("hold 2"));
    script.append(QStringLiteral("close"));
    std::string context;
    SRun viewer;
    const QStringList log = installed.Run(script, context, viewer);
    ASSERT_TRUE(viewer.finished) << context;
    EXPECT_EQ(viewer.exitCode, 0) << context;
    EXPECT_TRUE(LogLines(log, QStringLiteral("failed")).isEmpty()) << context;

    // Listed: all six, the one in the sub-folder with its folder.
    const QStringList rows = LogLines(log, QStringLiteral("row"));
    ASSERT_EQ(rows.size(), 6) << context;
    for (const SSample& s : kSamples)
        EXPECT_EQ(rows.filter(s.subject).size(), 1) << s.subject.toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("From the archive")).value(0).contains(samples + QStringLiteral("/archive")));

    // Shown: each message's text in the preview, and its attachments named.
    const QStringList shown = LogLines(log, QStringLiteral("shown"));
    ASSERT_EQ(shown.size(), 6) << context;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(shown[i].startsWith(kSamples[i].subject));
        QStringList named = shown[i].section(QStringLiteral("\tattachments "), 1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        QStringList expected = kSamples[i].attachments.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        named.sort();
        expected.sort();
        EXPECT_EQ(named, expected) << shown[i].toStdString();
    }

    // The report: written where it was asked for, holding every row, and opened; the second one,
    // which no program opened, named in a box.
    QFile report(reportDir + QStringLiteral("/VantrelTabrixReport.html"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << context;
    QTextDocument reportPage;
    reportPage.setHtml(QString::fromUtf8(report.readAll()));
    const QString reportText = reportPage.toPlainText();
    for (const SSample& s : kSamples)
        EXPECT_TRUE(reportText.contains(s.subject)) << s.subject.toStdString();
    QFile openedFile(installed.Opened());
    for (int i = 0; i < 50 && !openedFile.exists(); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(openedFile.open(QIODevice::ReadOnly));
    const QString second = reportDir + QStringLiteral("/VantrelTabrixReport(0).html");
    EXPECT_EQ(QString::fromUtf8(openedFile.readAll()),
              QUrl::fromLocalFile(report.fileName()).toString(QUrl::FullyEncoded) + QLatin1Char('\n')
                  + QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
    const QString output = QString::fromLocal8Bit(viewer.output);
    EXPECT_EQ(output.count(QStringLiteral("no program could open it")), 1) << context;
    EXPECT_TRUE(output.contains(QStringLiteral("Tabrix EML Viewer: The report was saved, but no program could open it:\n") + second))
        << context;

    EXPECT_EQ(Snapshot(installed.prefix.path()), installed.before);
}

// The installed program's export road: a built store saved as a PST and as MSG files through the
// engine installed beside the viewer, which the link finds through the program's own folder; the
// output read by readpst, pffexport, msgconvert and olefile holds what the EML road writes, and the
// read-only prefix is left as it was. A save that fails says which items it lost.
TEST(InstalledProgram, SavesABuiltStoreThroughTheInstalledEngineWritingNothingIntoItsPrefix)
{
    REQUIRE_XVFB();
    InstalledViewer installed;
    ASSERT_EQ(installed.installed, QString());
    const QString store = installed.home.filePath(QStringLiteral("Archive.pst"));
    ASSERT_TRUE(enginetest::ItemsStore().Write(store, storewriter::EStoreLayout::Unicode64,
                                               storewriter::EStoreEncoding::Permutative));
    const QString pstOut = installed.home.filePath(QStringLiteral("pst"));
    const QString msgOut = installed.home.filePath(QStringLiteral("msg"));
    ASSERT_TRUE(QDir().mkpath(pstOut) && QDir().mkpath(msgOut));
    // Folders of the user's where the first item's file would go: that item and the rest are lost.
    const QString blockedOut = installed.home.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blockedOut + QStringLiteral("/Top of Personal Folders/Inbox/1.msg")));

    std::string context;
    SRun viewer;
    const QStringList log = installed.Run({QStringLiteral("save ") + store + QStringLiteral("\tpst\t") + pstOut,
                                           QStringLiteral("save ") + store + QStringLiteral("\tmsg\t") + msgOut,
                                           QStringLiteral("save ") + store + QStringLiteral("\tmsg\t") + blockedOut,
                                           QStringLiteral("close")},
                                          context, viewer);
    ASSERT_TRUE(viewer.finished) << context;
    EXPECT_EQ(viewer.exitCode, 0) << context;
    EXPECT_TRUE(LogLines(log, QStringLiteral("failed")).isEmpty()) << context;

    // The code that ran is the installed one, and the engine it started is the installed engine.
    const QString programDir = QFileInfo(installed.ProgramDir()).canonicalFilePath();
    const QStringList libraries = LogLines(log, QStringLiteral("library"));
    EXPECT_EQ(libraries.size(), 3) << context;
    for (const QString& library : libraries)
        EXPECT_EQ(QFileInfo(library).canonicalFilePath(), programDir + QStringLiteral("/libtabrixcore.so")) << context;
    EXPECT_EQ(LogLines(log, QStringLiteral("module folder")).value(0), installed.ProgramDir() + QLatin1Char('/')) << context;
    const QString engine = installed.ProgramDir() + QLatin1Char('/') + QString::fromLatin1(COutlookEngineLink::kEngineFileName);
    EXPECT_EQ(LogLines(log, QStringLiteral("engine")), (QStringList{engine, engine, engine})) << context;

    // The save that failed said so, naming the items it lost, each with its reason.
    const QStringList boxes = LogLines(log, QStringLiteral("box"));
    ASSERT_EQ(boxes.size(), 1) << context;
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Saving failed: "))) << context;
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("\\n\\nNot saved, or saved damaged:\\n\"Html mail\": the engine could "
                                                 "not write it after it had taken it.\\n\"Text mail\": the engine did "
                                                 "not take it.\\n")))
        << context;
    EXPECT_TRUE(QFileInfo(blockedOut + QStringLiteral("/Top of Personal Folders/Inbox/1.msg")).isDir());

    // The others ended in their result dialogs.
    const QStringList saved = LogLines(log, QStringLiteral("saved"));
    ASSERT_EQ(saved.size(), 2) << context;
    const QString pst = pstOut + QStringLiteral("/ARCHIVE.PST");
    EXPECT_EQ(saved[0], QStringLiteral("CDlgSavedPstFiles\tNew PST file (s) has been saved successfully. Open MS Outlook to "
                                       "check the recovered data.\\r\\nPST file (s) saved to the following location on your "
                                       "drive:\t")
                            + pstOut + QStringLiteral("/\t") + pst + QStringLiteral("|ARCHIVE"));
    EXPECT_EQ(saved[1], QStringLiteral("CDlgSavedFiles\tMSG files have been saved successfully to the following location:\t")
                            + msgOut + QLatin1Char('/'));

    if (enginetest::HaveStoreReaders()) {
        EXPECT_GT(enginetest::ExpectPstsMatchEmlRoad(store, {pst}), 0);
    } else {
        EXPECT_TRUE(QFileInfo(pst).size() > 0);
    }
    if (testsupport::HaveMsgconvert()) {
        EXPECT_GT(enginetest::ExpectMsgsMatchEmlRoad(store, msgOut), 0);
    }
    EXPECT_EQ(Snapshot(installed.prefix.path()), installed.before);
}

} // namespace
