#include "Instances/LinkedInstances.h"

#include <algorithm>

LinkedInstances& LinkedInstances::shared()
{
    static LinkedInstances instances;
    return instances;
}

LinkedInstances::LinkedInstances()
{
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device()};
    random.seed(seeds);
}

uint64_t LinkedInstances::add(std::shared_ptr<EQOptimizedProcessor> analysis,
                              std::weak_ptr<const DisplaySettings> settings)
{
    const std::lock_guard<std::mutex> holding(mutex);
    Entry entry;
    entry.id = nextId++;
    do
        entry.identity = newIdentity();
    while (identityTaken(entry.identity));
    for (int number = 1;; ++number)
    {
        entry.name = "Tolvane " + std::to_string(number);
        if (!nameTaken(entry.name, 0))
            break;
    }
    entry.analysis = std::move(analysis);
    entries.push_back({std::move(entry), std::move(settings), {}, false});
    ++generation;
    return entries.back().entry.id;
}

void LinkedInstances::remove(uint64_t id)
{
    const std::lock_guard<std::mutex> holding(mutex);
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [id](const Held& e) { return e.entry.id == id; }),
        entries.end());
    ++generation;
}

bool LinkedInstances::adoptIdentity(uint64_t id, const std::string& identity)
{
    const std::lock_guard<std::mutex> holding(mutex);
    Held* held = byId(id);
    if (held == nullptr || !DisplaySettings::Link::isIdentity(identity))
        return false;
    if (held->entry.identity == identity)
        return held->identitySaved = true;
    if (identityTaken(identity))
        return false;
    held->entry.identity = identity;
    held->identitySaved = true;
    ++generation;
    return true;
}

std::string LinkedInstances::identityToSave(uint64_t id)
{
    const std::lock_guard<std::mutex> holding(mutex);
    Held* held = byId(id);
    if (held == nullptr)
        return {};
    if (!held->identitySaved)
        for (const auto& other : entries)
            if (other.entry.id != id)
                if (const auto settings = other.settings.lock())
                    for (const auto& link : settings->getLinked())
                        held->identitySaved = held->identitySaved || link.identity == held->entry.identity;
    return held->identitySaved ? held->entry.identity : std::string();
}

std::string LinkedInstances::rename(uint64_t id, const std::string& wanted)
{
    const std::lock_guard<std::mutex> holding(mutex);
    return renameHeld(byId(id), DisplaySettings::cleanName(wanted));
}

std::string LinkedInstances::nameAfterTrack(uint64_t id, const std::string& trackName)
{
    const std::lock_guard<std::mutex> holding(mutex);
    Held* held = byId(id);
    const auto wanted = DisplaySettings::cleanName(trackName);
    if (held == nullptr || wanted.empty() || wanted == held->trackName)
        return held != nullptr ? held->entry.name : std::string();
    held->trackName = wanted;
    return renameHeld(held, wanted);
}

std::string LinkedInstances::nameOf(uint64_t id) const
{
    const std::lock_guard<std::mutex> holding(mutex);
    const Held* held = byId(id);
    return held != nullptr ? held->entry.name : std::string();
}

std::string LinkedInstances::identityOf(uint64_t id) const
{
    const std::lock_guard<std::mutex> holding(mutex);
    const Held* held = byId(id);
    return held != nullptr ? held->entry.identity : std::string();
}

std::vector<LinkedInstances::Entry> LinkedInstances::others(uint64_t id) const
{
    const std::lock_guard<std::mutex> holding(mutex);
    std::vector<Entry> result;
    for (const auto& held : entries)
        if (held.entry.id != id)
            result.push_back(held.entry);
    return result;
}

std::optional<LinkedInstances::Entry> LinkedInstances::find(const DisplaySettings::Link& link) const
{
    const std::lock_guard<std::mutex> holding(mutex);
    for (const auto& held : entries)
        if (link.identity.empty() ? held.entry.name == link.name : held.entry.identity == link.identity)
            return held.entry;
    return std::nullopt;
}

const LinkedInstances::Held* LinkedInstances::byId(uint64_t id) const
{
    for (const auto& held : entries)
        if (held.entry.id == id)
            return &held;
    return nullptr;
}

LinkedInstances::Held* LinkedInstances::byId(uint64_t id)
{
    return const_cast<Held*>(static_cast<const LinkedInstances*>(this)->byId(id));
}

bool LinkedInstances::identityTaken(const std::string& identity) const
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Held& e) { return e.entry.identity == identity; });
}

bool LinkedInstances::nameTaken(const std::string& name, uint64_t except) const
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Held& e) { return e.entry.id != except && e.entry.name == name; });
}

std::string LinkedInstances::renameHeld(Held* held, const std::string& wanted)
{
    if (held == nullptr || wanted.empty())
        return held != nullptr ? held->entry.name : std::string();
    std::string name = wanted;
    for (int copy = 2; nameTaken(name, held->entry.id); ++copy)
        name = wanted + " (" + std::to_string(copy) + ")";
    if (held->entry.name != name)
    {
        held->entry.name = name;
        ++generation;
    }
    return name;
}

std::string LinkedInstances::newIdentity()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string identity;
    for (int word = 0; word < 2; ++word)
    {
        auto bits = random();
        for (int digit = 0; digit < 16; ++digit, bits >>= 4)
            identity += digits[bits & 15];
    }
    return identity;
}
