#pragma once

#include "Analysis/ChannelView.h"
#include "Analysis/CompareGate.h"
#include "Analysis/EQProcessor.h"
#include "Analysis/WideIIRFilter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** The analysis controller: owns the band layout and the filter bank built from it, rebuilds both
    when the sample rate, resolution or RMS time changes, hands every audio block to the bank and
    serves the editor's reads.

    The audio thread never waits for another thread. A rebuild makes a new analysis (layout, bank
    and level histories) aside and leaves it in a slot; at the start of its next block the audio
    thread takes it with one atomic exchange and puts the one it ran into another slot, from which
    the next rebuild (or releaseRetired) frees it, off the audio thread. Levels reach readers
    through each bank's triple buffer. Rebuilds are serialised by one mutex and readers by
    another; the audio thread takes neither. Only one thread at a time may call process(), as
    hosts do. */
class EQOptimizedProcessor final : public EQProcessor
{
public:
    /** Places inside the other threads' work where a test can hold them (see setPauseHook). */
    enum class PausePoint
    {
        levelRead,     /**< inside getLevels, while the levels are copied */
        rebuild,       /**< inside a rebuild, with the new analysis handed over and the old not yet freed */
        rmsTimeChange, /**< the same, in the rebuild an RMS-time change makes */
    };
    using PauseHook = std::function<void(PausePoint)>;

    /** rmsTimeMs is the current value of the "time" parameter, read at every rebuild; it must
        outlive the controller. numChannels is the most channels the bank will be given. */
    EQOptimizedProcessor(const std::atomic<float>& rmsTimeMs, BandLayout initialLayout, int numChannels);
    ~EQOptimizedProcessor() override;

    /** Rebuilds the bank with the new smoothing time. The filter states go on where they were, and
        the new histories start full of the newest levels, so the display keeps its values. */
    void setRmsTime(float milliseconds) override;
    void getLevels(std::vector<float>& levels, std::vector<float>& levelChanges) override;
    void setResolution(int resolution) override;
    /** The same, measuring the given view (see setChannelView) with sharp bands or not (see
        setSharpBands): one rebuild for all. */
    void setResolution(int resolution, ChannelView view, bool sharp);
    int getResolution() override;
    size_t getNumBands() override;
    BandLayout getBandLayout() override;

    /** Counts the rebuilds of layout and bank, so that a reader can tell that its copy of the layout
        is stale even when the band count stayed the same. Lock-free. */
    uint64_t getLayoutGeneration() const noexcept { return layoutGeneration.load(std::memory_order_acquire); }

    /** Level updates the newest bank has made; 0 before the first prepare. Counting restarts
        with every rebuild of the layout and goes on through RMS-time changes. */
    uint64_t getNumLevelUpdates();

    /** Level updates the newest compare bank has made (0 without one): they stop while the
        compare input carries no signal. */
    uint64_t getNumCompareLevelUpdates();

    /** The newest bank's RMS time in milliseconds; 0 before the first prepare. */
    float getRmsTime();

    /** Measures another signal of the input (see ChannelView): rebuilds when it differs from the
        one asked for last, so filter states and level history restart. With fewer than two
        channels every view measures the mean, which is then the one channel. Not on the audio
        thread. */
    void setChannelView(ChannelView view);

    /** The view asked for last (mid until one is set). Lock-free. */
    ChannelView getChannelView() const noexcept { return channelView.load(std::memory_order_acquire); }

    /** Measures the bands as sharp bands (SharpBandBank: four-section band-passes on a multirate
        bank) or with the display bank's one biquad per band: rebuilds when it differs from the
        choice made last, so filter states and level history restart. Not on the audio thread. */
    void setSharpBands(bool sharp);

    /** The choice made last (off until one is made). Lock-free. */
    bool getSharpBands() const noexcept { return sharpBands.load(std::memory_order_acquire); }

