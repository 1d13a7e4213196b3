// tolvane-analyze: the plug-in's own analysis, offline, for audio files.
#include "Analyze/AnalyzerOptions.h"
#include "Analyze/DemoSignal.h"
#include "Analyze/FileAnalyzer.h"
#include "Campaign/SummaryMerge.h"
#include "Input/AnalysisError.h"
#include "Measure/MeasureCommand.h"
#include "Output/BorrowedStream.h"
#include "Output/OutputFile.h"
#include "Rate/RateCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

namespace
{
/** Writes the demo signal as a WAV file into the folder and returns its path. */
std::string writeDemoSignal(const juce::File& folder)
{
    const auto path = folder.getChildFile("demo.wav").getFullPathName().toStdString();
    const auto signal = DemoSignal::create();
    {
        OutputFile file(path);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<BorrowedStream>(file.stream());
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), DemoSignal::sampleRate, 2, 24, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer's now
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(signal, 0, signal.getNumSamples()))
            throw AnalysisError(path + ": cannot be written");
        // The writer finishes its header as it goes; the file is committed once it is whole.
        writer.reset();
        file.commit();
    }
    return path;
}

int runDemo(AnalyzerOptions options)
{
    const auto folder =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(options.demoFolder));
    if (!folder.createDirectory())
    {
        std::cerr << "tolvane-analyze: " << options.demoFolder << ": cannot create the folder\n";
        return 1;
    }
    try
    {
        const auto input = writeDemoSignal(folder);
        const auto inFolder = [&](const char* name)
        {
            return folder.getChildFile(name).getFullPathName().toStdString();
        };
        options.levelsPattern = inFolder("demo-levels.csv");
        options.summaryPattern = inFolder("demo-summary.json");
        options.pngPattern = inFolder("demo-spectrum.png");
        FileAnalyzer(options).analyse(input);
        AnalyzerOptions csvSummary = options;
        csvSummary.levelsPattern.clear();
        csvSummary.pngPattern.clear();
        csvSummary.summaryPattern = inFolder("demo-summary.csv");
        FileAnalyzer(csvSummary).analyse(input);

        std::cout << "Demo written to " << folder.getFullPathName() << ":\n"
                  << "  demo.wav            the test signal (pink noise, tones at 100 Hz, 440 Hz, 5 kHz)\n"
                  << "  demo-levels.csv     every level update of every band\n"
                  << "  demo-summary.json   per-band mean, maximum and final level (also demo-summary.csv)\n"
                  << "  demo-spectrum.png   the spectrum as the plug-in shows it\n";
        return 0;
    }
    catch (const AnalysisError& error)
    {
        std::cerr << "tolvane-analyze: " << error.what() << "\n";
        return 1;
    }
    catch (const std::exception& error)
    {
        std::cerr << "tolvane-analyze: the demo failed: " << error.what() << "\n";
        return 1;
    }
}

int runCommand(int argc, char** argv)
{
    // "measure" starts the standard band measurement; without it, the plug-in's own analysis.
    if (argc > 1 && std::strcmp(argv[1], "measure") == 0)
    {
        auto parsed = parseMeasureCommandLine(argc - 1, argv + 1);
        if (!parsed.options)
            return parsed.exitStatus;
        const juce::ScopedJuceInitialiser_GUI framework; // the picture's fonts
        OutputFile::removeTemporariesOnInterrupt();
        const auto& measured = *parsed.options;
        auto read = measured.inputs;
        for (const auto* other :
             {&measured.calibratorPath, &measured.calibratorAfterPath, &measured.responsePath})
            if (!other->empty())
                read.push_back(*other);
        OutputFile::protect(read);
        return MeasureCommand(measured).run();
    }

    // "merge" puts many summaries of measure into one table.
    if (argc > 1 && std::strcmp(argv[1], "merge") == 0)
    {
        int exitStatus = 0;
        const auto options = SummaryMerge::parse(argc - 1, argv + 1, exitStatus);
        if (!options)
            return exitStatus;
        OutputFile::removeTemporariesOnInterrupt();
        OutputFile::protect(options->summaries);
        try
        {
            SummaryMerge::run(*options);
            return 0;
        }
        catch (const AnalysisError& error)
        {
            std::cerr << "tolvane-analyze merge: " << error.what() << "\n";
            return 1;
        }
    }

    // "rate" gives rating levels per site and day from histories with clock time.
    if (argc > 1 && std::strcmp(argv[1], "rate") == 0)
    {
        int exitStatus = 0;
        const auto options = RateCommand::parse(argc - 1, argv + 1, exitStatus);
        if (!options)
            return exitStatus;
        const juce::ScopedJuceInitialiser_GUI framework; // the spectrograms' fonts
        OutputFile::removeTemporariesOnInterrupt();
        OutputFile::protect(options->histories);
        try
        {
            RateCommand::run(*options);
            return 0;
        }
        catch (const AnalysisError& error)
        {
            std::cerr << "tolvane-analyze rate: " << error.what() << "\n";
            return 1;
        }
    }

    auto parsed = parseCommandLine(argc, argv);
    if (!parsed.options)
        return parsed.exitStatus;

    // The plug-in's parameters and the graph's fonts need the framework's message and GUI state,
    // though no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI framework;
    OutputFile::removeTemporariesOnInterrupt();
    const auto& options = *parsed.options;
    auto read = options.inputs;
    if (!options.comparePath.empty())
        read.push_back(options.comparePath);
    OutputFile::protect(read);
    if (!options.demoFolder.empty())
        return runDemo(options);

    int status = 0;
    FileAnalyzer analyzer(options);
    for (const auto& input : options.inputs)
    {
        try
        {
            analyzer.analyse(input);
        }
        catch (const AnalysisError& error)
        {
            std::cerr << "tolvane-analyze: " << error.what() << "\n";
            status = 1;
        }
        catch (const std::exception& error)
        {
            std::cerr << "tolvane-analyze: " << input << ": " << error.what() << "\n";
            status = 1;
        }
    }
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    // Whatever fails, the program ends with a message and status 1, never an abort.
    try
    {
        return runCommand(argc, argv);
    }
    catch (const std::exception& error)
    {
        std::cerr << "tolvane-analyze: " << error.what() << "\n";
    }
    catch (...)
    {
        std::cerr << "tolvane-analyze: an unexpected error ended the run\n";
    }
    return 1;
}
