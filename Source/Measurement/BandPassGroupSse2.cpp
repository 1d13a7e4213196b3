/*
 * Runs the shared body with channel pairing off, so channels after the first add to the squares
 * one by one.
 */
#include "Measurement/BandPassGroupBody.h"

void bandpassgroup::sse2::squaresOf(BandPassGroupSection* const* channelSections, size_t numChannels,
                                    const double* const* signals, size_t count, double* squares, double share,
                                    bool add) noexcept
{
    squaresBody(channelSections, numChannels, signals, count, squares, share, add, false);
}
