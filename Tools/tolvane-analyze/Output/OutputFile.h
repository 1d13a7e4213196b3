#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

/** An output of the analyser. A regular file (or a name that does not exist yet) is written to a
    temporary file beside it and renamed over it only when complete, so that a failed run never
    leaves a partial file that looks complete and never damages an existing one; a link is followed
    and what it points to is replaced, never the link. A FIFO or a character device (a pipe,
    /dev/stdout, a terminal) is written directly, as is "-", standard output: such a target is never
    replaced by a file. Anything else (a folder, a block device, a socket) is refused. */
class OutputFile
{
public:
    /** What a target may be besides a regular file or a name not yet used. */
    enum class Kind
    {
        /** A FIFO, a character device or "-" too (what users name: a summary, a history). */
        fileOrStream,
        /** Nothing else (what the program names itself: event clips, a site's day pictures). */
        regularFile,
    };

    /** Throws AnalysisError when the output cannot be written, its kind is refused, or it is one of
        the files protected (see protect). */
    explicit OutputFile(const std::string& targetPath, Kind kind = Kind::fileOrStream);

    /** Files no output of this process may replace (a run's inputs): compared by the file's
        identity (device and inode, so a link, a hard link or a bind mount is seen through) and by
        the resolved path. Called before any output is made; adds to those given before. */
    static void protect(const std::vector<std::string>& paths);
    ~OutputFile();

    juce::OutputStream& stream() noexcept { return *output; }

    /** Flushes and, for a file written through a temporary one, makes it durable (synced to the
        disk), renames it into place and syncs its folder, so that after a power loss the name
        holds the whole file or the file it had before; throws AnalysisError, with the system's
        reason, on failure. */
    void commit();

    /** Removes the temporary files of outputs (the hidden ".<name>_temp<hex>.<ext>" beside each)
        that no running process owns: each is locked while it is written, and one left unlocked
        for more than staleSeconds was left by a run that was killed. Returns how many it removed;
        what it cannot remove is left as it is. */
    static int removeStaleTemporaries(const std::vector<std::string>& outputs);
    /** The same for every output of the extension in a folder (outputs named as they are made:
        event clips). */
    static int removeStaleTemporariesIn(const std::string& folder, const std::string& extension);
    static constexpr int staleSeconds = 5;

    /** From now on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE first delete every temporary file
        not yet committed, then end the program as the signal would have. */
    static void removeTemporariesOnInterrupt();

    /** Temporary files that can be in flight at once (every output of 256 inputs measured at once
        and more); one more is an error, not a file the interrupt would leave behind. */
    static constexpr int maxTemporaries = 1024;

private:
    /** The slot of a temporary file in the interrupt's registry, freed on every path. */
    class RegistrySlot
    {
    public:
        RegistrySlot() = default;
        explicit RegistrySlot(const juce::String& path);
        ~RegistrySlot() { release(); }
        RegistrySlot& operator=(RegistrySlot&& other) noexcept;
        void release() noexcept;

    private:
        int slot = -1;
    };

    std::string target;
    std::unique_ptr<juce::TemporaryFile> temporary; // none when written directly
    RegistrySlot registrySlot;
    /** Holds the temporary file's lock while it is written (-1 when none). */
    int lockDescriptor = -1;
    std::unique_ptr<juce::OutputStream> output;
};
