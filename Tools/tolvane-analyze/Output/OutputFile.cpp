#include "Output/OutputFile.h"

#include "Input/AnalysisError.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

juce::File resolve(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

/** The temporary files in flight, in plain storage a signal handler may read. */
struct TemporaryRegistry
{
    // Several inputs may be measured at once: a slot is claimed (free -> claimed) before its path
    // is written, and only a slot whose path is complete (ready) is read by the signal handler.
    enum : int
    {
        free,
        claimed,
        ready
    };
    static constexpr int slots = OutputFile::maxTemporaries;
    static constexpr size_t pathLength = 4096;
    std::atomic<int> state[slots] = {};
    char paths[slots][pathLength] = {};

    /** The slot holding the path, or -1 when the path is too long or every slot is taken. */
    int add(const juce::String& path) noexcept
    {
        const auto* text = path.toRawUTF8();
        if (std::strlen(text) >= pathLength)
            return -1;
        for (int slot = 0; slot < slots; ++slot)
        {
            int expected = free;
            if (state[slot].compare_exchange_strong(expected, claimed))
            {
                std::strcpy(paths[slot], text);
                state[slot].store(ready);
                return slot;
            }
        }
        return -1;
    }

    bool isReady(int slot) const noexcept { return state[slot].load() == ready; }

    void remove(int slot) noexcept
    {
        if (slot >= 0)
            state[slot].store(free);
    }
};

TemporaryRegistry registry;

/** The files no output may replace (see OutputFile::protect): identities and resolved paths. */
struct Protected
{
    std::map<std::string, std::string> paths; // resolved -> as given
    std::map<std::pair<dev_t, ino_t>, std::string> named;
};
Protected& protectedFiles()
{
    static Protected files;
    return files;
}

extern "C" void removeTemporariesAndStop(int signalNumber)
{
    // Only async-signal-safe calls here.
    for (int slot = 0; slot < TemporaryRegistry::slots; ++slot)
        if (registry.isReady(slot))
            ::unlink(registry.paths[slot]);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

/** Writes to a file descriptor as it is: a pipe, a FIFO, a terminal or a character device. */
class DirectOutputStream final : public juce::OutputStream
{
public:
    DirectOutputStream(int descriptor, bool ownsDescriptor) : fd(descriptor), owns(ownsDescriptor) {}
    ~DirectOutputStream() override
    {
        if (owns)
            ::close(fd);
    }

    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write(const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && error == 0)
        {
            const auto written = ::write(fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                error = written < 0 ? errno : EIO;
                break;
            }
            bytes += written;
            size -= static_cast<size_t>(written);
            position += written;
        }
        return error == 0;
    }

    /** The system's error number of the first failed write, or 0. */
    int getError() const noexcept { return error; }

private:
    int fd;
    bool owns;
    int error = 0;
    juce::int64 position = 0;
};
} // namespace

OutputFile::RegistrySlot::RegistrySlot(const juce::String& path) : slot(registry.add(path))
{
    if (slot < 0)
        throw AnalysisError(path.toStdString() + ": too many outputs in flight at once (at most " +
                            std::to_string(maxTemporaries) + ") or a path too long to track");
}

OutputFile::RegistrySlot& OutputFile::RegistrySlot::operator=(RegistrySlot&& other) noexcept
{
    release();
    slot = other.slot;
    other.slot = -1;
    return *this;
}

void OutputFile::RegistrySlot::release() noexcept
{
    registry.remove(slot);
    slot = -1;
}

void OutputFile::removeTemporariesOnInterrupt()
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(signalNumber, removeTemporariesAndStop);
}

void OutputFile::protect(const std::vector<std::string>& paths)
{
    auto& files = protectedFiles();
    for (const auto& path : paths)
    {
        if (path == "-")
            continue;
        const auto named = resolve(path);
        std::error_code error;
        const auto canonical =
            std::filesystem::weakly_canonical(named.getFullPathName().toStdString(), error);
        files.paths.emplace(error ? named.getFullPathName().toStdString() : canonical.string(), path);
        struct stat status = {};
        if (::stat(named.getFullPathName().toRawUTF8(), &status) == 0)
            files.named.emplace(std::make_pair(status.st_dev, status.st_ino), path);
    }
}

