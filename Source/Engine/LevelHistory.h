#pragma once

#include <Eigen/Core>

#include <cstdint>

/** Remembers the last L per-update level vectors of a filter bank and yields their mean. */
class LevelHistory
{
public:
    /** A history of vectors of numRows floats, with no columns yet. */
    explicit LevelHistory(int numRows);

    /** Resizes to newLength columns, keeping the leading ones and adding zero columns; the write
        position wraps into the new length. Negative lengths count as 0. Allocates. */
    void setLength(int newLength);

    /** Stores in as the newest column and writes the mean of all columns (unwritten ones count as
        zero) to out; in and out may be the same. With no columns, leaves out as it is. */
    void pushAndAverage(const float* in, float* out) noexcept;

    int64_t getLength() const noexcept { return length; }
    int32_t getWritePosition() const noexcept { return writePosition; }

private:
    Eigen::MatrixXf columns;
    int64_t length = 0;
    int32_t writePosition = 0;
};
