#pragma once

#include <cstddef>
#include <vector>

/** Halves the sample rate of a signal in double (or single) precision: a linear-phase half-band
    low-pass (a Kaiser-windowed sinc, every other tap zero) evaluated only at the samples kept. It
    passes 0 to 0.2 of the input rate within a few millionths of a dB and stops 0.3 to 0.5 of it,
    the part that folds onto 0 to 0.2 when the rate is halved, by more than 120 dB. Output sample m
    is complete at input sample 2m + 1. */
template <typename Sample>
class HalfbandDecimatorOf
{
public:
    /** The taps, shared by every decimator: odd in number, symmetric, every other one zero but
        the centre. */
    static const std::vector<double>& taps();

    /** Filters count input samples and appends to out the outputs they complete. */
    void process(const Sample* input, size_t count, std::vector<Sample>& out);

    /** The same, writing the outputs (at most (count + 1) / 2) to out; returns how many. Allocates
        nothing when count is at most what reserve was given. */
    size_t process(const Sample* input, size_t count, Sample* out);

    /** Makes room for calls of up to maxCount input samples, so that they allocate nothing. */
    void reserve(size_t maxCount);

    /** Takes over another decimator's memory; allocates nothing once reserve has been called
        here with at least the other's largest call. */
    void continueFrom(const HalfbandDecimatorOf& other) noexcept;

    /** Back to silence, the next output complete at the second input. */
    void reset() noexcept;

private:
    std::vector<Sample> history;          // the last taps().size() - 1 inputs, then the new ones
    bool odd = false;                     // the next input completes an output
    std::vector<Sample> between, centres; // a call's samples between the centres, and its outputs
};

extern template class HalfbandDecimatorOf<double>;
extern template class HalfbandDecimatorOf<float>;

/** The measurement's decimator. */
using HalfbandDecimator = HalfbandDecimatorOf<double>;
