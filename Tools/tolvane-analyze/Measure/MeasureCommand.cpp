#include "Measure/MeasureCommand.h"

#include "Campaign/MeasureLog.h"
#include "Campaign/OutputRecord.h"
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Measure/InputClock.h"
#include "Measure/InputMeasurement.h"
#include "Measure/MeasurementOutputs.h"
#include "Output/OutputFile.h"
#include "Output/OutputPaths.h"
#include "Output/ProgressBar.h"
#include "Output/ReportText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace
{
/** Whether an output file is whole as measure writes it: a JSON summary parses to one with bands
    and a broadband entry; a CSV file ends its last line, which has as many fields as its first
    (a summary's last row is the broadband one); a PNG picture ends with its end chunk. A file cut
    short, or another program's file under the name, is not. */
bool isComplete(const std::string& output)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(output));
    if (output == "-" || !file.existsAsFile())
        return false;
    if (OutputPaths::endsWith(output, ".png"))
    {
        static constexpr unsigned char end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        juce::FileInputStream in(file);
        const auto size = in.getTotalLength();
        unsigned char last[sizeof(end)] = {};
        return in.openedOk() && size > static_cast<juce::int64>(sizeof(end)) &&
               in.setPosition(size - static_cast<juce::int64>(sizeof(end))) &&
               in.read(last, sizeof(last)) == static_cast<int>(sizeof(last)) &&
               std::memcmp(last, end, sizeof(end)) == 0;
    }
    if (file.getSize() > 64 * 1024 * 1024 && OutputPaths::endsWith(output, ".json"))
        return false;
    if (OutputPaths::endsWith(output, ".json"))
    {
        const auto text = file.loadFileAsString();
        if (ReportText::jsonNestingDepth(text) > 4)
            return false;
        const auto json = juce::JSON::parse(text);
        // A summary, or an events file.
        return json.isObject() && ((json["bands"].isArray() && json["broadband"].isObject()) ||
                                   (json["events"].isArray() && json.hasProperty("threshold_db")));
    }
    // CSV: its first and last lines, read without loading a long history whole.
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    const auto first = in.readNextLine();
    const auto size = in.getTotalLength();
    const juce::int64 tail = std::min<juce::int64>(size, 1 << 20);
    juce::MemoryBlock ending;
    if (!in.setPosition(size - tail) || in.readIntoMemoryBlock(ending, tail) != static_cast<size_t>(tail))
        return false;
    const auto text = ending.toString();
    if (!text.endsWithChar('\n'))
        return false;
    const auto last = text.trimEnd().fromLastOccurrenceOf("\n", false, false);
    // An events file with no event is its header alone.
    if (first.startsWith("start_s,") && last == first)
        return true;
    return first.isNotEmpty() && last.isNotEmpty() && last != first &&
           last.retainCharacters(",").length() == first.retainCharacters(",").length() &&
           (!first.startsWith("band,") || last.contains(",broadband,"));
}

std::mutex reportLock;  // standard error and the progress bar
std::mutex drawingLock; // the framework's font cache is not made for threads

} // namespace

MeasureCommand::MeasureCommand(MeasureOptions measureOptions) : options(std::move(measureOptions))
{
}

MeasureCommand::Outcome MeasureCommand::measure(const std::string& inputPath,
                                                const std::function<void(double)>& progress) const
{
    AudioInput input(inputPath);
    InputMeasurement measurement(*setup, input.getSampleRate(), input.getNumChannels(), inputPath);
    noteLeftOutBands(measurement.getRange(), input.getSampleRate());
    const auto nameStart = nameStarts.find(inputPath);
    const auto start =
        InputClock::startOf(input, options, nameStart != nameStarts.end() ? &nameStart->second : nullptr);
    MeasurementOutputs outputs(options, measurement, inputPath,
                               static_cast<double>(input.getLengthInSamples()) / input.getSampleRate(), start,
                               drawingLock);
    measurement.measure(input, progress);
    measurement.finish();
    if (const auto nonFinite = measurement.getRun().getNonFinite(); nonFinite > 0)
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        std::cerr << "tolvane-analyze measure: warning: " << inputPath << ": " << nonFinite
                  << " samples are not finite numbers (NaN or infinite); they were measured as silence\n";
    }
    Outcome outcome{measurement.screenFlags()
                        ? std::optional<std::vector<std::string>>(std::vector<std::string>{})
                        : std::nullopt,
                    measurement.getNotes()};
    // Its notes on the terminal unless --quiet (the response's coverage was said once for the run).
    if (!options.quiet)
        for (const auto& note : outcome.notes)
            if (note != setup->responseNote())
            {
                const std::lock_guard<std::mutex> lock(reportLock);
                std::cerr << "tolvane-analyze measure: note: " << inputPath << ": " << note << "\n";
            }
    outputs.write(input);
    if (const auto flags = measurement.screenFlags())
        for (const auto& flag : *flags)
            if (std::find(outcome.quality->begin(), outcome.quality->end(), flag.name) ==
                outcome.quality->end())
                outcome.quality->push_back(flag.name);
    return outcome;
}

