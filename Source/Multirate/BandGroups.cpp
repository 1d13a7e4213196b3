/*
 * Cuts a top-down band list into groups of at most lanes bands, each sharing one stage, and
 * computes the delay that the decimators before a stage add.
 */
#include "Multirate/BandGroups.h"

#include "Multirate/HalfbandDecimator.h"

#include <algorithm>

std::vector<BandGroups::Group> BandGroups::fromTop(const std::vector<size_t>& fromTop, size_t lanes,
                                                   const std::function<size_t(size_t)>& neededStage)
{
    std::vector<Group> groups;
    for (size_t first = 0; first < fromTop.size(); first += lanes)
    {
        Group group;
        // The last group may be short: ten bands in eights give groups of eight and two.
        group.members.assign(fromTop.begin() + static_cast<long>(first),
                             fromTop.begin() + static_cast<long>(std::min(fromTop.size(), first + lanes)));
        group.stage = neededStage(group.members.front());
        for (const size_t band : group.members)
            group.stage = std::min(group.stage, neededStage(band));
        groups.push_back(std::move(group));
    }
    return groups;
}

int64_t BandGroups::decimatorDelay(size_t stage) noexcept
{
    const auto halfOrder = static_cast<int64_t>(HalfbandDecimator::taps().size() - 1) / 2;
    // The input rates' weights add up as 1 + 2 + 4: stage 3 gives 7 halfOrder, stage 0 none.
    return halfOrder * ((int64_t{1} << stage) - 1);
}