OutputFile::OutputFile(const std::string& targetPath, Kind kind) : target(targetPath)
{
    if (targetPath == "-")
    {
        if (kind == Kind::regularFile)
            throw AnalysisError("-: standard output is no file for this output");
        output = std::make_unique<DirectOutputStream>(STDOUT_FILENO, false);
        return;
    }

    // What the name is now, links followed.
    const auto named = resolve(targetPath);
    {
        // Never over a protected file (an input), however the name reaches it.
        const auto& files = protectedFiles();
        std::error_code error;
        const auto canonical =
            std::filesystem::weakly_canonical(named.getFullPathName().toStdString(), error);
        const auto byPath =
            files.paths.find(error ? named.getFullPathName().toStdString() : canonical.string());
        struct stat existing = {};
        const auto byIdentity = ::stat(named.getFullPathName().toRawUTF8(), &existing) == 0
                                    ? files.named.find({existing.st_dev, existing.st_ino})
                                    : files.named.end();
        if (byPath != files.paths.end() || byIdentity != files.named.end())
            throw AnalysisError(target + ": is the input " +
                                (byPath != files.paths.end() ? byPath->second : byIdentity->second) +
                                ": refusing to overwrite it");
    }
    struct stat status = {};
    if (::stat(named.getFullPathName().toRawUTF8(), &status) == 0)
    {
        if (S_ISDIR(status.st_mode))
            throw AnalysisError(target + ": is a folder, not a file");
        if ((S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) && kind == Kind::regularFile)
            throw AnalysisError(target +
                                ": is a FIFO or a device, not a file; refusing to write this output there");
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))
        {
            const int fd = ::open(named.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                throw AnalysisError(target + ": cannot be written (" + std::strerror(errno) + ")");
            output = std::make_unique<DirectOutputStream>(fd, true);
            return;
        }
        if (!S_ISREG(status.st_mode))
            throw AnalysisError(target + ": is neither a regular file, a FIFO nor a character device; "
                                         "refusing to replace it");
    }

    // Links are followed: the file they lead to is replaced, the links stay.
    auto file = named;
    std::error_code error;
    const auto canonical = std::filesystem::canonical(named.getFullPathName().toStdString(), error);
    if (!error)
        file = juce::File(juce::String(canonical.string()));
    temporary = std::make_unique<juce::TemporaryFile>(file, juce::TemporaryFile::useHiddenFile);
    registrySlot = RegistrySlot(temporary->getFile().getFullPathName());
    // Made and locked before it is written: a later run removes only temporaries nobody holds.
    const auto temporaryPath = temporary->getFile().getFullPathName();
    lockDescriptor = ::open(temporaryPath.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (lockDescriptor < 0)
        throw AnalysisError(target + ": cannot be written (" + std::strerror(errno) + ")");
    ::flock(lockDescriptor, LOCK_EX);
    auto stream = std::make_unique<juce::FileOutputStream>(temporary->getFile());
    if (stream->failedToOpen())
        throw AnalysisError(target + ": cannot be written (" +
                            stream->getStatus().getErrorMessage().toStdString() + ")");
    output = std::move(stream);
}

OutputFile::~OutputFile()
{
    output.reset();
    if (temporary != nullptr)
        temporary->deleteTemporaryFile();
    if (lockDescriptor >= 0)
        ::close(lockDescriptor);
    registrySlot.release();
}

void OutputFile::commit()
{
    output->flush();
    if (temporary == nullptr)
    {
        const auto* direct = dynamic_cast<DirectOutputStream*>(output.get());
        const int error = direct != nullptr ? direct->getError() : 0;
        output.reset();
        if (error != 0)
            throw AnalysisError(target + ": cannot be written (" + std::strerror(error) + ")");
        return;
    }
    auto* file = dynamic_cast<juce::FileOutputStream*>(output.get());
    const auto status = file != nullptr ? file->getStatus() : juce::Result::ok();
    output.reset();
    if (status.failed())
        throw AnalysisError(target + ": cannot be written (" + status.getErrorMessage().toStdString() + ")");
    // On the disk before it takes the name, and the name on the disk before the output counts.
    if (::fsync(lockDescriptor) != 0)
        throw AnalysisError(target + ": cannot be written (" + std::strerror(errno) + ")");
    if (!temporary->overwriteTargetFileWithTemporary())
        throw AnalysisError(target + ": cannot be written (" + std::strerror(errno) + ")");
    const auto folder = temporary->getTargetFile().getParentDirectory().getFullPathName();
    const int folderDescriptor = ::open(folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folderDescriptor >= 0 && ::fsync(folderDescriptor) == 0;
    const int folderError = errno;
    if (folderDescriptor >= 0)
        ::close(folderDescriptor);
    ::close(lockDescriptor);
    lockDescriptor = -1;
    registrySlot.release();
    if (!synced)
        throw AnalysisError(target + ": its folder could not be synced (" + std::strerror(folderError) + ")");
}

int OutputFile::removeStaleTemporariesIn(const std::string& folder, const std::string& extension)
{
    // Every ".<name>_temp<hex><extension>" of the folder, by naming each output it could belong to.
    std::vector<std::string> outputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        const auto name = entry.path().filename().string();
        const auto temp = name.rfind("_temp");
        if (name.size() > 1 && name[0] == '.' && temp != std::string::npos && endsWith(name, extension))
            outputs.push_back(
                (std::filesystem::path(folder) / (name.substr(1, temp - 1) + extension)).string());
    }
    return removeStaleTemporaries(outputs);
}

int OutputFile::removeStaleTemporaries(const std::vector<std::string>& outputs)
{
    // Per folder, the temporaries' name starts and endings of the outputs in it.
    std::map<std::string, std::set<std::pair<std::string, std::string>>> wanted;
    for (const auto& output : outputs)
    {
        if (output == "-")
            continue;
        const auto file = resolve(output);
        wanted[file.getParentDirectory().getFullPathName().toStdString()].insert(
            {"." + file.getFileNameWithoutExtension().toStdString() + "_temp",
             file.getFileExtension().toStdString()});
    }
    int removed = 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [folder, names] : wanted)
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            const auto name = entry.path().filename().string();
            const bool ours = std::any_of(
                names.begin(), names.end(),
                [&](const auto& start)
                {
                    const auto& [prefix, ending] = start;
                    if (name.size() <= prefix.size() + ending.size() ||
                        name.compare(0, prefix.size(), prefix) != 0 ||
                        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
                        return false;
                    const auto hex = name.substr(prefix.size(), name.size() - prefix.size() - ending.size());
                    return std::all_of(hex.begin(), hex.end(),
                                       [](char c)
                                       { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
                });
            std::error_code entryError;
            if (!ours || !entry.is_regular_file(entryError) ||
                now - entry.last_write_time(entryError) < std::chrono::seconds(staleSeconds) || entryError)
                continue;
            const int descriptor = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (descriptor < 0)
                continue;
            // Nobody holds it: a killed run's.
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(entry.path().c_str()) == 0)
                ++removed;
            ::close(descriptor);
        }
    }
    return removed;
}
