#include "Analysis/LevelSnapshot.h"

#include <algorithm>

LevelSnapshot::LevelSnapshot(size_t count) : numValues(count), values(3 * 2 * count, 0.0f)
{
}

void LevelSnapshot::publish() noexcept
{
    // Release: the slot's values are visible to whoever takes it; acquire: the slot taken back
    // has been read to the end.
    writeSlot = middleSlot.exchange(writeSlot | freshBit, std::memory_order_acq_rel) & ~freshBit;
}

void LevelSnapshot::read(float* levels, float* changes) noexcept
{
    if ((middleSlot.load(std::memory_order_relaxed) & freshBit) != 0)
        readSlot = middleSlot.exchange(readSlot, std::memory_order_acq_rel) & ~freshBit;
    const float* slot = slotData(readSlot);
    std::copy_n(slot, numValues, levels);
    std::copy_n(slot + numValues, numValues, changes);
}
