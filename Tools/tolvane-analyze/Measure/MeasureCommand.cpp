#include "Measure/MeasureCommand.h"

#include "Campaign/MeasureLog.h"
#include "Campaign/OutputRecord.h"
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Measure/CalibratorRecording.h"
#include "Measure/EventClips.h"
#include "Measure/EventDetector.h"
#include "Measure/EventReport.h"
#include "Measure/MeasurementReport.h"
#include "Measure/SignalScreen.h"
#include "Measurement/MeasurementRun.h"
#include "Output/HistorySpectrogram.h"
#include "Output/OutputFile.h"
#include "Output/OutputPaths.h"
#include "Output/ProgressBar.h"
#include "Output/ReportText.h"
#include "Output/SpectrumPicture.h"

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

const char* weightingName(MeasurementFilterDesign::Weighting weighting)
{
    using W = MeasurementFilterDesign::Weighting;
    return weighting == W::A ? "A" : weighting == W::C ? "C" : "Z";
}

const char* timeWeightingName(BandLevelMeter::TimeWeighting weighting)
{
    using T = BandLevelMeter::TimeWeighting;
    return weighting == T::fast ? "F" : weighting == T::slow ? "S" : "none";
}
} // namespace

MeasureCommand::MeasureCommand(MeasureOptions measureOptions) : options(std::move(measureOptions))
{
}

