#pragma once

#include "Analysis/FilterKernels.h"

#include <Eigen/Core>

#include <cstdint>

/** Remembers the last L per-update level vectors of a filter bank and yields their mean. */
class LevelHistory
{
public:
    /** A history of vectors of numRows floats, with numColumns zero columns. Allocates. */
    explicit LevelHistory(int numRows, int numColumns = 0);

    /** Resizes to newLength columns, keeping the leading ones and adding zero columns; the write
        position wraps into the new length. Negative lengths count as 0. Allocates. */
    void setLength(int newLength);

    /** Takes the leading columns and the write position of other, as setLength(getLength()) on a
        copy of other would leave them, into this history's own columns; allocates nothing, so a
        new history can be built outside a lock and filled and swapped in under it. Both have the
        same number of rows. */
    void adoptColumnsOf(const LevelHistory& other) noexcept;

    /** Sets every column to values (numRows floats); allocates nothing. */
    void fill(const float* values) noexcept;

    /** Exchanges the contents of two histories without allocating. */
    void swap(LevelHistory& other) noexcept;

    /** Stores in as the newest column and writes the mean of all columns (unwritten ones count as
        zero) to out; in and out may be the same. With no columns, leaves out as it is. The mean
        runs on the given kernels' instruction set when there are kernels, with the same result. */
    void pushAndAverage(const float* in, float* out,
                        const filterkernels::FilterKernels* kernels = nullptr) noexcept;

    int64_t getLength() const noexcept { return length; }
    int32_t getWritePosition() const noexcept { return writePosition; }

private:
    Eigen::MatrixXf columns;
    int64_t length = 0;
    int32_t writePosition = 0;
};
