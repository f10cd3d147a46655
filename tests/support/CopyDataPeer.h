#pragma once
// @short A record receiver on a thread of the test: the other end of the local record channel.

#include "platform/CopyData.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

/// One record as the peer received it.
struct PeerRecord {
    QString sender;
    quint32 id = 0;
    QByteArray bytes;
};

/// Listens under a title on its own thread until destroyed; every record is kept, then answered
/// by the handler (on the peer's thread), or with `defaultAnswer` when there is none.
class CopyDataPeer
{
public:
    using Handler = std::function<quint32(const PeerRecord&)>;

    explicit CopyDataPeer(const QString& title, Handler handler = {}, quint32 defaultAnswer = 1)
        : m_handler(std::move(handler))
        , m_defaultAnswer(defaultAnswer)
    {
        m_thread = std::thread([this, title] { Run(title); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
    }
    ~CopyDataPeer() { Stop(); }
    CopyDataPeer(const CopyDataPeer&) = delete;
    CopyDataPeer& operator=(const CopyDataPeer&) = delete;

    bool Listening() const { return m_listening; }
    /// Asks the peer to stop after the record it handles now (callable from the handler).
    void RequestStop() { m_stop = true; }
    /// Stops listening and ends the thread; the receiver's socket goes with it.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    QList<PeerRecord> Records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    void Run(const QString& title)
    {
        CCopyDataReceiver receiver;
        m_listening = receiver.Listen(title, [this](const QString& sender, quint32 id, const QByteArray& bytes) {
            const PeerRecord record{sender, id, bytes};
            {
                std::lock_guard lock(m_mutex);
                m_records.append(record);
            }
            return m_handler ? m_handler(record) : m_defaultAnswer;
        });
        {
            std::lock_guard lock(m_mutex);
            m_started = true;
        }
        m_ready.notify_all();
        while (m_listening && !m_stop)
            receiver.ServicePending(20);
    }

    Handler m_handler;
    quint32 m_defaultAnswer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listening{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started = false;
    QList<PeerRecord> m_records;
};

} // namespace testsupport
