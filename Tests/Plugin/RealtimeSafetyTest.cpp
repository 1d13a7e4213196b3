// The audio thread's promises, checked with every allocation of the process counted: this test
// binary replaces malloc, free and their relatives (forwarding to glibc's own) and operator
// new/delete, and counts calls made by a thread inside processBlock.
#include "Analysis/EQOptimizedProcessor.h"
#include "ParameterHelpers.h"
#include "Plugin/TolvaneAudioProcessor.h"
#include "TestSignals.h"
#include "Vst2Harness.h"
#include "Vst3Harness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <thread>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> countedAllocations{0};

void noteAllocation() noexcept
{
    if (countingThisThread)
        countedAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* pointer, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* pointer);

    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }
    void* realloc(void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign(alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
    void free(void* pointer)
    {
        if (pointer != nullptr)
            noteAllocation();
        __libc_free(pointer);
    }
}

void* operator new(size_t size)
{
    if (void* pointer = std::malloc(size))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    if (void* pointer = aligned_alloc(static_cast<size_t>(alignment), size))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}

TEST(RealtimeSafety, TheCounterSeesAllocations)
{
    // The instrument itself: a vector made while counting is seen.
    countingThisThread = true;
    const long before = countedAllocations.load();
    auto* made = new std::vector<float>(100);
    delete made;
    countingThisThread = false;
    EXPECT_GE(countedAllocations.load() - before, 2);
}

TEST(RealtimeSafety, ProcessBlockNeverAllocatesAfterTheFirstBlock)
{
    // Every resolution, mono and stereo, display bands and sharp bands, blocks of 1, 64, 512 and
    // 8192 samples (more than the 512 prepared): no allocation or release inside processBlock once
    // the first block has passed.
    for (int resolution = 0; resolution < BandLayout::numResolutions; ++resolution)
    {
        for (const auto& [channels, sharp] : {std::pair{1, false}, {2, false}, {1, true}, {2, true}})
        {
            TolvaneAudioProcessor processor;
            processor.displaySettings->sharpBands = sharp;
            const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(set);
            layout.inputBuses.add(set); // the compare input, connected
            layout.outputBuses.add(set);
            ASSERT_TRUE(processor.setBusesLayout(layout));
            testparameters::set(processor, "res", static_cast<float>(resolution));
            processor.eqProcessor->setResolution(resolution);
            processor.prepareToPlay(48000, 512);

            juce::MidiBuffer midi;
            const auto sine = testsignals::sine(997, 48000, 8192);
            for (int blockSize : {512, 1, 64, 512, 8192})
            {
                juce::AudioBuffer<float> buffer(channels, blockSize);
                for (int ch = 0; ch < channels; ++ch)
                    buffer.copyFrom(ch, 0, sine.data(), blockSize);
                const long before = countedAllocations.load();
                countingThisThread = true;
                for (int repeat = 0; repeat < 4; ++repeat)
                    processor.processBlock(buffer, midi);
                countingThisThread = false;
                EXPECT_EQ(countedAllocations.load() - before, 0)
                    << "resolution " << resolution << ", " << channels << " channels, blocks of " << blockSize
                    << (sharp ? ", sharp bands" : "");
            }
        }
    }
}

TEST(RealtimeSafety, TheLoudnessStripAndTheBandCorrelationMeasureWithoutAllocating)
{
    // Loudness (libebur128 in its histogram mode), true peak and correlation over 8 s of stereo,
    // past the short-term window and the loudness range's blocks, in blocks of 1 to 8192 samples,
    // with a reset taken from the spare state made beforehand, and the band correlation's three
    // banks: nothing allocated or freed.
    TolvaneAudioProcessor processor;
    processor.displaySettings->set(DisplayChoice::loudness, 1);
    processor.displaySettings->set(DisplayChoice::bandCorrelation, 1);
    processor.prepareToPlay(48000, 512);
    juce::MidiBuffer midi;
    const auto sine = testsignals::sine(997, 48000, 8192);
    long allocations = 0;
    int64_t measured = 0;
    for (const int blockSize : {512, 1, 64, 8192, 480})
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, sine.data(), blockSize);
        const int blocks = std::max(1, 96000 / blockSize);
        if (blockSize == 8192)
            processor.stripMeters->requestReset();
        const long before = countedAllocations.load();
        countingThisThread = true;
        for (int b = 0; b < blocks; ++b)
            processor.processBlock(buffer, midi);
        countingThisThread = false;
        allocations += countedAllocations.load() - before;
        measured += static_cast<int64_t>(blocks) * blockSize;
        EXPECT_EQ(countedAllocations.load() - before, 0) << "blocks of " << blockSize;
    }
    EXPECT_LT(processor.stripMeters->samplesMeasured(), measured) << "the reset was taken";
    EXPECT_TRUE(std::isfinite(processor.stripMeters->figures().loudness.integrated));
    std::vector<float> correlation;
    EXPECT_TRUE(processor.eqProcessor->getBandCorrelation(correlation))
        << "the bands' correlation was measured";
    EXPECT_EQ(allocations, 0);
}

