#include "ItemWriter.h"

#include <QtGlobal>

namespace engine {

CItemWriter::CItemWriter()
    : m_thread([this] { Run(); })
{
}

CItemWriter::~CItemWriter()
{
    Wait();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CItemWriter::Start(Job job)
{
    {
        std::unique_lock lock(m_mutex);
        Q_ASSERT(!m_working);
        // Never two at once, even when misused so (the result of the one before is then passed over).
        m_changed.wait(lock, [this] { return !m_working || m_done; });
        m_job = std::move(job);
        m_working = true;
        m_done = false;
        m_error.clear();
    }
    m_changed.notify_all();
}

std::optional<bool> CItemWriter::Wait(QString* error)
{
    std::unique_lock lock(m_mutex);
    if (!m_working)
        return std::nullopt;
    m_changed.wait(lock, [this] { return m_done; });
    m_working = false;
    if (error)
        *error = m_error;
    return m_result;
}

void CItemWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_job; });
        if (!m_job)
            return;
        Job job = std::move(m_job);
        m_job = nullptr;
        lock.unlock();
        QString error;
        const bool result = job(&error);
        job = nullptr; // the item's bytes go with it, off the engine's answering thread
        lock.lock();
        m_result = result;
        m_error = error;
        m_done = true;
        m_changed.notify_all();
    }
}

} // namespace engine
