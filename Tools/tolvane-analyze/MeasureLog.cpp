#include "MeasureLog.h"

#include "AnalysisError.h"
#include "ReportText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

MeasureLog::MeasureLog(const std::string& logPath) : path(logPath)
{
    descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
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
         << ", \"error\": " << (entry.error ? jsonString(juce::String(*entry.error)) : juce::String("null"))
         << "}\n";
    return text.toStdString();
}

void MeasureLog::record(const Entry& entry)
{
    const auto text = line(entry);
    const std::lock_guard<std::mutex> lock(writing);
    // One write: appends by other processes land before or after the line, never inside it.
    const auto written = ::write(descriptor, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()))
        throw AnalysisError(path + ": the log could not be written (" + std::strerror(errno) + ")");
}
