// The audio thread of a VST2 host while another thread restores saved states without pause (each
// restore rebuilds the analysis at 1/192 octave), against the same blocks with no other thread:
// 512-sample stereo blocks paced at 48 kHz real time, at normal priority and with the audio thread
// at SCHED_FIFO as hosts run it, on both cores and with the process held to one core (as when the
// other core is busy: a preempted thread then cannot move away). Prints median, 99.9th percentile
// and worst wall-clock time per block, the blocks over the 10.67 ms deadline, and the sched_yield
// calls the plug-in made on the audio thread (a spin lock's waiting: this program's own
// sched_yield, which the plug-in calls instead of the C library's, counts them).
//   tolvane_vst2_contention [path/to/Tolvane.so] [blocks] [cost]   (default: this build's, 2000
//   blocks; "cost": only the plug-in's own cost a block, back to back)
#include "Vst2Harness.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
thread_local bool onAudioThread = false;
std::atomic<long> audioThreadYields{0};
} // namespace

/** The C library's sched_yield, counted when the audio thread calls it. The program exports it
    (ENABLE_EXPORTS), so the plug-in, loaded later, binds to this one. */
extern "C" int sched_yield() noexcept
{
    if (onAudioThread)
        audioThreadYields.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(syscall(SYS_sched_yield));
}

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

struct Figures
{
    double median = 0, p999 = 0, worst = 0;
    long overDeadline = 0;
    long yields = 0;
    bool realtime = false;
};

Figures run(const char* path, int blocks, bool realtimePriority, bool contended)
{
    vst2harness::Vst2Plugin plugin(path);
    if (plugin.effect == nullptr)
    {
        std::fprintf(stderr, "cannot load %s\n", path);
        std::exit(1);
    }
    AEffect* effect = plugin.effect;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    plugin.dispatch(effSetBlockSize, 0, blockSize);
    effect->setParameter(effect, 1, 1.0f); // "res" at its top: 1/192 octave
    plugin.dispatch(effMainsChanged, 0, 1);

    void* chunkData = nullptr;
    const auto chunkSize = plugin.dispatch(effGetChunk, 0, 0, &chunkData);
    const std::vector<char> state(static_cast<const char*>(chunkData),
                                  static_cast<const char*>(chunkData) + chunkSize);

    std::vector<float> left(blockSize), right(blockSize), outLeft(blockSize), outRight(blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        left[static_cast<size_t>(i)] = 0.25f * static_cast<float>((i * 7919) % 1000) / 1000.0f;
        right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
    }
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};

    Figures figures;
    std::vector<double> microseconds;
    microseconds.reserve(static_cast<size_t>(blocks));
    std::atomic<bool> running{true};
    std::thread restorer;
    if (contended)
        restorer = std::thread(
            [&]
            {
                while (running)
                    plugin.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(state.size()),
                                    const_cast<char*>(state.data()));
            });

    std::thread audio(
        [&]
        {
            sched_param parameter{};
            parameter.sched_priority = 70;
            figures.realtime =
                realtimePriority && pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
            const auto period = std::chrono::duration<double>(blockSize / sampleRate);
            const long yieldsBefore = audioThreadYields.load();
            auto next = std::chrono::steady_clock::now();
            for (int block = 0; block < blocks; ++block)
            {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(next);
                const auto start = std::chrono::steady_clock::now();
                onAudioThread = true;
                effect->processReplacing(effect, inputs, outputs, blockSize);
                onAudioThread = false;
                const auto end = std::chrono::steady_clock::now();
                microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            }
            figures.yields = audioThreadYields.load() - yieldsBefore;
        });
    audio.join();
    running = false;
    if (restorer.joinable())
        restorer.join();
    plugin.dispatch(effMainsChanged, 0, 0);

    std::sort(microseconds.begin(), microseconds.end());
    const double deadline = 1.0e6 * blockSize / sampleRate;
    figures.median = microseconds[microseconds.size() / 2];
    figures.p999 = microseconds[static_cast<size_t>(0.999 * static_cast<double>(microseconds.size() - 1))];
    figures.worst = microseconds.back();
    figures.overDeadline =
        microseconds.end() - std::upper_bound(microseconds.begin(), microseconds.end(), deadline);
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 && argv[1][0] != 0 ? argv[1] : TOLVANE_VST2_PATH;
    const int blocks = argc > 2 ? std::max(std::atoi(argv[2]), 10) : 2000;
    std::printf("%s, %d blocks of %d at %.0f Hz, 1/192 octave; restoring states without pause vs alone\n",
                path, blocks, blockSize, sampleRate);
    {
        // The plug-in's own cost: blocks back to back with nothing else running, processor time.
        vst2harness::Vst2Plugin plugin(path);
        if (plugin.effect == nullptr)
            return 1;
        AEffect* effect = plugin.effect;
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
        plugin.dispatch(effSetBlockSize, 0, blockSize);
        effect->setParameter(effect, 0, (50.0f - 10.0f) / 490.0f); // "time" 50 ms, the default
        effect->setParameter(effect, 1, 1.0f);                     // 1/192 octave
        plugin.dispatch(effMainsChanged, 0, 1);
        std::vector<float> noise(blockSize), outLeft(blockSize), outRight(blockSize);
        for (int i = 0; i < blockSize; ++i)
            noise[static_cast<size_t>(i)] = 0.25f * static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.125f;
        float* inputs[] = {noise.data(), noise.data()};
        float* outputs[] = {outLeft.data(), outRight.data()};
        for (int i = 0; i < 200; ++i)
            effect->processReplacing(effect, inputs, outputs, blockSize);
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        for (int i = 0; i < blocks; ++i)
            effect->processReplacing(effect, inputs, outputs, blockSize);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                               1.0e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
        std::printf("  back to back, alone: %.1f us of processor time a block, %.1f times real time\n",
                    1.0e6 * seconds / blocks, blocks * blockSize / sampleRate / seconds);
        plugin.dispatch(effMainsChanged, 0, 0);
    }
    if (argc > 3 && std::strcmp(argv[3], "cost") == 0)
        return 0;

    cpu_set_t allCores;
    sched_getaffinity(0, sizeof allCores, &allCores);
    for (bool oneCore : {false, true})
    {
        cpu_set_t cores = allCores;
        if (oneCore)
        {
            CPU_ZERO(&cores);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &allCores))
                {
                    CPU_SET(cpu, &cores);
                    break;
                }
        }
        sched_setaffinity(0, sizeof cores, &cores); // the threads made from here on inherit it
        for (bool realtimePriority : {false, true})
        {
            const auto alone = run(path, blocks, realtimePriority, false);
            const auto contended = run(path, blocks, realtimePriority, true);
            std::printf(
                "  %-9s %-6s%s median %6.0f / %4.0f us, p99.9 %8.0f / %5.0f us, worst %8.0f / %5.0f us "
                "(%.2fx), over the deadline %ld / %ld, sched_yield calls %ld / %ld\n",
                oneCore ? "one core" : "two cores", realtimePriority ? "fifo" : "normal",
                realtimePriority && !(alone.realtime && contended.realtime) ? " (SCHED_FIFO refused)" : "",
                contended.median, alone.median, contended.p999, alone.p999, contended.worst, alone.worst,
                contended.worst / alone.worst, contended.overDeadline, alone.overDeadline, contended.yields,
                alone.yields);
        }
    }
    return 0;
}