void MeasureCommand::noteLeftOutBands(const MeasurementBands::Range& range, double sampleRate) const
{
    if (range.dropped.empty() || options.quiet)
        return;
    // Said once a run for each rate: a campaign's inputs mostly share theirs.
    std::string labels;
    for (const auto& band : range.dropped)
        labels += (labels.empty() ? "" : ", ") + band.label;
    const std::lock_guard<std::mutex> lock(reportLock);
    if (notedRates.insert(sampleRate).second)
    {
        const bool one = range.dropped.size() == 1;
        std::cerr << "tolvane-analyze measure: note: " << (one ? "the band " : "the bands ") << labels
                  << " Hz " << (one ? "reaches" : "reach") << " beyond 0.45 of the sample rate ("
                  << sampleRate << " Hz) and " << (one ? "is" : "are")
                  << " left out of every input at that rate\n";
    }
}

bool MeasureCommand::prepare()
{
    try
    {
        setup.emplace(options, [](const std::string& warning)
                      { std::cerr << "tolvane-analyze measure: warning: " << warning << "\n"; });
    }
    catch (const AnalysisError& error)
    {
        std::cerr << "tolvane-analyze measure: " << error.what() << "\n";
        return false;
    }
    if (!setup->responseNote().empty() && !options.quiet)
        std::cerr << "tolvane-analyze measure: note: " << setup->responseNote() << "\n";
    return true;
}

int MeasureCommand::run()
{
    if (!prepare())
        return 1;
    const size_t count = options.inputs.size();
    std::optional<MeasureLog> log;
    if (!options.logPath.empty())
    {
        try
        {
            log.emplace(options.logPath);
        }
        catch (const AnalysisError& error)
        {
            std::cerr << "tolvane-analyze measure: " << error.what() << "\n";
            return 1;
        }
    }
    // What a killed run left: temporaries nobody holds any more.
    std::vector<std::string> everyOutput;
    for (const auto& input : options.inputs)
        for (auto& output : options.outputsOf(input))
            everyOutput.push_back(std::move(output));
    OutputFile::removeStaleTemporaries(everyOutput);
    if (!options.eventClipsPattern.empty())
    {
        std::set<std::string> folders;
        for (const auto& input : options.inputs)
            folders.insert(OutputPaths::expand(options.eventClipsPattern, input, options.root));
        for (const auto& folder : folders)
            OutputFile::removeStaleTemporariesIn(folder, ".wav");
    }
    // An input is done when its outputs are whole and carry the mark of one run (OutputRecord),
    // whatever log this run keeps. Outputs that carry no mark at all (written by a version before
    // marks) count as done as they did then: once the log given records them, or without a log
    // when they are whole.
    std::map<std::string, std::vector<std::string>> logged;
    if (options.skipExisting && log)
        logged = MeasureLog::completed(options.logPath);
    const auto done = [&](const std::string& input, const std::vector<std::string>& outputs)
    {
        if (!std::all_of(outputs.begin(), outputs.end(), isComplete))
            return false;
        switch (OutputRecord::written(outputs))
        {
        case OutputRecord::Written::together:
            return true;
        case OutputRecord::Written::apart:
            return false;
        case OutputRecord::Written::unmarked:
            break;
        }
        if (!log)
            return true;
        const auto found = logged.find(input);
        return found != logged.end() && found->second == outputs;
    };
    const auto run = OutputRecord::newRun();
    if (options.clock && !options.timeFromName.empty() && options.startTime.empty())
    {
        const auto starts = ClockTime::startsFromNames(options.inputs, options.timeFromName,
                                                       *ClockTime::parseZone(options.timeZone));
        for (size_t i = 0; i < starts.size(); ++i)
            nameStarts[options.inputs[i]] = starts[i];
    }
    std::vector<double> fractions(count, 0.0);
    ProgressBar progressBar("measuring " + std::to_string(count) + (count == 1 ? " input" : " inputs"),
                            !options.quiet);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};

    const auto work = [&]
    {
        for (size_t index = next++; index < count; index = next++)
        {
            const auto& input = options.inputs[index];
            const auto progress = [&](double fraction)
            {
                const std::lock_guard<std::mutex> lock(reportLock);
                fractions[index] = fraction;
                double sum = 0.0;
                for (const double f : fractions)
                    sum += f;
                progressBar.update(sum / static_cast<double>(count));
            };
            MeasureLog::Entry entry{input,        "measured", options.outputsOf(input), 0.0, std::nullopt,
                                    std::nullopt, {}};
            const auto started = std::chrono::steady_clock::now();
            std::string problem;
            try
            {
                if (options.skipExisting && done(input, entry.outputs))
                {
                    entry.status = "skipped";
                    progress(1.0);
                }
                else
                {
                    auto outcome = measure(input, progress);
                    entry.quality = std::move(outcome.quality);
                    entry.notes = std::move(outcome.notes);
                    OutputRecord::mark(entry.outputs, run);
                }
            }
            catch (const AnalysisError& error)
            {
                problem = error.what();
            }
            catch (const std::exception& error)
            {
                problem = input + ": " + error.what();
            }
            if (!problem.empty())
            {
                failed = true;
                progress(1.0);
                entry.status = "failed";
                entry.error = problem;
                entry.outputs.clear(); // none was put in place
                const std::lock_guard<std::mutex> lock(reportLock);
                std::cerr << "tolvane-analyze measure: " << problem << "\n";
            }
            entry.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (log)
            {
                try
                {
                    log->record(entry);
                }
                catch (const AnalysisError& error)
                {
                    failed = true;
                    const std::lock_guard<std::mutex> lock(reportLock);
                    std::cerr << "tolvane-analyze measure: " << error.what() << "\n";
                }
            }
        }
    };

    const auto workers = std::min<size_t>(options.jobs, count);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (auto& thread : threads)
        thread.join();
    return failed ? 1 : 0;
}
