#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

/** The URI-to-number map an LV2 host gives its plug-ins (urid:map and urid:unmap), for the test
    host and the benchmarks' peer host. */
class Lv2UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto [it, inserted] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        if (inserted)
            uris[it->second] = it->first;
        return it->second;
    }

    const char* unmap(LV2_URID id) const
    {
        const auto it = uris.find(id);
        return it == uris.end() ? nullptr : it->second.c_str();
    }

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle h, const char* uri)
                            {
                                return static_cast<Lv2UridMap*>(h)->map(uri);
                            }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle h, LV2_URID id)
                                {
                                    return static_cast<const Lv2UridMap*>(h)->unmap(id);
                                }};

private:
    std::map<std::string, LV2_URID> ids;
    std::map<LV2_URID, std::string> uris;
};
