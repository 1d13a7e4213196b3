#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

/** How a multirate bank groups its bands for the vector bodies: lanes bands to a group from the
    top band down, each group at the highest-rate stage any of its bands needs (stage 0 is the
    input rate, each further stage half the one before). A band may so run faster than it needs,
    filling a lane of a group that runs anyway instead of costing a group of its own. */
struct BandGroups
{
    struct Group
    {
        /** The group's bands, from the top down. */
        std::vector<size_t> members;
        size_t stage = 0;
    };

    /** fromTop: the bands from the top band down; neededStage: the lowest-rate stage a band may
        run at. */
    static std::vector<Group> fromTop(const std::vector<size_t>& fromTop, size_t lanes,
                                      const std::function<size_t(size_t)>& neededStage);

    /** Input samples the half-band decimators before a stage delay it by: half a decimator's
        order at each of their input rates. */
    static int64_t decimatorDelay(size_t stage) noexcept;
};