    /** Recomputes the layout for the new rate and builds a new, configured filter bank, at the given
        resolution (a valid one), channel view and band kind when given, else at those last set.
        Every call rebuilds, once, so filter states and level history restart. Allocates. */
    void prepare(double sampleRate, int blockSize, std::optional<int> resolution = std::nullopt,
                 std::optional<ChannelView> view = std::nullopt, std::optional<bool> sharp = std::nullopt,
                 std::optional<bool> compare = std::nullopt);

    /** Analyses one block of numSamples samples on numChannels channels (the filter bank's
        argument order); the samples are only read. The bank is told at most the channel count given
        at construction. Does nothing before the first prepare or when the layout has no bands.
        Audio thread: takes no lock, allocates and frees nothing, never waits. */
    void process(const float* const* channels, int numSamples, int numChannels) noexcept;
    /** The same, with a second signal to compare (see setCompare): its channels are analysed by the
        compare bank as the main ones are by the main bank, while they carry a signal (see
        CompareGate: not without buffers, not after a second of digital silence until the next
        non-zero sample); without a compare bank they are ignored, and with no compare channels
        (numCompareChannels 0) the compare bank is left alone. */
    void process(const float* const* channels, int numSamples, int numChannels,
                 const float* const* compareChannels, int numCompareChannels) noexcept;

    /** Analyses a second signal beside the main one: a second bank of the same layout and choices,
        built and handed to the audio thread together with the main one. Rebuilds when it changes
        (and the rate is known). Not on the audio thread. */
    void setCompare(bool compare);
    bool getCompare() const noexcept { return compareEnabled.load(std::memory_order_acquire); }
    /** True while the compare input carries a signal the compare bank analyses (see CompareGate).
        Lock-free. */
    bool compareHasSignal() const noexcept { return compareGate.hasSignal(); }
    /** The compare bank's levels, as getLevels gives the main bank's; false (and the vectors left
        alone) when the newest analysis has no compare bank. */
    bool getCompareLevels(std::vector<float>& levels, std::vector<float>& levelChanges);

    /** Measures each band's correlation of left and right beside the levels: left, right and mid
        (unless the main bank measures mid) each get a bank of the layout, which triples the
        analysis' cost while it is on. Rebuilds when it changes (and the rate is known). Not on the
        audio thread. */
    void setCorrelation(bool correlation);
    bool getCorrelation() const noexcept { return correlationEnabled.load(std::memory_order_acquire); }
    /** Each band's correlation of left and right over the RMS time, -1 to +1 (the mean product of
        the band's left and right signals over the root of their mean squares): from the band
        energies of mid m = (l + r) / 2, left and right, lr = 2 m^2 - (l^2 + r^2) / 2. NaN for a band
        with either side below -100 dBFS. False (and the vector left alone) when the newest
        analysis measures none. */
    bool getBandCorrelation(std::vector<float>& correlation);
    /** The band levels (linear RMS) the correlation is made of: left, right and mid; false (and
        the vectors left alone) when the newest analysis measures none. */
    bool getStereoBandLevels(std::vector<float>& left, std::vector<float>& right, std::vector<float>& mid);
    /** The correlation of a band from its mean squares of left, right and mid; NaN when either
        side is below -100 dBFS. */
    static float correlationOf(double leftSquare, double rightSquare, double midSquare) noexcept;

    /** Frees the analysis the audio thread has stopped using, if any (a rebuild does it too).
        Not on the audio thread. */
    void releaseRetired();

    /** For tests: calls hook, on the thread concerned, at each PausePoint; set it before other
        threads use the controller. The audio thread never calls it. */
    void setPauseHook(PauseHook hook);

private:
    /** A layout with the bank built for it, as the audio thread takes it. */
    struct Analysis
    {
        uint64_t serial = 0;
        std::shared_ptr<const BandLayout> layout;
        std::unique_ptr<WideIIRFilter> bank;
        float rmsTime = 0.0f;
        /** Analyses of one lineage share layout, view and band kind: a rebuild starts one (its
            own serial), an RMS-time change carries on the newest one's. */
        uint64_t lineage = 0;
        /** An RMS-time change's analysis (of another's lineage) takes over the filter states of
            the one it replaces when that is of its lineage: so a change made before the audio
            thread ran the one it replaces (a slider drag makes many between two blocks) still
            goes on from what runs. */
        bool continues() const noexcept { return lineage != serial; }
        ChannelView view = ChannelView::mid;
        /** Room for the side signal, filled and measured a piece at a time. */
        std::vector<float> sideSamples;
        /** The compare signal's bank (same layout, view and kind) when comparing, else none. */
        std::unique_ptr<WideIIRFilter> compareBank;
        /** With the band correlation: the left, right and (unless the view is mid) mid banks. */
        std::unique_ptr<WideIIRFilter> leftBank, rightBank, midBank;
        /** Every bank of the analysis, the main one first; empty places for those it lacks. */
        std::array<WideIIRFilter*, 5> banks() const noexcept
        {
            return {bank.get(), compareBank.get(), leftBank.get(), rightBank.get(), midBank.get()};
        }
    };

