#pragma once

#include <sys/types.h>

namespace pellora::test {

// While alive, the kernel refuses to let this process write a file past `bytes` (the write
// fails with EFBIG instead of raising SIGXFSZ), as a full disk would cut it short.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(off_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be set (the test then cannot show what it wants to).
    bool isActive() const { return m_active; }

private:
    struct Saved;
    Saved* m_saved = nullptr;
    bool m_active = false;
};

} // namespace pellora::test
