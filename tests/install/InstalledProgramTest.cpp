// The program as `cmake --install` lays it out: its files where it looks for them, and the installed
// viewer run from a read-only prefix on a virtual display, listing the samples, showing each message
// and writing the report, without writing anything into the prefix.

#include "support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAppId = QStringLiteral("tabrix-eml-viewer");
const QString kProgramDir = QStringLiteral("lib/tabrix-eml-viewer");

struct SRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

SRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 120000,
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), const QString& cwd = {})
{
    SRun run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    // A session of its own, so that a run that hangs is ended with everything it started.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return run;
    run.finished = p.waitForFinished(timeoutMs);
    if (!run.finished) {
        ::kill(-pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
    }
    run.exitCode = p.exitCode();
    run.output = p.readAll();
    return run;
}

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

/// The lines of the driver's log that start with `word` and a blank, without them.
QStringList LogLines(const QStringList& log, const QString& word)
{
    QStringList found;
    for (const QString& line : log)
        if (line.startsWith(word + QLatin1Char(' ')))
            found.append(line.mid(word.size() + 1));
    return found;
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

TEST(InstalledProgram, ListsShowsAndReportsTheSamplesWritingNothingIntoItsReadOnlyPrefix)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir prefix;
    QTemporaryDir home;
    ASSERT_EQ(Install(prefix.path()), QString());
    ASSERT_EQ(RunTool(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), prefix.path()}).exitCode, 0);
    const QMap<QString, QString> before = Snapshot(prefix.path());

    const QString samples = testsupport::SourceDir() + QStringLiteral("/samples");
    const QString reportDir = home.filePath(QStringLiteral("reports"));
    const QString bin = home.filePath(QStringLiteral("bin"));
    for (const QString& dir : {reportDir, bin, home.filePath(QStringLiteral("lock")), home.filePath(QStringLiteral("tmp"))})
        ASSERT_TRUE(QDir().mkpath(dir));
    // The report is opened with the desktop's opener; this one only notes what it was given.
    const QString opened = home.filePath(QStringLiteral("opened.txt"));
    QFile opener(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QStringList script {QStringLiteral("folder ") + samples, QStringLiteral("rows 6")};
    for (const SSample& s : kSamples)
        script.append(QStringLiteral("show ") + s.subject + QLatin1Char('\t') + s.shownText);
    script.append(QStringLiteral("report ") + reportDir);
    script.append(QStringLiteral("close"));
    QFile scriptFile(home.filePath(QStringLiteral("drive.txt")));
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write(script.join(QLatin1Char('\n')).toUtf8());
    scriptFile.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("TABRIX_INSTANCE_LOCK_DIR"), home.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("TABRIX_MESSAGEBOX_ANSWER"), QStringLiteral("yes"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(TABRIX_TEST_PLUGIN_DIR));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tabrixdriver"));
    env.insert(QStringLiteral("TABRIX_DRIVE_SCRIPT"), scriptFile.fileName());
    env.insert(QStringLiteral("TABRIX_DRIVE_LOG"), home.filePath(QStringLiteral("drive.log")));

    const SRun viewer = RunTool(QStringLiteral("xvfb-run"),
                            {QStringLiteral("-a"), QStringLiteral("-f"), home.filePath(QStringLiteral("Xauthority")),
                             QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24 -nolisten tcp"),
                             prefix.filePath(QStringLiteral("bin/") + kAppId)},
                            300000, env, home.path());
    QFile logFile(home.filePath(QStringLiteral("drive.log")));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QStringList log = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const std::string context = (log.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromLocal8Bit(viewer.output)).toStdString();
    ASSERT_TRUE(viewer.finished) << context;
    EXPECT_EQ(viewer.exitCode, 0) << context;
    EXPECT_TRUE(LogLines(log, QStringLiteral("failed")).isEmpty()) << context;

    // Listed: all six, the one in the sub-folder with its folder.
    const QStringList rows = LogLines(log, QStringLiteral("row"));
    ASSERT_EQ(rows.size(), 6) << context;
    for (const SSample& s : kSamples)
        EXPECT_EQ(rows.filter(s.subject).size(), 1) << s.subject.toStdString();
    // (The folder column shows paths upper-cased.)
    EXPECT_TRUE(rows.filter(QStringLiteral("From the archive")).value(0).contains((samples + QStringLiteral("/archive")).toUpper()));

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

    // The report: written where it was asked for, holding every row, and opened.
    QFile report(reportDir + QStringLiteral("/VantrelTabrixReport.html"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << context;
    QTextDocument reportPage;
    reportPage.setHtml(QString::fromUtf8(report.readAll()));
    const QString reportText = reportPage.toPlainText();
    for (const SSample& s : kSamples)
        EXPECT_TRUE(reportText.contains(s.subject)) << s.subject.toStdString();
    QFile openedFile(opened);
    for (int i = 0; i < 50 && !openedFile.exists(); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(openedFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(openedFile.readAll()).contains(report.fileName()));

    EXPECT_EQ(Snapshot(prefix.path()), before);
    RunTool(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), prefix.path()});
}

} // namespace
