/*
 * Keeps a ring of column vectors and sums the whole ring again on each push, so no rounding error
 * builds up as it would in a running total. The write position names the column the next push
 * overwrites; a push moves it on by one, back to 0 after the last. Changing the length builds a
 * second history, fills it from this one and swaps the two.
 */
#include "Analysis/LevelHistory.h"

#include <algorithm>

LevelHistory::LevelHistory(int numRows, int numColumns)
    : columns(Eigen::MatrixXf::Zero(numRows, std::max(numColumns, 0))), length(std::max(numColumns, 0))
{
}

void LevelHistory::adoptColumnsOf(const LevelHistory& other) noexcept
{
    const auto kept = std::min(columns.cols(), other.columns.cols());
    if (columns.rows() == other.columns.rows())
        columns.leftCols(kept) = other.columns.leftCols(kept);
    // The position wraps to stay a valid column: 7 with a new length of 5 becomes 2. With no
    // columns it is kept as it is, which also avoids a division by zero.
    writePosition =
        length != 0
            ? static_cast<int32_t>(static_cast<uint32_t>(other.writePosition) % static_cast<uint32_t>(length))
            : other.writePosition;
}

void LevelHistory::fill(const float* values) noexcept
{
    columns.colwise() = Eigen::Map<const Eigen::VectorXf>(values, columns.rows());
}

void LevelHistory::swap(LevelHistory& other) noexcept
{
    columns.swap(other.columns);
    std::swap(length, other.length);
    std::swap(writePosition, other.writePosition);
}

void LevelHistory::setLength(int newLength)
{
    LevelHistory resized(static_cast<int>(columns.rows()), newLength);
    resized.adoptColumnsOf(*this);
    swap(resized);
}

void LevelHistory::pushAndAverage(const float* in, float* out,
                                  const filterkernels::FilterKernels* kernels) noexcept
{
    if (length == 0)
        return;

    const auto rows = static_cast<size_t>(columns.rows());
    // The input is in the ring before out is written, which is what lets both be the same array.
    std::copy_n(in, rows, columns.col(writePosition).data());
    writePosition = static_cast<int32_t>((writePosition + 1) % length);
    if (kernels != nullptr)
    {
        kernels->meanOfColumns(columns.data(), rows, static_cast<size_t>(length), out);
        return;
    }

    // Sum in column order from column 0, so the mean does not depend on where the ring stands;
    // a block of rows at a time, the running sums in registers rather than written back after
    // every column.
    constexpr size_t blockRows = 64;
    const float* data = columns.data();
    const auto divisor = static_cast<float>(length);
    const auto columnCount = static_cast<size_t>(length);
    for (size_t first = 0; first < rows; first += blockRows)
    {
        const size_t count = std::min(blockRows, rows - first);
        float sum[blockRows];
        // Column 0 seeds the sums, so adding starts at column 1; the length is at least 1 here.
        std::copy_n(data + first, count, sum);
        for (size_t column = 1; column < columnCount; ++column)
        {
            const float* values = data + column * rows + first;
            for (size_t i = 0; i < count; ++i)
                sum[i] += values[i];
        }
        for (size_t i = 0; i < count; ++i)
            out[first + i] = sum[i] / divisor;
    }
}
