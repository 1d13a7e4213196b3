#include "Campaign/MeasureLog.h"

#include "Input/AnalysisError.h"
#include "Output/ReportText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

MeasureLog::MeasureLog(const std::string& logPath) : path(logPath)
{
    descriptor = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw AnalysisError(path + ": cannot be opened for appending (" + std::strerror(errno) + ")");
}

MeasureLog::~MeasureLog()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

std::string MeasureLog::line(const Entry& entry)
{
    using ReportText::jsonString;
    juce::String text = "{\"path\": " + jsonString(juce::String(entry.path)) +
                        ", \"status\": " + jsonString(juce::String(entry.status)) + ", \"outputs\": [";
    for (size_t i = 0; i < entry.outputs.size(); ++i)
        text << (i == 0 ? "" : ", ") << jsonString(juce::String(entry.outputs[i]));
    text << "], \"seconds\": " << ReportText::number(entry.seconds)
         << ", \"error\": " << (entry.error ? jsonString(juce::String(*entry.error)) : juce::String("null"));
    if (entry.quality)
    {
        text << ", \"quality\": [";
        for (size_t i = 0; i < entry.quality->size(); ++i)
            text << (i == 0 ? "" : ", ") << jsonString(juce::String((*entry.quality)[i]));
        text << "]";
    }
    if (!entry.notes.empty())
    {
        text << ", \"notes\": [";
        for (size_t i = 0; i < entry.notes.size(); ++i)
            text << (i == 0 ? "" : ", ") << jsonString(juce::String(entry.notes[i]));
        text << "]";
    }
    text << "}\n";
    return text.toStdString();
}

void MeasureLog::record(const Entry& entry)
{
    auto text = line(entry);
    const std::lock_guard<std::mutex> lock(writing);
    // A line torn by an earlier failure (a full disk) is ended first, so this one stands on its own.
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) == 0 && status.st_size > 0)
    {
        char last = '\n';
        if (::pread(descriptor, &last, 1, status.st_size - 1) == 1 && last != '\n')
            text.insert(text.begin(), '\n');
    }
    // One write: appends by other processes land before or after the line, never inside it (on a
    // local file system; NFS makes no such promise).
    errno = 0;
    const auto written = ::write(descriptor, text.data(), text.size());
    if (written == static_cast<ssize_t>(text.size()))
        return;
    if (written < 0)
        throw AnalysisError(path + ": the log could not be written (" + std::strerror(errno) + ")");
    // A short write leaves a fragment: taken back when nothing was appended after it.
    const auto size = static_cast<off_t>(status.st_size) + static_cast<off_t>(written);
    struct stat after
    {
    };
    const bool takenBack = ::fstat(descriptor, &after) == 0 && after.st_size == size &&
                           ::ftruncate(descriptor, status.st_size) == 0;
    throw AnalysisError(path + ": the log could not be written: only " + std::to_string(written) + " of " +
                        std::to_string(text.size()) + " bytes of its line went in (is the disk full?)" +
                        (takenBack ? "; the part line was removed" : ""));
}

std::map<std::string, std::vector<std::string>> MeasureLog::completed(const std::string& logPath)
{
    std::map<std::string, std::vector<std::string>> done;
    juce::FileInputStream in(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(logPath)));
    if (!in.openedOk())
        return done;
    while (!in.isExhausted())
    {
        const auto text = in.readNextLine();
        // A record is flat: anything nested deeper is no line of ours (the parser recurses).
        if (text.length() > 1 << 20 || ReportText::jsonNestingDepth(text) > 2)
            continue;
        const auto record = juce::JSON::parse(text);
        const auto* outputs = record["outputs"].getArray();
        const auto status = record["status"].toString();
        if (!record.isObject() || !record["path"].isString() || outputs == nullptr ||
            (status != "measured" && status != "skipped"))
            continue;
        std::vector<std::string> names;
        for (const auto& output : *outputs)
            names.push_back(output.toString().toStdString());
        done[record["path"].toString().toStdString()] = std::move(names);
    }
    return done;
}
