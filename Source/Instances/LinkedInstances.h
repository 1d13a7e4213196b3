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
    static LinkedInstances& shared();

    /** Adds an instance under a new identity and the first free "Tolvane N"; returns its id. */
    uint64_t add(std::shared_ptr<EQOptimizedProcessor> analysis,
                 std::weak_ptr<const DisplaySettings> settings = {});
    void remove(uint64_t id);

    /** Takes up an identity saved with the project; refused (false, the instance keeps its own)
        when it is no identity or another instance has it (a copied track's state). */
    bool adoptIdentity(uint64_t id, const std::string& identity);

    /** The identity to save with the instance's state, or nothing: saved once another instance
        links to it, and from then on (or once adopted from a saved state), so that states of
        instances nobody links to stay as they were. */
    std::string identityToSave(uint64_t id);

    /** Names an instance as the user asks; a name another instance has gets " (2)", " (3)" ...
        added. Returns the name given. */
    std::string rename(uint64_t id, const std::string& wanted);

    /** Names an instance after the host's track, unless the host gave that name last time (hosts
        send the same properties again and again: nothing changes then). */
    std::string nameAfterTrack(uint64_t id, const std::string& trackName);

    std::string nameOf(uint64_t id) const;
    std::string identityOf(uint64_t id) const;

    /** Every instance but the one with the given id, in the order they came. */
    std::vector<Entry> others(uint64_t id) const;

    /** The instance a link leads to, if it is still there: by its identity, or for a link saved
        by name alone (before instances had identities) by its name. */
    std::optional<Entry> find(const DisplaySettings::Link& link) const;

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

    LinkedInstances();

    const Held* byId(uint64_t id) const;
    Held* byId(uint64_t id);
    bool identityTaken(const std::string& identity) const;
    bool nameTaken(const std::string& name, uint64_t except) const;
    std::string renameHeld(Held* held, const std::string& wanted);
    std::string newIdentity();

    mutable std::mutex mutex;
    std::vector<Held> entries;
    uint64_t nextId = 1;
    std::atomic<uint64_t> generation{0};
    std::mt19937_64 random;
};
