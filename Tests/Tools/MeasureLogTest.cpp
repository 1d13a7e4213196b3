// The campaign log: every line parses whatever happened before it, and a write that runs out of
// room is reported as such.
#include "Campaign/MeasureLog.h"
#include "Input/AnalysisError.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
MeasureLog::Entry entry(const std::string& input)
{
    return {input, "measured", {input + ".json"}, 1.5, std::nullopt, std::nullopt, {}};
}

/** Every line of the log, each checked to be a JSON object. */
juce::StringArray parsedLines(const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines(log.loadFileAsString());
    lines.removeEmptyStrings();
    for (const auto& line : lines)
        EXPECT_TRUE(juce::JSON::parse(line).isObject()) << line;
    return lines;
}
} // namespace

TEST(MeasureLog, ATornLineIsEndedAndAShortWriteIsTakenBackAndReportedAsSuch)
{
    const juce::TemporaryFile file(".jsonl");
    const auto log = file.getFile();
    const auto path = log.getFullPathName().toStdString();

    // A fragment an earlier run left at the end: the next line starts on a line of its own.
    ASSERT_TRUE(log.replaceWithText("{\"path\": \"in/t3."));
    MeasureLog(path).record(entry("in/t4.wav"));
    juce::StringArray lines;
    lines.addLines(log.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ(lines.size(), 2); // the fragment, the record
    EXPECT_TRUE(juce::JSON::parse(lines[1]).isObject()) << lines[1];
    ASSERT_TRUE(log.replaceWithText(""));

    // A file size limit stands in for a full disk: the write goes in part. In a child, as the
    // limit is the process's.
    MeasureLog(path).record(entry("in/t1.wav"));
    const auto before = log.getSize();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(before + 10), static_cast<rlim_t>(before + 10)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try
        {
            MeasureLog(path).record(entry("in/t2.wav"));
        }
        catch (const AnalysisError& error)
        {
            const std::string what = error.what();
            ::_exit(what.find("only 10 of") != std::string::npos && what.find("removed") != std::string::npos
                        ? 0
                        : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(log.getSize(), before) << "the part line is taken back";
    MeasureLog(path).record(entry("in/t2.wav"));
    EXPECT_EQ(parsedLines(log).size(), 2);
}
