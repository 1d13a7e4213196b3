#include "Engine/AnalysisLock.h"

namespace
{
thread_local int locksHeld = 0;
}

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