    /** Hands one block to a bank as the view wants it, the side signal made in sideSamples. Audio
        thread. */
    static void processView(ChannelView view, WideIIRFilter& bank, std::vector<float>& sideSamples,
                            const float* const* channels, int numSamples, int channelCount) noexcept;
    /** A bank of the layout at the RMS time, of the kind the choices ask for. */
    std::unique_ptr<WideIIRFilter> makeBank(const BandLayout& layout, float milliseconds) const;

    /** Sets one of the choices every analysis is built with and rebuilds if it changed (and the
        rate is known). Takes rebuildMutex. */
    template <typename Choice>
    void changeAndRebuild(std::atomic<Choice>& setting, Choice value);
    /** Builds layout and bank for the resolution at the current rate and hands them over. Called
        with rebuildMutex held. */
    void rebuild(int resolution);
    /** A new analysis of the layout at the RMS time and the current channel view: its bank built
        and loaded, its serial taken. Called with rebuildMutex held. */
    std::unique_ptr<Analysis> makeAnalysis(std::shared_ptr<const BandLayout> layout, float milliseconds);
    /** Hands a built analysis to the audio thread and frees what it no longer needs. Called with
        rebuildMutex held. */
    void handOver(std::unique_ptr<Analysis> analysis, PausePoint pausePoint);
    /** The newest analysis: the one waiting for the audio thread, else the one it runs. Called
        with readerMutex held, which keeps it alive. */
    Analysis* newest() const noexcept;
    /** The audio thread's side of handOver. */
    void takeNewAnalysis() noexcept;
    void pauseAt(PausePoint point) const;

    /** Serialises rebuilds; never taken by the audio thread. Guards sampleRate, prepared,
        requestedResolution and nextSerial. */
    std::mutex rebuildMutex;
    double sampleRate = 0.0;
    bool prepared = false;
    int requestedResolution = 0;
    uint64_t nextSerial = 1;

    /** Serialises readers and keeps the analyses they read alive: an analysis is freed only with
        it held. Never taken by the audio thread. Guards bandLayout. */
    mutable std::mutex readerMutex;
    /** The newest layout (before the first prepare, one with the resolution and no bands). */
    std::shared_ptr<const BandLayout> bandLayout;

    /** Built and waiting for the audio thread. */
    std::atomic<Analysis*> incoming{nullptr};
    /** The one the audio thread analyses with; only the audio thread changes it. */
    std::atomic<Analysis*> running{nullptr};
    /** Replaced by the audio thread and not yet freed. While it is occupied the audio thread takes
        nothing new, so it never has to free anything itself. */
    std::atomic<Analysis*> retired{nullptr};

    PauseHook pauseHook;
    const std::atomic<float>& rmsTime;
    const int numChannels;
    std::atomic<uint64_t> layoutGeneration{0};
    /** Changed only with rebuildMutex held. */
    std::atomic<ChannelView> channelView{ChannelView::mid};
    std::atomic<bool> sharpBands{false};
    std::atomic<bool> compareEnabled{false};
    std::atomic<bool> correlationEnabled{false};
    /** What of the compare input is analysed; only the audio thread admits blocks. */
    CompareGate compareGate;
    /** The rate the gate counts its second of silence at; the audio thread's. */
    double compareGateRate = 0.0;
};
