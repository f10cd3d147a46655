#pragma once
// @short Runs a program to its end in a session of its own, with a time limit, and keeps what it printed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <unistd.h>

namespace testsupport {

struct SRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

/// Runs `program` with both output channels merged; a run that outlasts `timeoutMs` is ended with
/// everything it started.
inline SRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 120000,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    const QString& cwd = {})
{
    SRun run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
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

} // namespace testsupport
