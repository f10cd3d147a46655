#pragma once
// @short Lets no file of this process grow past a size for one scope, as a full disk would: writes
// beyond it fail with EFBIG instead of ending the process.

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool IsSet() const { return m_set; }

private:
    rlimit m_previous {};
    void (*m_previousSignal)(int) = nullptr;
    bool m_set = false;
};

} // namespace testsupport
