#include "Analyze/FileAnalyzer.h"

#include "Analyze/BandStatistics.h"
#include "Analyze/LevelsCsvWriter.h"
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Output/OutputPaths.h"
#include "Output/ProgressBar.h"
#include "Output/SpectrumPicture.h"

#include "Plugin/SettingsBlock.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "Settings/TolvaneParameters.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

namespace
{
/** Inputs shorter than this show no progress bar. */
constexpr double progressThresholdSeconds = 3.0;

void setParameter(TolvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace

FileAnalyzer::FileAnalyzer(const AnalyzerOptions& analyzerOptions) : options(analyzerOptions)
{
}

void FileAnalyzer::analyse(const std::string& inputPath)
{
    AudioInput input(inputPath);
    const int channels = input.getNumChannels();
    const double sampleRate = input.getSampleRate();
    const int blockSize = options.blockSize;

    // The second input to compare with, read beside this one at the same rate.
    std::optional<AudioInput> compareInput;
    if (!options.comparePath.empty())
    {
        compareInput.emplace(options.comparePath);
        if (compareInput->getSampleRate() != sampleRate)
            throw AnalysisError(inputPath + ": --compare " + options.comparePath +
                                " has another sample rate (" + std::to_string(compareInput->getSampleRate()) +
                                " Hz against " + std::to_string(sampleRate) + " Hz)");
    }
    const int compareChannels = compareInput ? compareInput->getNumChannels() : 0;

    // Set up the plug-in as a host would for a mono or stereo track, with the compare input
    // connected as a sidechain or not at all.
    TolvaneAudioProcessor processor;
    const auto setOf = [](int count)
    {
        return count == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    };
    const auto set = setOf(channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    for (int bus = 1; bus < processor.getBusCount(true); ++bus)
        layout.inputBuses.add(bus == 1 && compareInput ? setOf(compareChannels)
                                                       : juce::AudioChannelSet::disabled());
    if (!processor.setBusesLayout(layout))
        throw AnalysisError(inputPath + ": the plug-in refused a " + set.getDescription().toStdString() +
                            " layout");
    if (options.display[DisplayChoice::channel] != 0 && channels < 2)
        throw AnalysisError(inputPath + ": --channel " +
                            DisplayChoice::of(DisplayChoice::channel)
                                .values[static_cast<size_t>(options.display[DisplayChoice::channel])]
                                .option +
                            " needs two channels, and the input has one");
    // The display's choices, as the editor would have them; the processor applies the channel and
    // the kind of band.
    processor.displaySettings->choose(options.display);
    setParameter(processor, TolvaneParameters::rmsTimeId, options.rmsTimeMs);
    setParameter(processor, TolvaneParameters::resolutionId, static_cast<float>(options.resolution));
    // The processor applies the parameters itself; prepareToPlay builds the bank once, at them.
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    auto& controller = *processor.eqProcessor;
    const BandLayout bandLayout = controller.getBandLayout();
    const size_t numBands = bandLayout.bands.size();
    if (numBands == 0)
        throw AnalysisError(inputPath + ": its sample rate of " + std::to_string(sampleRate) +
                            " Hz is too low for any band");

    const auto expand = [&](const std::string& pattern)
    {
        return AnalyzerOptions::expand(pattern, inputPath);
    };
    std::optional<LevelsCsvWriter> levelsCsv;
    if (!options.levelsPattern.empty())
        levelsCsv.emplace(expand(options.levelsPattern), bandLayout, compareInput.has_value());
    BandStatistics statistics(bandLayout, static_cast<int>(options.rmsTimeMs / 10.0f));
    BandStatistics compareStatistics(bandLayout, static_cast<int>(options.rmsTimeMs / 10.0f));
    BandStatistics comparedStatistics(bandLayout, static_cast<int>(options.rmsTimeMs / 10.0f));
    const juce::int64 compareTotal = compareInput ? compareInput->getLengthInSamples() : 0;

    const auto total = input.getLengthInSamples();
    // Compared in seconds: a time far past the end (1e19 s) has no sample number.
    const double duration = static_cast<double>(total) / sampleRate;
    auto pictureSample = total;
    if (options.pictureTime && *options.pictureTime < duration)
        pictureSample = static_cast<juce::int64>(*options.pictureTime * sampleRate);
    else if (options.pictureTime && *options.pictureTime > duration && !options.pngPattern.empty())
        std::cerr << "tolvane-analyze: note: " << inputPath << ": --at " << *options.pictureTime
                  << " s lies past the end of the input (" << duration << " s); the picture shows its end\n";
    std::optional<juce::Image> picture;
    std::optional<SpectrumPicture> graph;
    // The labelled peaks go into a JSON summary: taken from the picture's graph at the picture's
    // moment (a graph of its own without a picture).
    const bool listPeaks = options.display[DisplayChoice::peakLabels] > 0 &&
                           OutputPaths::endsWith(options.summaryPattern, ".json");
    std::optional<std::vector<BandStatistics::Peak>> peaks;
    if (!options.pngPattern.empty() || listPeaks)
        graph.emplace(processor.eqProcessor, options.pngWidth, options.pngHeight, processor.displaySettings);
    const auto takePictureMoment = [&]
    {
        if (!options.pngPattern.empty())
            picture = graph->render();
        if (listPeaks)
        {
            peaks.emplace();
            for (const auto& peak : graph->labelledPeaks())
                peaks->push_back({peak.frequency, peak.note.name, peak.note.cents, peak.levelDbfs});
        }
    };
    bool pictureTaken = false;
    std::optional<SpectrumPicture> spectrogram;
    if (!options.spectrogramPattern.empty())
    {
        spectrogram.emplace(processor.eqProcessor, options.pngWidth, options.pngHeight,
                            processor.displaySettings);
        spectrogram->showWholeSpectrogram(duration);
    }

    ProgressBar progress(std::filesystem::path(inputPath).filename().string(),
                         !options.quiet &&
                             static_cast<double>(total) / sampleRate > progressThresholdSeconds);
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::AudioBuffer<float> withCompare(channels + compareChannels, blockSize),
        compareBlock(compareChannels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> levels(numBands), levelChanges(numBands);
    std::vector<float> compareLevels(numBands), compareChanges(numBands);
    uint64_t updatesSeen = 0;
    juce::int64 nonFiniteSamples = 0;
    // The band correlation over the whole input, from the bands' mean squares over every update,
    // and the whole signal's from its samples.
    const bool correlating = options.display[DisplayChoice::bandCorrelation] != 0 && channels >= 2;
    std::vector<double> leftSquares(numBands), rightSquares(numBands), midSquares(numBands);
    std::vector<float> left, right, mid;
    double leftEnergy = 0.0, rightEnergy = 0.0, products = 0.0;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto count = static_cast<int>(std::min<juce::int64>(blockSize, total - position));
        buffer.setSize(channels, count, false, false, true);
        input.read(buffer, position, count);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* samples = buffer.getReadPointer(ch);
            for (int s = 0; s < count; ++s)
                nonFiniteSamples += std::isfinite(samples[s]) ? 0 : 1;
        }
        if (correlating)
            for (int s = 0; s < count; ++s)
            {
                const double l = buffer.getSample(0, s), r = buffer.getSample(1, s);
                if (std::isfinite(l) && std::isfinite(r))
                {
                    leftEnergy += l * l;
                    rightEnergy += r * r;
                    products += l * r;
                }
            }
        // While the compare input lasts, its channels follow the main ones; past its end the
        // comparison has ended and the plug-in gets the main channels only.
        const bool comparing = compareInput && position < compareTotal;
        if (comparing)
        {
            const auto compareCount = static_cast<int>(std::min<juce::int64>(count, compareTotal - position));
            compareBlock.setSize(compareChannels, count, false, false, true);
            compareBlock.clear();
            compareInput->read(compareBlock, position, compareCount);
            withCompare.setSize(channels + compareChannels, count, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                withCompare.copyFrom(ch, 0, buffer, ch, 0, count);
            for (int ch = 0; ch < compareChannels; ++ch)
                withCompare.copyFrom(channels + ch, 0, compareBlock, ch, 0, count);
            processor.processBlock(withCompare, midi);
        }
        else
            processor.processBlock(buffer, midi);

        const auto updates = controller.getNumLevelUpdates();
        if (updates != updatesSeen)
        {
            updatesSeen = updates;
            controller.getLevels(levels, levelChanges);
            const bool compared = comparing && controller.getCompareLevels(compareLevels, compareChanges);
            const double time = static_cast<double>(position + count) / sampleRate;
            if (levelsCsv)
                levelsCsv->addUpdate(time, levels, levelChanges, compared ? &compareLevels : nullptr);
            statistics.addUpdate(levels);
            if (correlating && controller.getStereoBandLevels(left, right, mid))
                for (size_t band = 0; band < numBands && band < left.size(); ++band)
                {
                    leftSquares[band] += static_cast<double>(left[band]) * left[band];
                    rightSquares[band] += static_cast<double>(right[band]) * right[band];
                    midSquares[band] += static_cast<double>(mid[band]) * mid[band];
                }
            if (compared)
            {
                compareStatistics.addUpdate(compareLevels);
                comparedStatistics.addUpdate(levels);
            }
            if (graph &&
                (options.display[DisplayChoice::peakHold] != 0 ||
                 options.display[DisplayChoice::average] != 0 ||
                 options.display[DisplayChoice::peakLabels] > 0) &&
                !pictureTaken)
                graph->follow(time);
            if (spectrogram)
                spectrogram->follow(time);
        }
        if (graph && !pictureTaken && position + count >= pictureSample)
        {
            takePictureMoment();
            pictureTaken = true;
        }
        progress.update(static_cast<double>(position + count) / static_cast<double>(total));
    }

    if (updatesSeen == 0)
        throw AnalysisError(inputPath + ": is too short to measure (" + std::to_string(total) +
                            " samples; the analysis gives its first levels after 10 ms)");

    if (nonFiniteSamples > 0)
        std::cerr << "tolvane-analyze: warning: " << inputPath << ": " << nonFiniteSamples
                  << " samples are not finite numbers (NaN or infinite); the bands read 0 over the 10 ms "
                     "updates that held them\n";

    if (levelsCsv)
        levelsCsv->finish();
    if (!options.summaryPattern.empty())
    {
        const BandStatistics::Comparison comparison{compareStatistics, comparedStatistics,
                                                    options.comparePath};
        const auto loudness = processor.stripMeters->figures();
        const bool withLoudness = options.display[DisplayChoice::loudness] != 0;
        std::vector<float> bandCorrelation(numBands, std::numeric_limits<float>::quiet_NaN());
        if (correlating)
            for (size_t band = 0; band < numBands; ++band)
                bandCorrelation[band] =
                    EQOptimizedProcessor::correlationOf(leftSquares[band] / static_cast<double>(updatesSeen),
                                                        rightSquares[band] / static_cast<double>(updatesSeen),
                                                        midSquares[band] / static_cast<double>(updatesSeen));
        const double overall = leftEnergy > 0.0 && rightEnergy > 0.0
                                   ? products / std::sqrt(leftEnergy * rightEnergy)
                                   : std::numeric_limits<double>::quiet_NaN();
        const bool withCorrelation = options.display[DisplayChoice::bandCorrelation] != 0;
        statistics.write(expand(options.summaryPattern), inputPath, options.rmsTimeMs,
                         {compareInput ? &comparison : nullptr, peaks ? &*peaks : nullptr,
                          withLoudness ? &loudness : nullptr, withCorrelation ? &bandCorrelation : nullptr,
                          overall});
    }
    if (picture)
        SpectrumPicture::writePng(*picture, expand(options.pngPattern));
    if (spectrogram)
        SpectrumPicture::writePng(spectrogram->render(), expand(options.spectrogramPattern));
}
