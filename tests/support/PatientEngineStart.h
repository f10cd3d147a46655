#pragma once
// @short Starts the engine program for tests that run the real one: on a loaded machine it may take
// longer to listen than the link's search allows (half a second, then three tries a second apart),
// so the start returns once it listens. The link's own timing is tested with recorded waits.

#include "export/OutlookEngineLink.h"
#include "platform/CopyData.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace testsupport {

/// A launcher for `COutlookEngineLink::SetLauncher`; each program it starts is added to `started`,
/// and its process id kept in `pid`.
inline COutlookEngineLink::Launcher PatientEngineStart(QStringList* started = nullptr, qint64* pid = nullptr)
{
    return [started, pid](const QString& program, const QStringList& arguments) {
        if (started)
            started->append(program);
        if (!QProcess::startDetached(program, arguments, QString(), pid))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!CopyDataReceiverExists(arguments.value(0)) && clock.elapsed() < 60000)
            QThread::msleep(20);
        return true;
    };
}

/// Waits until the engine titled `title` has ended (its receiver goes with it); true when it has.
inline bool EngineEnded(const QString& title, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (CopyDataReceiverExists(title) && clock.elapsed() < timeoutMs)
        QThread::msleep(20);
    return !CopyDataReceiverExists(title);
}

} // namespace testsupport
