/*
 * Runs the viewer under xvfb-run in a home of its own, drives it through a script file, and
 * collects the log it writes. RunDrivenViewer creates the lock and tmp folders, writes the script
 * to drive.txt, deletes any old drive.log, builds an environment that drops the host's display
 * settings and points config, data, cache and temp paths into home, then reads the log back as
 * non-empty lines. NoDisplay separates a run that could not start Xvfb from a real failure.
 * LogLines picks out log lines by their leading word.
 */
#include "support/DrivenViewer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace testsupport {

bool SDrivenRun::NoDisplay() const
{
    // A run counts as lacking a display only when no log was written and xvfb-run reported that
    // Xvfb failed.
    return log.isEmpty() && viewer.output.contains("Xvfb failed to start");
}

SDrivenRun RunDrivenViewer(const QString& program, const QString& home, const QStringList& script,
                           const QString& pathFirst, int timeoutMs)
{
    const QDir dir(home);
    for (const char* sub : {"lock", "tmp"})
        dir.mkpath(QLatin1String(sub));
    QFile scriptFile(dir.filePath(QStringLiteral("drive.txt")));
    scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    scriptFile.write(script.join(QLatin1Char('\n')).toUtf8());
    scriptFile.close();
    const QString logPath = dir.filePath(QStringLiteral("drive.log"));
    // Removing the old log ensures the lines read afterwards come only from this run.
    QFile::remove(logPath);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the host display variables removed, the viewer can reach only the Xvfb server.
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    // Programs in pathFirst take precedence over same-named programs elsewhere on PATH.
    if (!pathFirst.isEmpty())
        env.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    // These variables give the program its lock folder, script path and log path, and load the
    // tabrixdriver generic plugin from the test plugin directory.
    env.insert(QStringLiteral("TABRIX_INSTANCE_LOCK_DIR"), dir.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("TABRIX_MESSAGEBOX_ANSWER"), QStringLiteral("yes"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(TABRIX_TEST_PLUGIN_DIR));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tabrixdriver"));
    env.insert(QStringLiteral("TABRIX_DRIVE_SCRIPT"), scriptFile.fileName());
    env.insert(QStringLiteral("TABRIX_DRIVE_LOG"), logPath);

    SDrivenRun run;
    // -a picks a free server number, -f keeps the auth file inside home, and -s sets a 1600x1000
    // screen at 24 bits with TCP turned off.
    run.viewer = RunTool(QStringLiteral("xvfb-run"),
                         {QStringLiteral("-a"), QStringLiteral("-f"), dir.filePath(QStringLiteral("Xauthority")),
                          QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24 -nolisten tcp"), program},
                         timeoutMs, env, home);
    QFile logFile(logPath);
    // If no log was written, the open fails, readAll yields nothing, and run.log stays empty.
    logFile.open(QIODevice::ReadOnly);
    run.log = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The log and the tool output are joined so that assertion messages can show both.
    run.context = (run.log.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromLocal8Bit(run.viewer.output))
                      .toStdString();
    return run;
}

// For example, with word "click", the line "click OK" yields "OK". The required space means
// "clicked x" does not match.
QStringList LogLines(const QStringList& log, const QString& word)
{
    QStringList found;
    for (const QString& line : log)
        if (line.startsWith(word + QLatin1Char(' ')))
            found.append(line.mid(word.size() + 1));
    return found;
}

} // namespace testsupport
