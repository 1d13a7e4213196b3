#include "Analyze/FileAnalyzer.h"

#include "Analyze/BandStatistics.h"
#include "Analyze/LevelsCsvWriter.h"
#include "Input/AnalysisError.h"
#include "Input/AudioInput.h"
#include "Output/ProgressBar.h"
#include "Output/SpectrumPicture.h"

#include "Plugin/SettingsBlock.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "Settings/TolvaneParameters.h"

#include <cmath>
#include <filesystem>
#include <iostream>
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

    // Set up the plug-in as a host would for a mono or stereo track.
    TolvaneAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    // The compare input, when the plug-in has one, is not connected.
    for (int bus = 1; bus < processor.getBusCount(true); ++bus)
        layout.inputBuses.add(juce::AudioChannelSet::disabled());
    if (!processor.setBusesLayout(layout))
        throw AnalysisError(inputPath + ": the plug-in refused a " + set.getDescription().toStdString() +
                            " layout");
    if (options.display.channel != ChannelView::mid && channels < 2)
        throw AnalysisError(inputPath + ": --channel " + SettingsBlock::channelText(options.display.channel) +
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
        levelsCsv.emplace(expand(options.levelsPattern), bandLayout);
    BandStatistics statistics(bandLayout, static_cast<int>(options.rmsTimeMs / 10.0f));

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
    if (!options.pngPattern.empty())
        graph.emplace(processor.eqProcessor, options.pngWidth, options.pngHeight, processor.displaySettings);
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
    juce::MidiBuffer midi;
    std::vector<float> levels(numBands), levelChanges(numBands);
    uint64_t updatesSeen = 0;
    juce::int64 nonFiniteSamples = 0;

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
        processor.processBlock(buffer, midi);

        const auto updates = controller.getNumLevelUpdates();
        if (updates != updatesSeen)
        {
            updatesSeen = updates;
            controller.getLevels(levels, levelChanges);
            const double time = static_cast<double>(position + count) / sampleRate;
            if (levelsCsv)
                levelsCsv->addUpdate(time, levels, levelChanges);
            statistics.addUpdate(levels);
            if (graph && (options.display.peakHold || options.display.average) && !picture)
                graph->follow(time);
            if (spectrogram)
                spectrogram->follow(time);
        }
        if (graph && !picture && position + count >= pictureSample)
            picture = graph->render();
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
        statistics.write(expand(options.summaryPattern), inputPath, options.rmsTimeMs);
    if (picture)
        SpectrumPicture::writePng(*picture, expand(options.pngPattern));
    if (spectrogram)
        SpectrumPicture::writePng(spectrogram->render(), expand(options.spectrogramPattern));
}
