#include "Engine/AnalysisLock.h"

namespace
{
// In a plug-in loaded with dlopen, an ordinary thread-local is made on a thread's first use, with a
// memory allocation: on the audio thread, its first block after every device change. The
// initial-exec model places it in the static thread storage every thread starts with (an int
// fits the room glibc keeps for libraries loaded later).
__attribute__((tls_model("initial-exec"))) thread_local int locksHeld = 0;
} // namespace

void AnalysisLock::enter() const noexcept
{
    lock.enter();
    ++locksHeld;
}

void AnalysisLock::exit() const noexcept
{
    --locksHeld;
    lock.exit();
}

int AnalysisLock::numHeldByThisThread() noexcept
{
    return locksHeld;
}
