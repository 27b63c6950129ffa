#pragma once

#include <csignal>
#include <sys/resource.h>

// A full disk for this process, without root: while one of these lives, no
// write may take a file beyond `bytes`. The write past it fails with EFBIG
// (the signal that would end the process is ignored meanwhile), as a write to
// a full file system fails with ENOSPC: cut short, or not done at all.
// Files smaller than the limit are written as before.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        m_armed = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_armed = m_armed && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        if (m_armed)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Whether the limit took; a test that relies on it checks this first.
    bool isArmed() const { return m_armed; }

private:
    rlimit m_previous{};
    void (*m_signal)(int) = SIG_DFL;
    bool m_armed = false;
};