MeasureCommand::Outcome MeasureCommand::measure(const std::string& inputPath,
                                                const std::function<void(double)>& progress) const
{
    Outcome outcome;
    // A note goes into the summary and the log entry, and to the terminal unless --quiet.
    const auto note = [&](const std::string& text)
    {
        outcome.notes.push_back(text);
        if (options.quiet)
            return;
        const std::lock_guard<std::mutex> lock(reportLock);
        std::cerr << "tolvane-analyze measure: note: " << inputPath << ": " << text << "\n";
    };
    if (!responseNote.empty())
        outcome.notes.push_back(responseNote);
    AudioInput input(inputPath);
    const double sampleRate = input.getSampleRate();
    const auto range = MeasurementBands::standardRange(options.bandsPerOctave, sampleRate);
    if (range.bands.empty())
        throw AnalysisError(inputPath + ": its sample rate of " + std::to_string(sampleRate) +
                            " Hz is too low for any measurement band");
    if (!range.dropped.empty() && !options.quiet)
    {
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

    const auto total = input.getLengthInSamples();
    if (static_cast<double>(total) < 0.01 * sampleRate)
        throw AnalysisError(inputPath + ": is too short to measure (" + std::to_string(total) +
                            " samples, less than 10 ms)");
    // A response correction: each band by its value at the band's mid-band frequency, broadband by
    // a filter fitted to it at this rate.
    auto meterSettings = options.meter;
    std::optional<MeasurementReport::Conditions::Response> corrected;
    if (response)
    {
        for (const auto& band : range.bands)
            meterSettings.bandCorrectionDecibels.push_back(-response->at(band.midband));
        const auto fit = response->fitCorrection(sampleRate);
        meterSettings.broadbandCorrection = fit.sections;
        corrected = MeasurementReport::Conditions::Response{
            options.responsePath,         response->lowestFrequency(),
            response->highestFrequency(), response->sensitivityDecibels(),
            fit.maximumErrorDecibels,     fit.checkedUpTo};
        if (fit.maximumErrorDecibels > 0.2)
            note("the broadband correction follows the response within " +
                 ReportText::number(fit.maximumErrorDecibels).toStdString() + " dB up to " +
                 ReportText::number(fit.checkedUpTo).toStdString() +
                 " Hz (the response changes faster than its filter can follow)");
    }
    MeasurementRun run(options.bandsPerOctave, sampleRate, input.getNumChannels(), meterSettings);
    auto& meter = run.getMeter();
    const auto output = [&](const std::string& pattern)
    {
        auto path = OutputPaths::expand(pattern, inputPath, options.root);
        // Folders named by the inputs are made as needed.
        if (OutputPaths::makesFolders(pattern))
            if (const auto folder = std::filesystem::path(path).parent_path(); !folder.empty())
                std::filesystem::create_directories(folder);
        return path;
    };
    // The history goes to its file as it is measured: nothing of it stays in memory.
    // Clock time: the input's start, from --start-time or its file name.
    std::optional<ClockTime::Instant> start;
    if (options.clock)
    {
        const auto zone = ClockTime::parseZone(options.timeZone); // checked with the options
        try
        {
            // In this order: the command line, the file's broadcast-wave origin, its GUANO
            // timestamp, its name.
            if (!options.startTime.empty())
                start = ClockTime::parseIso(options.startTime, *zone);
            else if (const auto& origin = input.getBroadcastOrigin())
                start = ClockTime::fromBroadcastOrigin(origin->date, origin->time, origin->timeReference,
                                                       sampleRate, *zone);
            if (!start && options.startTime.empty())
                if (const auto& timestamp = input.getGuanoTimestamp())
                {
                    start = ClockTime::parseIso(ClockTime::withDateTimeSeparator(*timestamp), *zone);
                    if (!start)
                        throw AnalysisError(inputPath + ": its GUANO Timestamp '" + *timestamp +
                                            "' is not an ISO 8601 date and time");
                }
            if (!start && options.startTime.empty() && !options.timeFromName.empty())
            {
                // Read for every input in the list's order before the run (the hour the clocks
                // repeat is told apart by the file before).
                const auto found = nameStarts.find(inputPath);
                const auto fromName =
                    found != nameStarts.end()
                        ? found->second
                        : ClockTime::NameStart{ClockTime::fromName(inputPath, options.timeFromName, *zone),
                                               {}};
                if (!fromName.problem.empty())
                    throw std::invalid_argument(fromName.problem);
                start = fromName.start;
            }
            if (start)
                ClockTime::checkYear(*start);
        }
        catch (const std::invalid_argument& problem)
        {
            throw AnalysisError(inputPath + ": its start time " + problem.what());
        }
        if (!start)
            throw AnalysisError(inputPath +
                                (options.timeFromName.empty()
                                     ? ": no start time (no broadcast-wave origin or GUANO timestamp; give "
                                       "--start-time or --time-from-name)"
                                     : ": no broadcast-wave origin or GUANO timestamp, and its name holds no "
                                       "time of the form " +
                                           options.timeFromName));
    }
    std::optional<MeasurementReport::HistoryWriter> history;
    if (!options.historyPattern.empty())
        history.emplace(output(options.historyPattern), range.bands, options.meter, start);
    std::optional<HistorySpectrogram> spectrogram;
    if (!options.spectrogramPattern.empty())
        spectrogram.emplace(range.bands, static_cast<double>(total) / sampleRate,
                            options.meter.intervalSeconds, options.pngWidth, options.pngHeight);
    if (history || spectrogram)
        meter.setHistorySink(
            [&history, &spectrogram](const BandLevelMeter::HistoryRow& row)
            {
                if (history)
                    history->add(row);
                if (spectrogram)
                    spectrogram->add(row);
            });
    std::optional<EventDetector> events;
    if (!options.eventsPattern.empty())
    {
        events.emplace(meter, sampleRate,
                       EventDetector::Settings{options.eventThresholdDecibels,
                                               options.eventMinDurationSeconds, options.eventGapSeconds});
        meter.setTickSink([&events](const BandLevelMeter::TickRow& tick) { events->add(tick); });
    }
    juce::AudioBuffer<float> buffer(input.getNumChannels(), static_cast<int>(MeasurementRun::blockSize));
    std::optional<SignalScreen> screen;
    if (options.screen)
    {
        screen.emplace(input.getNumChannels(), sampleRate, options.floorDecibels);
        run.setBlockObserver([&screen](const float* const* channels, int count)
                             { screen->process(channels, count); });
    }
    constexpr auto blockSize = static_cast<juce::int64>(MeasurementRun::blockSize);
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto count = static_cast<int>(std::min<juce::int64>(blockSize, total - position));
        input.read(buffer, position, count);
        run.process(buffer.getArrayOfReadPointers(), static_cast<size_t>(count));
        progress(static_cast<double>(position + count) / static_cast<double>(total));
    }
    run.finish();
    if (const auto nonFinite = run.getNonFinite(); nonFinite > 0)
    {
        const std::lock_guard<std::mutex> lock(reportLock);
        std::cerr << "tolvane-analyze measure: warning: " << inputPath << ": " << nonFinite
                  << " samples are not finite numbers (NaN or infinite); they were measured as silence\n";
    }

    const auto [highest, lowest] = meter.maximumAndMinimum(meter.getNumColumns() - 1);
    if (!highest || !lowest)
    {
        const double tau = BandLevelMeter::timeConstant(options.meter.timeWeighting);
        const double followed =
            tau > 0.0 ? tau : BandLevelMeter::timeConstant(BandLevelMeter::TimeWeighting::fast);
        std::ostringstream text;
        text << "shorter than the " << BandLevelMeter::settlingTimeConstants * followed
             << " s the time-weighted level needs to settle from silence; Lmin is left empty";
        note(text.str());
    }

    if (!options.summaryPattern.empty())
    {
        MeasurementReport::Conditions conditions{
            inputPath,
            sampleRate,
            options.bandsPerOctave,
            weightingName(options.meter.weighting),
            timeWeightingName(options.meter.timeWeighting),
            options.meter.intervalSeconds,
            options.calibrationDecibels,
            range.dropped,
            options.percentiles,
            options.meter.timeWeighting == BandLevelMeter::TimeWeighting::slow ? "S" : "F",
            calibrator,
            start,
            start ? std::optional<ClockTime::Instant>(
                        *start + std::chrono::milliseconds(
                                     std::llround(1000.0 * static_cast<double>(total) / sampleRate)))
                  : std::nullopt,
            screen ? std::optional<std::vector<SignalScreen::Flag>>(screen->flags()) : std::nullopt,
            corrected,
            outcome.notes};
        MeasurementReport::writeSummary(output(options.summaryPattern), meter, conditions);
    }
    if (history)
        history->commit();
    if (!options.pngPattern.empty())
    {
        juce::Image picture;
        {
            const std::lock_guard<std::mutex> lock(drawingLock);
            picture = MeasurementReport::drawPicture(meter, options.pngWidth, options.pngHeight);
        }
        SpectrumPicture::writePng(picture, output(options.pngPattern));
    }
    if (events)
    {
        const auto found = events->finish();
        EventReport::write(output(options.eventsPattern), inputPath, found, range.bands, sampleRate,
                           options.eventThresholdDecibels, start);
        if (!options.eventClipsPattern.empty())
        {
            const std::filesystem::path folder =
                OutputPaths::expand(options.eventClipsPattern, inputPath, options.root);
            std::filesystem::create_directories(folder);
            const auto margin = static_cast<int64_t>(std::llround(EventClips::marginSeconds * sampleRate));
            for (const auto& event : found)
                EventClips::write(
                    input, event.startSample - margin, event.endSample + margin,
                    (folder / EventReport::clipName(inputPath, event, sampleRate, start)).string());
        }
    }
    if (spectrogram)
    {
        juce::Image picture;
        {
            const std::lock_guard<std::mutex> lock(drawingLock);
            picture = spectrogram->render();
        }
        SpectrumPicture::writePng(picture, output(options.spectrogramPattern));
    }
    if (!screen)
        return outcome;
    std::vector<std::string> names;
    for (const auto& flag : screen->flags())
        if (std::find(names.begin(), names.end(), flag.name) == names.end())
            names.push_back(flag.name);
    outcome.quality = names;
    return outcome;
}

