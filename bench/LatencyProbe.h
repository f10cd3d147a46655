#pragma once
// @short For the benchmarks: how long a posted event waits for the window's thread, and the process's memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

namespace bench {

/// Posts an event every 20 ms while it runs and keeps the longest wait until one was handled.
class LatencyProbe : public QObject {
public:
    LatencyProbe()
    {
        connect(&m_ticker, &QTimer::timeout, this, &LatencyProbe::Post);
    }
    void Start()
    {
        longestMs = 0;
        answered = 0;
        m_ticker.start(20);
        Post();
    }
    void Stop() { m_ticker.stop(); }

    qint64 longestMs = 0;
    int answered = 0;

protected:
    void customEvent(QEvent*) override
    {
        longestMs = qMax(longestMs, m_posted.elapsed());
        ++answered;
        m_pending = false;
    }

private:
    void Post()
    {
        // One at a time: a wait is measured from when the event was posted to when it was handled.
        if (m_pending)
            return;
        m_pending = true;
        m_posted.restart();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    QTimer m_ticker;
    QElapsedTimer m_posted;
    bool m_pending = false;
};

inline long ProcessKilobytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace bench
