#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/** Hands the levels and level changes of each update from the thread that analyses to one reader at
    a time, with no lock either side can wait on: three slots, one written, one read and one in
    between, passed by exchanging an index (a triple buffer). The writer never waits and never
    allocates; the reader always gets a whole update, the newest one published when it looked. */
class LevelSnapshot
{
public:
    /** Three zeroed slots of numValues levels and numValues changes. Allocates. */
    explicit LevelSnapshot(size_t numValues);

    size_t size() const noexcept { return numValues; }

    /** The slot the writer fills next: size() levels, then size() changes. */
    float* levelsToWrite() noexcept { return slotData(writeSlot); }
    float* changesToWrite() noexcept { return slotData(writeSlot) + numValues; }

    /** Makes the slot just written the newest update and takes another to write. Writer only. */
    void publish() noexcept;

    /** Copies the newest update into levels and changes (size() floats each). Readers must not
        call this concurrently with each other. */
    void read(float* levels, float* changes) noexcept;

private:
    float* slotData(uint32_t slot) noexcept { return values.data() + slot * 2 * numValues; }

    static constexpr uint32_t freshBit = 4;
    const size_t numValues;
    std::vector<float> values;
    /** The slot between writer and reader, with freshBit set while the reader has not taken it. */
    std::atomic<uint32_t> middleSlot{1};
    uint32_t writeSlot = 0;
    uint32_t readSlot = 2;
};
