/*
 * Gives the band filters' shared body an entry point in the avx2 namespace, passing each argument
 * on unchanged; the header's internal linkage keeps it local.
 */
#include "Measurement/BandPassGroupBody.h"

void bandpassgroup::avx2::addSquares(BandPassGroupSection* const* groups, size_t numGroups,
                                     size_t numSections, const double* signal, size_t count,
                                     double* const* const* squares, const size_t* bands, double share,
                                     bool interleaved) noexcept
{
    addSquaresBody(groups, numGroups, numSections, signal, count, squares, bands, share, interleaved);
}
