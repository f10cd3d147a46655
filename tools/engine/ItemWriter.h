#pragma once
// @short Writes the engine's items one at a time on a thread of its own, so that the engine answers
// the exporter as soon as it has read an item's files and writes it while the next one is prepared.

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace engine {

class CItemWriter
{
public:
    /// Writes one item; false, with the reason in `error`, when it could not be written whole.
    using Job = std::function<bool(QString* error)>;

    CItemWriter();
    /// Finishes the item in hand first.
    ~CItemWriter();
    CItemWriter(const CItemWriter&) = delete;
    CItemWriter& operator=(const CItemWriter&) = delete;

    /// Starts writing an item. The one before it must have been waited for, so that its result is
    /// never passed over.
    void Start(Job job);
    /// Waits for the item in hand: nothing when none was started since the last wait, else whether
    /// it was written (with the reason in `error` when not).
    std::optional<bool> Wait(QString* error = nullptr);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Job m_job;               // the item in hand, until the thread takes it
    bool m_working = false;  // an item was started and its result is not yet taken
    bool m_done = false;     // the item in hand is finished
    bool m_result = false;
    QString m_error;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace engine
