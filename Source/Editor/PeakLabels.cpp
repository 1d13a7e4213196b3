#include "Editor/PeakLabels.h"

#include "Editor/SpectrumGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PeakLabels
{
float prominence(const std::vector<float>& decibels, size_t band)
{
    const size_t n = decibels.size();
    const float level = decibels[band];
    // The lowest level on one side before a higher band or the end; +inf with no band there.
    const auto base = [&](int direction)
    {
        float lowest = std::numeric_limits<float>::infinity();
        for (auto k = static_cast<long>(band) + direction; k >= 0 && k < static_cast<long>(n); k += direction)
        {
            const float other = decibels[static_cast<size_t>(k)];
            if (other > level)
                break;
            lowest = std::min(lowest, other);
        }
        return lowest;
    };
    const float below = base(-1), above = base(+1);
    const bool none = std::isinf(below) && std::isinf(above);
    if (none)
        return 0.0f;
    const float col = std::isinf(below) ? above : std::isinf(above) ? below : std::max(below, above);
    return level - col;
}

std::vector<size_t> strongestPeaks(const std::vector<float>& decibels, size_t maxPeaks, float floorDecibels)
{
    const size_t n = decibels.size();
    std::vector<size_t> candidates;
    for (size_t band = 0; band < n; ++band)
    {
        const float level = decibels[band];
        if (!(level > floorDecibels))
            continue;
        if ((band > 0 && !(level > decibels[band - 1])) || (band + 1 < n && !(level >= decibels[band + 1])))
            continue;
        if (prominence(decibels, band) >= prominenceDecibels)
            candidates.push_back(band);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](size_t a, size_t b) { return decibels[a] > decibels[b]; });
    if (candidates.size() > maxPeaks)
        candidates.resize(maxPeaks);
    return candidates;
}

double toneFrequency(const std::vector<float>& decibels, const std::vector<double>& centres,
                     const BandResponses& responses, size_t band)
{
    const size_t n = std::min({decibels.size(), centres.size(), responses.size()});
    if (band >= n)
        return 0.0;
    // The neighbours that read more than silence, with their level differences to the peak band
    // and their weights (their power relative to it).
    struct Neighbour
    {
        size_t band;
        double decibels;
        double weight;
    };
    std::vector<Neighbour> neighbours;
    for (const size_t other : {band - 1, band + 1})
        if (other < n && decibels[other] > SpectrumGeometry::silenceDecibels &&
            std::isfinite(decibels[other]))
        {
            const double difference =
                static_cast<double>(decibels[other]) - static_cast<double>(decibels[band]);
            neighbours.push_back({other, difference, std::pow(10.0, difference / 10.0)});
        }
    if (neighbours.empty())
        return centres[band];

    const double lowest = band > 0 ? centres[band - 1] : centres[band] * centres[band] / centres[band + 1];
    const double highest =
        band + 1 < n ? centres[band + 1] : centres[band] * centres[band] / centres[band - 1];
    const auto error = [&](double logFrequency)
    {
        const double frequency = std::exp(logFrequency);
        const double own = responses.powerGain(band, frequency);
        double sum = 0.0;
        for (const auto& other : neighbours)
        {
            const double model =
                10.0 * std::log10(std::max(responses.powerGain(other.band, frequency), 1e-300) /
                                  std::max(own, 1e-300));
            sum += other.weight * (model - other.decibels) * (model - other.decibels);
        }
        return sum;
    };
    // A grid over the neighbours' span in log frequency, then a golden-section search around its
    // best point.
    constexpr int points = 64;
    const double from = std::log(lowest), to = std::log(highest);
    const double step = (to - from) / points;
    int best = 0;
    double bestError = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= points; ++i)
        if (const double e = error(from + step * i); e < bestError)
        {
            bestError = e;
            best = i;
        }
    double a = from + step * std::max(best - 1, 0), b = from + step * std::min(best + 1, points);
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double errorC = error(c), errorD = error(d);
    for (int i = 0; i < 60; ++i)
    {
        if (errorC < errorD)
        {
            b = d;
            d = c;
            errorD = errorC;
            c = b - ratio * (b - a);
            errorC = error(c);
        }
        else
        {
            a = c;
            c = d;
            errorC = errorD;
            d = a + ratio * (b - a);
            errorD = error(d);
        }
    }
    return std::exp(0.5 * (a + b));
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
