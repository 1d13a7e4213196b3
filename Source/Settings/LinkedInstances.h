#pragma once

#include "Analysis/EQOptimizedProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** The plug-in's instances in this process (in one plug-in binary), so that an editor can draw
    others' levels beside its own. Each instance's processor adds its analysis under a name
    ("Tolvane 1", "Tolvane 2" ... the lowest number free, or the host's track name, or the user's)
    and removes it when it goes. Entries hold the analysis weakly: a reader takes it for as long as
    it reads, so an instance that goes meanwhile leaves nothing dangling. Only message and host
    threads use it (a mutex); the audio thread never does. */
class LinkedInstances
{
public:
    struct Entry
    {
        uint64_t id = 0;
        std::string name;
        std::weak_ptr<EQOptimizedProcessor> analysis;
    };

    /** The registry of this binary. */
    static LinkedInstances& shared()
    {
        static LinkedInstances instances;
        return instances;
    }

    /** Adds an instance under the first free "Tolvane N"; returns its id. */
    uint64_t add(std::shared_ptr<EQOptimizedProcessor> analysis)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        Entry entry;
        entry.id = nextId++;
        for (int number = 1;; ++number)
        {
            entry.name = "Tolvane " + std::to_string(number);
            if (!nameTaken(entry.name))
                break;
        }
        entry.analysis = std::move(analysis);
        entries.push_back(std::move(entry));
        ++generation;
        return entries.back().id;
    }

    void remove(uint64_t id)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; }),
            entries.end());
        ++generation;
    }

    /** Names an instance; a name another instance has gets " (2)", " (3)" ... added. Returns the
        name given. */
    std::string rename(uint64_t id, const std::string& wanted)
    {
        const std::lock_guard<std::mutex> holding(mutex);
        auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries.end() || wanted.empty())
            return it != entries.end() ? it->name : std::string();
        if (it->name == wanted)
            return wanted;
        std::string name = wanted;
        for (int copy = 2; nameTaken(name); ++copy)
            name = wanted + " (" + std::to_string(copy) + ")";
        it->name = name;
        ++generation;
        return name;
    }

    std::string nameOf(uint64_t id) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        for (const auto& entry : entries)
            if (entry.id == id)
                return entry.name;
        return {};
    }

    /** Every instance but the one with the given id, in the order they came. */
    std::vector<Entry> others(uint64_t id) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        std::vector<Entry> result;
        for (const auto& entry : entries)
            if (entry.id != id)
                result.push_back(entry);
        return result;
    }

    /** The analysis of the instance of that name, if it is still there. */
    std::shared_ptr<EQOptimizedProcessor> find(const std::string& name) const
    {
        const std::lock_guard<std::mutex> holding(mutex);
        for (const auto& entry : entries)
            if (entry.name == name)
                return entry.analysis.lock();
        return nullptr;
    }

    /** Counts additions, removals and renamings, so a reader can tell its list is stale. */
    uint64_t getGeneration() const noexcept { return generation.load(); }

private:
    LinkedInstances() = default;
    bool nameTaken(const std::string& name) const
    {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    }

    mutable std::mutex mutex;
    std::vector<Entry> entries;
    uint64_t nextId = 1;
    std::atomic<uint64_t> generation{0};
};
