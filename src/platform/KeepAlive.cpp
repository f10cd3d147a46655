#include "platform/KeepAlive.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>

#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Memory given back in one go: freeing a large buffer's pages takes long.
constexpr quintptr kDiscardBytes = 16 * 1024 * 1024;

struct ThreadHook
{
    CKeepAlive::Hook hook;
    int quiet = 0; // running the hook, or told to keep quiet
};

thread_local ThreadHook t_keepAlive;

} // namespace

CKeepAlive::Scope::Scope(Hook hook)
    : m_previous(std::exchange(t_keepAlive.hook, std::move(hook)))
{
}

CKeepAlive::Scope::~Scope()
{
    t_keepAlive.hook = std::move(m_previous);
}

CKeepAlive::Quiet::Quiet()
{
    ++t_keepAlive.quiet;
}

CKeepAlive::Quiet::~Quiet()
{
    --t_keepAlive.quiet;
}

void CKeepAlive::Tick()
{
    ThreadHook& t = t_keepAlive;
    if (!t.hook || t.quiet > 0)
        return;
    const Quiet running;
    // A copy: the hook may end the scope that installed it.
    const Hook hook = t.hook;
    hook();
}

bool CKeepAlive::IsSet()
{
    return bool(t_keepAlive.hook);
}

void CKeepAlive::Sleep(int ms)
{
    if (!IsSet()) {
        QThread::msleep(ulong(qMax(ms, 0)));
        return;
    }
    const QDeadlineTimer deadline(qMax(ms, 0));
    while (!deadline.hasExpired()) {
        QThread::msleep(ulong(qMin<qint64>(deadline.remainingTime(), kSliceMs)));
        Tick();
    }
}

void CKeepAlive::Discard(void* data, qint64 size)
{
    if (!data || size <= 0)
        return;
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    quintptr begin = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(page - 1);
    // The last slice goes with the buffer itself.
    while (begin + kDiscardBytes < end) {
        ::madvise(reinterpret_cast<void*>(begin), kDiscardBytes, MADV_DONTNEED);
        begin += kDiscardBytes;
        Tick();
    }
}
