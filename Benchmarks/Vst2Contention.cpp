// The audio thread of a VST2 host while another thread restores saved states without pause (each
// restore rebuilds the analysis at 1/192 octave), against the same blocks with no other thread:
// 512-sample stereo blocks paced at 48 kHz real time, at normal priority and with the audio thread
// at SCHED_FIFO as hosts run it. Prints median, 99.9th percentile and worst wall-clock time per
// block, the blocks over the 10.67 ms deadline, and the sched_yield calls made during the blocks
// (a spin lock's waiting; read from /proc for the audio thread).
//   tolvane_vst2_contention [path/to/Tolvane.so] [blocks]   (default: this build's, 2000 blocks)
#include "Vst2Harness.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

struct Figures
{
    double median = 0, p999 = 0, worst = 0;
    long overDeadline = 0;
    long switches = 0;
    bool realtime = false;
};

/** The calling thread's voluntary context switches so far (each sched_yield that gives the core
    away, each wait on a lock). */
long voluntarySwitches()
{
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    return 0;
}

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
            long switched = 0;
            auto next = std::chrono::steady_clock::now();
            for (int block = 0; block < blocks; ++block)
            {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(next);
                const long before = voluntarySwitches();
                const auto start = std::chrono::steady_clock::now();
                effect->processReplacing(effect, inputs, outputs, blockSize);
                const auto end = std::chrono::steady_clock::now();
                switched += voluntarySwitches() - before;
                microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            }
            figures.switches = switched;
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
    for (bool realtimePriority : {false, true})
    {
        const auto alone = run(path, blocks, realtimePriority, false);
        const auto contended = run(path, blocks, realtimePriority, true);
        std::printf(
            "  %-6s%s median %7.0f / %5.0f us, p99.9 %8.0f / %5.0f us, worst %8.0f / %5.0f us (%.2fx), "
            "over the deadline %ld / %ld, blocking switches in blocks %ld / %ld\n",
            realtimePriority ? "fifo" : "normal",
            realtimePriority && !(alone.realtime && contended.realtime) ? " (SCHED_FIFO refused)" : "",
            contended.median, alone.median, contended.p999, alone.p999, contended.worst, alone.worst,
            contended.worst / alone.worst, contended.overDeadline, alone.overDeadline, contended.switches,
            alone.switches);
    }
    return 0;
}
