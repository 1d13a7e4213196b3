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

void LevelHistory::pushAndAverage(const float* in, float* out) noexcept
{
    if (length == 0)
        return;

    const auto rows = columns.rows();
    columns.col(writePosition) = Eigen::Map<const Eigen::VectorXf>(in, rows);
    writePosition = static_cast<int32_t>((writePosition + 1) % length);

    // Sum in column order from column 0, so the mean does not depend on where the ring stands.
    Eigen::Map<Eigen::VectorXf> mean(out, rows);
    mean = columns.col(0);
    for (Eigen::Index column = 1; column < static_cast<Eigen::Index>(length); ++column)
        mean += columns.col(column);
    mean /= static_cast<float>(length);
}
