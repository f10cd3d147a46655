#include "frame/MessageRowReadAhead.h"

#include <QHash>
#include <atomic>
#include <thread>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {
/// How long the walk waits for a reading before it lets the window answer again.
constexpr std::chrono::milliseconds kWaitSlice{5};
/// Short looks for the awaited reading before the walk sleeps on it, for at most this long: on a busy
/// machine each yield may hand the processor away for a whole time slice.
constexpr int kSpins = 8;
constexpr int kSpinChecks = 50;
constexpr std::chrono::microseconds kSpinTime{500};
}

struct CMessageRowReadAhead::Session : std::enable_shared_from_this<Session> {
    /// Where the walk meets a candidate: the folder (by the order folders were read) and the place in it.
    struct Place {
        int folder = -1;
        qsizetype index = -1;
    };
    struct Slot {
        Place place;
        bool done = false;
        /// Passed over while under way: dropped when its reading ends.
        bool abandoned = false;
        CReportRow row;
    };
    struct Folder {
        int serial = 0;
        QStringList paths;
        qsizetype next = 0;   ///< the next candidate to hand to a reader
    };

    Session(QThreadPool& p, Reader r, int w) : pool(p), reader(std::move(r)), window(w) {}

    /// The next file for a reader: one the walk waits for, else the next candidate of the innermost
    /// folder while the window has room. Called with the lock held.
    bool NextJob(QString& path)
    {
        if (closed)
            return false;
        while (!urgent.empty()) {
            path = urgent.front();
            urgent.pop_front();
            if (slots.contains(path))
                return true;
        }
        if (slots.size() >= window)
            return false;
        while (!folders.empty()) {
            Folder& f = folders.back();
            while (f.next < f.paths.size()) {
                const qsizetype index = f.next++;
                const QString& p = f.paths[index];
                if (slots.contains(p))
                    continue;
                slots.insert(p, Slot{Place{f.serial, index}});
                path = p;
                return true;
            }
            folders.pop_back();
        }
        return false;
    }

    /// Readers stay until the walk's end, waiting for room in the window or for new candidates.
    void StartWorkers()
    {
        const int most = qMax(1, pool.maxThreadCount());
        for (; workers < most && !closed; ++workers)
            pool.start([self = shared_from_this()] { self->Work(); });
    }

    void Work()
    {
        std::unique_lock lock(mutex);
        QString path;
        while (!closed) {
            if (!NextJob(path)) {
                work.wait(lock);
                continue;
            }
            lock.unlock();
            CReportRow row = reader(path);
            lock.lock();
            const auto it = slots.find(path);
            if (it != slots.end()) {
                if (it->abandoned) {
                    slots.erase(it);
                } else {
                    it->row = std::move(row);
                    it->done = true;
                }
            }
            ++completed;
            // Only the reading the walk waits for wakes it.
            if (path == awaited)
                ready.notify_all();
        }
        --workers;
    }

    /// Drops what the walk has passed over once it meets `at`: the candidates before it in its folder
    /// and everything of the folders read after its folder (sub-folders it has finished).
    void PassOverBefore(const Place& at)
    {
        if (at.folder < 0)
            return;
        for (auto it = slots.begin(); it != slots.end();) {
            const Place& p = it->place;
            const bool passed = p.folder > at.folder || (p.folder == at.folder && p.index < at.index);
            if (!passed) {
                ++it;
            } else if (it->done) {
                it = slots.erase(it);
            } else {
                it->abandoned = true;
                ++it;
            }
        }
        while (!folders.empty() && folders.back().serial > at.folder)
            folders.pop_back();
        if (!folders.empty() && folders.back().serial == at.folder)
            folders.back().next = qMax(folders.back().next, at.index + 1);
    }

    QThreadPool& pool;
    const Reader reader;
    const qsizetype window;
    std::mutex mutex;
    std::condition_variable ready;   ///< a reading has ended
    std::condition_variable work;    ///< there may be something to read
    std::vector<Folder> folders;
    QHash<QString, Place> places;
    QHash<QString, Slot> slots;
    std::deque<QString> urgent;
    QString awaited;   ///< the file the walk waits for, if it waits
    std::atomic<quint64> completed{0};   ///< readings ended so far
    int serials = 0;
    int workers = 0;
    bool closed = false;
};

CMessageRowReadAhead::CMessageRowReadAhead(QThreadPool& pool, Reader reader, int window)
    : m_session(std::make_shared<Session>(pool, std::move(reader), qMax(1, window)))
{
}

CMessageRowReadAhead::~CMessageRowReadAhead()
{
    // Readings under way end on their own and find nothing to keep them for.
    std::lock_guard lock(m_session->mutex);
    m_session->closed = true;
    m_session->folders.clear();
    m_session->urgent.clear();
    m_session->slots.clear();
    m_session->places.clear();
    m_session->work.notify_all();
}

void CMessageRowReadAhead::FolderRead(const QStringList& candidates)
{
    Session& s = *m_session;
    std::lock_guard lock(s.mutex);
    const int serial = s.serials++;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        s.places.insert(candidates[i], Session::Place{serial, i});
    s.folders.push_back(Session::Folder{serial, candidates, 0});
    s.StartWorkers();
    s.work.notify_all();
}

CReportRow CMessageRowReadAhead::Take(const QString& path, const std::function<void()>& whileWaiting)
{
    Session& s = *m_session;
    std::unique_lock lock(s.mutex);
    const Session::Place at = s.places.take(path);
    s.PassOverBefore(at);
    auto it = s.slots.find(path);
    if (it == s.slots.end() || it->abandoned) {
        // Not handed out yet (or met out of the announced order): it is the next to read.
        s.slots.insert(path, Session::Slot{at});
        s.urgent.push_back(path);
        s.work.notify_one();
    }
    s.StartWorkers();
    // Other readings ending wake this wait too: the window is let answer by the clock, not by them.
    auto answered = std::chrono::steady_clock::now();
    const auto spinEnd = answered + kSpinTime;
    for (int spins = 0;; ++spins) {
        it = s.slots.find(path);
        if (it != s.slots.end() && it->done)
            break;
        if (spins < kSpins && std::chrono::steady_clock::now() < spinEnd) {
            // A reading usually ends within microseconds, sooner than a sleep and a wake-up take.
            const quint64 seen = s.completed;
            lock.unlock();
            for (int i = 0; i < kSpinChecks && s.completed == seen && std::chrono::steady_clock::now() < spinEnd; ++i)
                std::this_thread::yield();
            lock.lock();
            continue;
        }
        s.awaited = path;
        s.ready.wait_for(lock, kWaitSlice);
        s.awaited.clear();
        if (whileWaiting && std::chrono::steady_clock::now() - answered >= kWaitSlice) {
            lock.unlock();
            whileWaiting();
            lock.lock();
            answered = std::chrono::steady_clock::now();
        }
    }
    CReportRow row = std::move(it->row);
    s.slots.erase(it);
    // Readers are woken in batches, once half the window is free, rather than for every row.
    if (s.slots.size() <= s.window / 2)
        s.work.notify_all();
    return row;
}

int CMessageRowReadAhead::Ahead() const
{
    std::lock_guard lock(m_session->mutex);
    return int(m_session->slots.size());
}