bool MeasureCommand::readResponse()
{
    if (options.responsePath.empty())
        return true;
    try
    {
        response.emplace(options.responsePath);
    }
    catch (const AnalysisError& error)
    {
        std::cerr << "tolvane-analyze measure: --response: " << error.what() << "\n";
        return false;
    }
    responseNote = "the response covers " + ReportText::number(response->lowestFrequency()).toStdString() +
                   " to " + ReportText::number(response->highestFrequency()).toStdString() +
                   " Hz; beyond, its first and last values are held";
    if (!options.quiet)
        std::cerr << "tolvane-analyze measure: note: " << responseNote << "\n";
    return true;
}

bool MeasureCommand::calibrate()
{
    if (options.calibratorPath.empty())
        return true;
    // With a response, the calibrator's tone reads its level once corrected as every band is.
    const double toneCorrection = response ? -response->at(1000.0) : 0.0;
    try
    {
        MeasurementReport::Conditions::Calibrator check;
        check.file = options.calibratorPath;
        check.levelDecibels = options.calibratorLevel;
        check.calibrationDecibels = CalibratorRecording::calibrationFor(
            CalibratorRecording::toneLevel(options.calibratorPath) + toneCorrection, options.calibratorLevel);
        if (!options.calibratorAfterPath.empty())
        {
            check.afterFile = options.calibratorAfterPath;
            check.afterCalibrationDecibels = CalibratorRecording::calibrationFor(
                CalibratorRecording::toneLevel(options.calibratorAfterPath) + toneCorrection,
                options.calibratorLevel);
            check.driftDecibels = *check.afterCalibrationDecibels - check.calibrationDecibels;
            check.drifted = std::abs(*check.driftDecibels) > options.driftLimitDecibels;
            if (check.drifted)
                std::cerr << "tolvane-analyze measure: warning: the calibrator read "
                          << ReportText::number(*check.driftDecibels) << " dB apart before and after (limit "
                          << ReportText::number(options.driftLimitDecibels)
                          << " dB): every summary is flagged calibration_drift\n";
        }
        options.calibrationDecibels = check.calibrationDecibels;
        options.meter.offsetDecibels = check.calibrationDecibels + 10.0 * std::log10(2.0);
        calibrator = check;
        return true;
    }
    catch (const AnalysisError& error)
    {
        std::cerr << "tolvane-analyze measure: --calibrator: " << error.what() << "\n";
        return false;
    }
}

int MeasureCommand::run()
{
    if (!readResponse() || !calibrate())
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
