/*
 * Runs the shared kernel body in double precision behind the AVX2 entry point.
 */
#include "Multirate/HalfbandKernelBody.h"

void halfband::avx2::filterPairs(const double* between, size_t pairs, const double* taps, double* centres,
                                 size_t outputs) noexcept
{
    filterPairsBody(between, pairs, taps, centres, outputs);
}
