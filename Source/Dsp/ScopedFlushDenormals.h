#pragma once

/** Sets flush-to-zero and denormals-are-zero on the calling thread for its lifetime and restores the
    previous floating-point mode afterwards, so decaying filter states never turn denormal. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept;
    ~ScopedFlushDenormals() noexcept;

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned long long savedMode = 0;
};