TEST(RealtimeSafety, TheAudioThreadNeitherAllocatesNorFreesWhileOthersRebuild)
{
    // An audio thread processes 512-sample stereo blocks at 1/192 octave while another thread
    // rebuilds (resolution, rate, sharp bands or not), changes the RMS time (which continues a
    // bank's states) and reads levels in a loop. The audio
    // thread takes each new analysis and gives back the old one without a single allocation or
    // free: freeing is the rebuilding thread's work. The longest process() call is reported.
    const std::atomic<float> rmsTime{50.0f};
    EQOptimizedProcessor controller(rmsTime, BandLayout(7), 2);
    controller.prepare(48000, 512);
    const long before = countedAllocations.load();

    std::atomic<bool> running{true};
    std::atomic<int> rebuilds{0};
    std::thread rebuilder(
        [&]
        {
            int i = 0;
            while (running)
            {
                controller.setResolution(i % 2 == 0 ? 7 : 6);
                controller.setSharpBands(i % 4 < 2);
                controller.prepare(i % 3 == 0 ? 44100 : 48000, 512);
                controller.setRmsTime(static_cast<float>(10 + 10 * (i % 50)));
                std::vector<float> levels(controller.getNumBands()), changes(levels.size());
                controller.getLevels(levels, changes);
                ++i;
                ++rebuilds;
            }
        });

    const auto left = testsignals::sine(440, 48000, 512);
    const auto right = testsignals::sine(3000, 48000, 512);
    const float* pointers[] = {left.data(), right.data()};
    double longestMs = 0.0;
    for (int block = 0; block < 3000 || rebuilds < 50; ++block)
    {
        const auto start = std::chrono::steady_clock::now();
        countingThisThread = true;
        controller.process(pointers, 512, 2);
        countingThisThread = false;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longestMs = std::max(longestMs, ms);
    }
    running = false;
    rebuilder.join();

    std::cout << "longest process() of 512 samples at 1/192 octave during " << rebuilds
              << " rebuilds: " << longestMs << " ms (deadline 10.67 ms)" << std::endl;
    RecordProperty("longest_process_ms", std::to_string(longestMs));
    EXPECT_GE(rebuilds.load(), 50);
    EXPECT_EQ(countedAllocations.load() - before, 0);
}

TEST(RealtimeSafety, TheFirstBlockOnANewAudioThreadDoesNotAllocate)
{
    // Hosts move the audio to another thread when the device changes. Loaded as hosts load it
    // (the VST2 build, with dlopen), the plug-in's first block on a thread it has never seen
    // allocates nothing: no per-thread storage made on first use.
    vst2harness::Vst2Plugin plugin;
    ASSERT_NE(plugin.effect, nullptr) << "the VST2 build did not load";
    AEffect* effect = plugin.effect;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch(effSetBlockSize, 0, 512);
    plugin.dispatch(effMainsChanged, 0, 1);

    std::vector<float> left(512, 0.25f), right(512, -0.25f), outLeft(512), outRight(512);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    std::thread([&] { effect->processReplacing(effect, inputs, outputs, 512); }).join();

    for (int thread = 0; thread < 3; ++thread)
    {
        long allocated = -1;
        std::thread(
            [&]
            {
                const long before = countedAllocations.load();
                countingThisThread = true;
                effect->processReplacing(effect, inputs, outputs, 512);
                countingThisThread = false;
                allocated = countedAllocations.load() - before;
            })
            .join();
        EXPECT_EQ(allocated, 0) << "on new audio thread " << thread;
    }
    plugin.dispatch(effMainsChanged, 0, 0);
}

TEST(RealtimeSafety, Vst3ProcessCallsAllocateNothing)
{
    // Every process() call a VST3 host makes, after the first: no allocation, in the wrapper or in
    // the plug-in.
    vst3harness::Vst3Plugin plugin(512);
    ASSERT_NE(plugin.processor, nullptr) << "the VST3 build did not load";
    std::vector<float> left(512, 0.25f), right(512, -0.25f), outLeft(512), outRight(512);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    ASSERT_EQ(plugin.process(inputs, outputs, 512), Steinberg::kResultTrue);

    const long before = countedAllocations.load();
    countingThisThread = true;
    for (int block = 0; block < 100; ++block)
        plugin.process(inputs, outputs, block % 2 == 0 ? 512 : 97);
    countingThisThread = false;
    EXPECT_EQ(countedAllocations.load() - before, 0) << "over 100 process() calls";
    EXPECT_EQ(std::memcmp(outLeft.data(), left.data(), 97 * sizeof(float)), 0);
}
