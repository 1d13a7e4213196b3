#pragma once

#include "Analysis/BandLayout.h"
#include "Analysis/FilterKernels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/** A bank of band-pass filters that analyses audio blocks into per-band RMS levels: what the
    analysis controller, the editor and the analyser use of every kind of bank (the display bank,
    DisplayFilterBank, and the sharp bands, SharpBandBank).

    A band whose energy or state turns non-finite (NaN, infinite or overflowing input) reads 0 for
    that update and restarts from silence, so one bad sample never silences the analysis for good.

    A bank has a fixed number of bands N and keeps its own copy of the layout it was created from.
    It takes no lock: it is configured on one thread before it is handed to the thread that
    analyses with it, which then alone calls process(); meanwhile one other thread at a time may
    read its levels (getLevels) and counters, which pass between the threads without a lock. */
class WideIIRFilter
{
public:
    virtual ~WideIIRFilter() = default;

    /** Copies the smoothed RMS levels and level changes (linear, on the scale of the samples) of
        the newest update into two vectors that both hold exactly as many floats as the layout has
        bands; vectors of any other size are left untouched. Safe while another thread runs
        process(); readers must not overlap each other. */
    virtual void getLevels(std::vector<float>& levels, std::vector<float>& levelChanges) noexcept = 0;

    /** Sets the time over which levels are smoothed: the mean of the last trunc(ms / 10) updates,
        keeping the stored updates that fit. Allocates; not while another thread runs process(). */
    virtual void setRmsTime(float milliseconds) = 0;

    /** Fills every stored update with the given levels and changes (one float per band each) and
        shows them to readers until the first update, so a new bank's smoothed levels start where
        another's left off. Not while another thread runs process(). */
    virtual void fillHistories(const float* levels, const float* levelChanges) noexcept = 0;

    /** Takes over the filter states, the energy gathered since the last update and the last levels
        of a bank of the same band count, and its count of level updates, so that analysis goes
        on where that bank stopped;
        ignores any other bank. Allocates nothing: on the thread that runs both. */
    virtual void continueFrom(const WideIIRFilter& previous) noexcept = 0;

    /** How many level updates the bank has made since it was created, counting those of the bank
        it continues (see continueFrom). Safe from any thread. */
    virtual uint64_t getNumLevelUpdates() const noexcept = 0;

    /** The smoothing time last set, in milliseconds (10 before the first setRmsTime). */
    virtual float getRmsTime() const noexcept = 0;

    /** Clears the filters' internal states. */
    virtual void reset() noexcept = 0;

    /** Analyses one block. The samples are only read. Allocates only when the channel count grows
        beyond the two channels a bank has room for from the start. */
    virtual void process(const float* const* channels, int numSamples, int numChannels) noexcept = 0;

    /** The layout the bank was created from. */
    virtual const BandLayout* getBandLayout() const noexcept = 0;

    /** The instruction set the bank's kernels were chosen for when it was built. */
    virtual SimdLevel getSimdLevel() const noexcept = 0;
};
