#pragma once

#include "Analysis/EQOptimizedProcessor.h"
#include "Settings/DisplaySettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

/** The plug-in's instances in this process (in one plug-in binary), so that an editor can draw
    others' levels beside its own. Each instance's processor adds its analysis and removes it when
    it goes. Each has a stable identity (32 hexadecimal digits, random, adopted from a saved state
    so that links saved with a project find the same instance again) and a name that is only
    shown: "Tolvane 1", "Tolvane 2" ... (the lowest number free), or the host's track name, or the
    user's. Entries hold the analysis and the display settings weakly: a reader takes them for as
    long as it reads, so an instance that goes meanwhile leaves nothing dangling. Only message and
    host threads use it (a mutex); the audio thread never does. */
class LinkedInstances
{
public:
    struct Entry
    {
        uint64_t id = 0;
        std::string identity;
        std::string name;
        std::weak_ptr<EQOptimizedProcessor> analysis;
    };

    /** The registry of this binary. */
    static LinkedInstances& shared()
    {
        static LinkedInstances instances;
        return instances;
    }

    /** Adds an instance under a new identity and the first free "Tolvane N"; returns its id. */
    uint64_t add(std::shared_ptr<EQOptimizedProcessor> analysis,
                 std::weak_ptr<const DisplaySettings> settings = {})
    {
        const std::lock_guard<std::mutex> holding(mutex);
        Entry entry;
        entry.id = nextId++;
        do
            entry.identity = newIdentity();
        while (findEntry([&](const Held& e) { return e.entry.identity == entry.identity; }) != nullptr);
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

    void remove(uint64_t id)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [id](const Held& e) { return e.entry.id == id; }),
            entries.end());
        ++generation;
    }

    /** Takes up an identity saved with the project; refused (false, the instance keeps its own)
        when it is no identity or another instance has it (a copied track's state). */
    bool adoptIdentity(uint64_t id, const std::string& identity)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        Held* held = byId(id);
        if (held == nullptr || !DisplaySettings::Link::isIdentity(identity))
            return false;
        if (held->entry.identity == identity)
            return held->identitySaved = true;
        if (findEntry([&](const Held& e) { return e.entry.identity == identity; }) != nullptr)
            return false;
        held->entry.identity = identity;
        held->identitySaved = true;
        ++generation;
        return true;
    }

    /** The identity to save with the instance's state, or nothing: saved once another instance
        links to it, and from then on (or once adopted from a saved state), so that states of
        instances nobody links to stay as they were. */
    std::string identityToSave(uint64_t id)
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
                            held->identitySaved =
                                held->identitySaved || link.identity == held->entry.identity;
        return held->identitySaved ? held->entry.identity : std::string();
    }

    /** Names an instance as the user asks; a name another instance has gets " (2)", " (3)" ...
        added. Returns the name given. */
    std::string rename(uint64_t id, const std::string& wanted)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        return renameHeld(byId(id), DisplaySettings::cleanName(wanted));
    }

    /** Names an instance after the host's track, unless the host gave that name last time (hosts
        send the same properties again and again: nothing changes then). */
    std::string nameAfterTrack(uint64_t id, const std::string& trackName)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        Held* held = byId(id);
        const auto wanted = DisplaySettings::cleanName(trackName);
        if (held == nullptr || wanted.empty() || wanted == held->trackName)
            return held != nullptr ? held->entry.name : std::string();
        held->trackName = wanted;
        return renameHeld(held, wanted);
    }

    std::string nameOf(uint64_t id) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        const Held* held = const_cast<LinkedInstances*>(this)->byId(id);
        return held != nullptr ? held->entry.name : std::string();
    }

    std::string identityOf(uint64_t id) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        const Held* held = const_cast<LinkedInstances*>(this)->byId(id);
        return held != nullptr ? held->entry.identity : std::string();
    }

    /** Every instance but the one with the given id, in the order they came. */
    std::vector<Entry> others(uint64_t id) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        std::vector<Entry> result;
        for (const auto& held : entries)
            if (held.entry.id != id)
                result.push_back(held.entry);
        return result;
    }

    /** The instance a link leads to, if it is still there: by its identity, or for a link saved
        by name alone (before instances had identities) by its name. */
    std::optional<Entry> find(const DisplaySettings::Link& link) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        for (const auto& held : entries)
            if (link.identity.empty() ? held.entry.name == link.name : held.entry.identity == link.identity)
                return held.entry;
        return std::nullopt;
    }

    /** Counts additions, removals and renamings, so a reader can tell its list is stale. */
    uint64_t getGeneration() const noexcept { return generation.load(); }

private:
    struct Held
    {
        Entry entry;
        std::weak_ptr<const DisplaySettings> settings;
        /** The name the host's track gave last. */
        std::string trackName;
        bool identitySaved = false;
    };

    LinkedInstances() = default;

    template <typename Predicate>
    const Held* findEntry(Predicate predicate) const
    {
        for (const auto& held : entries)
            if (predicate(held))
                return &held;
        return nullptr;
    }
    Held* byId(uint64_t id)
    {
        for (auto& held : entries)
            if (held.entry.id == id)
                return &held;
        return nullptr;
    }
    bool nameTaken(const std::string& name, uint64_t except) const
    {
        return findEntry([&](const Held& e) { return e.entry.id != except && e.entry.name == name; }) !=
               nullptr;
    }
    std::string renameHeld(Held* held, const std::string& wanted)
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
    std::string newIdentity()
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

    mutable std::mutex mutex;
    std::vector<Held> entries;
    uint64_t nextId = 1;
    std::atomic<uint64_t> generation{0};
    std::mt19937_64 random{[]
                           {
                               std::random_device device;
                               std::seed_seq seeds{device(), device(), device(), device()};
                               return std::mt19937_64(seeds);
                           }()};
};
