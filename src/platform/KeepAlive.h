#pragma once
// @short The running thread's keep-alive hook: long work (reading, composing, copying, waiting for
// a peer) calls it every so many bytes or milliseconds, so that the owner of the thread can answer
// its events meanwhile.

#include <QtGlobal>

#include <functional>


class CKeepAlive
{
public:
    using Hook = std::function<void()>;

    /// Bytes that long work reads, writes or copies between two ticks.
    static constexpr qint64 kChunkBytes = 256 * 1024;
    /// The longest a wait goes without a tick.
    static constexpr int kSliceMs = 10;

    /// Makes `hook` this thread's keep-alive while the scope lives; the hook it replaced comes back
    /// when it ends. Other threads never see it.
    class Scope
    {
    public:
        explicit Scope(Hook hook);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Hook m_previous;
    };

    /// Ticks do nothing while it lives: the owner is answering its events itself.
    class Quiet
    {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

    /// Runs this thread's hook, unless there is none or it is already running (a tick from inside
    /// the hook, or while a Quiet lives, does nothing).
    static void Tick();
    /// Whether this thread has a hook.
    static bool IsSet();
    /// Waits `ms` milliseconds, ticking at least every slice.
    static void Sleep(int ms);
    /// Gives the memory of a large buffer that is about to be freed back to the system a slice at
    /// a time, ticking between slices, so that freeing it is then quick. Its bytes are lost.
    static void Discard(void* data, qint64 size);
};
