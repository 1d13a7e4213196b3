#include "Editor/PeakLabels.h"

#include "Editor/SpectrumGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PeakLabels
{
std::vector<size_t> strongestPeaks(const std::vector<float>& decibels, const std::vector<double>& centres,
                                   size_t maxPeaks, float floorDecibels)
{
    const size_t n = std::min(decibels.size(), centres.size());
    const double neighbourhood = std::exp2(minimumOctavesApart);
    std::vector<size_t> candidates;
    for (size_t band = 0; band < n; ++band)
    {
        const float level = decibels[band];
        if (!(level > floorDecibels))
            continue;
        if ((band > 0 && !(level > decibels[band - 1])) || (band + 1 < n && !(level >= decibels[band + 1])))
            continue;
        // The lowest level within a third of an octave on each side, taking at least the next band;
        // at an edge of the spectrum only the side there is counts (a tone in the lowest band is a
        // peak).
        const auto lowestBelow = [&]() -> float
        {
            if (band == 0)
                return -std::numeric_limits<float>::infinity();
            float lowest = decibels[band - 1];
            for (size_t k = band - 1; k-- > 0 && centres[k] >= centres[band] / neighbourhood;)
                lowest = std::min(lowest, decibels[k]);
            return lowest;
        };
        const auto lowestAbove = [&]() -> float
        {
            if (band + 1 >= n)
                return -std::numeric_limits<float>::infinity();
            float lowest = decibels[band + 1];
            for (size_t k = band + 2; k < n && centres[k] <= centres[band] * neighbourhood; ++k)
                lowest = std::min(lowest, decibels[k]);
            return lowest;
        };
        if (level - lowestBelow() >= prominenceDecibels && level - lowestAbove() >= prominenceDecibels)
            candidates.push_back(band);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](size_t a, size_t b) { return decibels[a] > decibels[b]; });

    std::vector<size_t> peaks;
    for (const size_t band : candidates)
    {
        if (peaks.size() >= maxPeaks)
            break;
        const bool apart = std::all_of(
            peaks.begin(), peaks.end(),
            [&](size_t kept)
            { return std::abs(std::log2(centres[band] / centres[kept])) >= minimumOctavesApart - 1e-9; });
        if (apart)
            peaks.push_back(band);
    }
    return peaks;
}

double peakFrequency(const std::vector<float>& decibels, const std::vector<double>& centres, size_t band)
{
    const size_t n = std::min(decibels.size(), centres.size());
    if (band == 0 || band + 1 >= n)
        return centres[band];
    const double below = decibels[band - 1], level = decibels[band], above = decibels[band + 1];
    const double curvature = below - 2.0 * level + above;
    if (!(curvature < 0.0))
        return centres[band];
    const double offset = std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5);
    const double step = offset >= 0.0 ? centres[band + 1] / centres[band] : centres[band] / centres[band - 1];
    return centres[band] * std::pow(step, offset);
}

std::string text(double frequency, const std::string& frequencyText)
{
    return frequencyText + " " + SpectrumGeometry::noteName(frequency);
}

std::vector<Box> place(const std::vector<Wanted>& wanted, float width, float top, float bottom,
                       float textHeight, const std::function<float(const std::string&)>& textWidth,
                       const std::vector<Box>& obstacles)
{
    constexpr float clearance = 3.0f;
    constexpr float margin = 2.0f;
    std::vector<Box> boxes;
    std::vector<Box> taken = obstacles;
    for (const auto& label : wanted)
    {
        Box box{label.text, 0.0f, 0.0f, std::ceil(textWidth(label.text)) + 4.0f,
                std::ceil(textHeight) + 2.0f};
        if (box.width > width)
            continue;
        box.left = std::clamp(label.x - box.width * 0.5f, 0.0f, width - box.width);
        box.top = std::min(label.peakTop - clearance, bottom) - box.height;
        box.top = std::max(box.top, top);
        const auto overlapping = [&]() -> const Box*
        {
            for (const auto& placed : taken)
                if (box.left < placed.right() + margin && placed.left < box.right() + margin &&
                    box.top < placed.bottom() + margin && placed.top < box.bottom() + margin)
                    return &placed;
            return nullptr;
        };
        bool fits = true;
        while (const Box* other = overlapping())
        {
            box.top = other->top - margin - box.height;
            if (box.top < top)
            {
                fits = false;
                break;
            }
        }
        if (fits && box.bottom() <= bottom)
        {
            taken.push_back(box);
            boxes.push_back(std::move(box));
        }
    }
    return boxes;
}
} // namespace PeakLabels
