#include "Campaign/OutputRecord.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace
{
constexpr const char* attributeName = "user.tolvane.run";
/** A mark is the run and the file's identity: short, bounded. */
constexpr size_t maxMarkBytes = 256;

/** The file's identity as a mark holds it: device, inode, size and modification time. */
std::string identityOf(const struct stat& status)
{
    std::ostringstream text;
    text << status.st_dev << ":" << status.st_ino << ":" << status.st_size << ":" << status.st_mtim.tv_sec
         << "." << status.st_mtim.tv_nsec;
    return text.str();
}

std::string sidecarOf(const std::string& output)
{
    const std::filesystem::path path(output);
    return (path.parent_path() / ("." + path.filename().string() + ".tolvane-run")).string();
}
} // namespace

std::string OutputRecord::newRun()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string run;
    for (int i = 0; i < 32; ++i)
        run += digits[device() & 15];
    return run;
}

void OutputRecord::mark(const std::vector<std::string>& outputs, const std::string& run)
{
    for (const auto& output : outputs)
    {
        struct stat status
        {
        };
        if (output == "-" || ::stat(output.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const auto mark = run + " " + identityOf(status);
        if (::setxattr(output.c_str(), attributeName, mark.data(), mark.size(), 0) == 0)
        {
            std::error_code ignored;
            std::filesystem::remove(sidecarOf(output), ignored);
            continue;
        }
        if (errno != ENOTSUP)
            continue;
        // A file system without extended attributes: the mark beside the file.
        std::ofstream sidecar(sidecarOf(output), std::ios::trunc);
        sidecar << mark;
    }
}

std::string OutputRecord::runOf(const std::string& output)
{
    struct stat status
    {
    };
    if (output == "-" || ::stat(output.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    char buffer[maxMarkBytes];
    std::string mark;
    const auto length = ::getxattr(output.c_str(), attributeName, buffer, sizeof(buffer));
    if (length > 0)
        mark.assign(buffer, static_cast<size_t>(length));
    else
    {
        std::ifstream sidecar(sidecarOf(output));
        std::getline(sidecar, mark);
        if (mark.size() > maxMarkBytes)
            mark.clear();
    }
    const auto space = mark.find(' ');
    if (space == std::string::npos || mark.substr(space + 1) != identityOf(status))
        return {};
    return mark.substr(0, space);
}

OutputRecord::Written OutputRecord::written(const std::vector<std::string>& outputs)
{
    std::string run;
    size_t marked = 0;
    for (const auto& output : outputs)
    {
        const auto own = runOf(output);
        if (own.empty())
            continue;
        if (marked > 0 && own != run)
            return Written::apart;
        run = own;
        ++marked;
    }
    if (marked == 0)
        return Written::unmarked;
    return marked == outputs.size() ? Written::together : Written::apart;
}
