// Opens the editor in a real desktop window, with its OpenGL context, as a host would, while another
// thread plays a tone through the processor; then captures the screen and checks what a person would
// see, with the pointer moved over a bar by xdotool as a person would. Runs under Xvfb, where Mesa's
// software renderer serves OpenGL. The capture is kept as editor-window.png in the folder named by
// TOLVANE_ARTEFACT_DIR.
#include "Editor/TolvaneAudioProcessorEditor.h"
#include "Plugin/TolvaneAudioProcessor.h"

#include "TestSignals.h"

#include "Editor/UserDefaults.h"

#include <gtest/gtest.h>

#include <iostream>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

extern std::atomic<int> xErrorCount;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** Plays a 1 kHz tone through the processor in real time until stopped. */
class AudioThread
{
public:
    explicit AudioThread(TolvaneAudioProcessor& processor) : thread([this, &processor] { run(processor); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run(TolvaneAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        size_t position = 0;
        while (running)
        {
            const auto tone = testsignals::sine(1000.0, sampleRate, blockSize, 0.5f, position);
            position += blockSize;
            buffer.copyFrom(0, 0, tone.data(), blockSize);
            buffer.copyFrom(1, 0, tone.data(), blockSize);
            processor.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> running{true};
    std::thread thread;
};

/** Runs a command to its end; its output and whether it succeeded. */
std::pair<bool, juce::String> runCommand(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command))
        return {false, command[0] + ": cannot be started"};
    auto output = process.readAllProcessOutput();
    return {process.waitForProcessToFinish(20000) && process.getExitCode() == 0, output};
}

/** Runs the message loop for a while, moves the pointer to a place on the screen with xdotool,
    lets the editor answer, then captures the screen with ImageMagick. */
class ScreenCapture : private juce::Timer
{
public:
    ScreenCapture(juce::File target, juce::Point<int> pointerPlace)
        : file(std::move(target)), pointer(pointerPlace)
    {
        startTimer(1500);
    }

    bool succeeded = false;
    juce::String output;
    /** Called right after the capture, before the pointer leaves. */
    std::function<void()> onCaptured;

private:
    void timerCallback() override
    {
        if (!pointerMoved)
        {
            pointerMoved = true;
            const auto [moved, text] =
                runCommand({"xdotool", "mousemove", juce::String(pointer.x), juce::String(pointer.y)});
            output << text;
            if (moved)
            {
                startTimer(700);
                return;
            }
        }
        if (!captured)
        {
            const auto [done, text] = runCommand({"import", "-window", "root", file.getFullPathName()});
            output << text;
            succeeded = done;
            captured = true;
            if (onCaptured)
                onCaptured();
            // Then the pointer jumps out of the window in one move, as a person's hand does.
            const auto [moved, movedText] = runCommand({"xdotool", "mousemove", "1200", "700"});
            output << movedText;
            if (moved)
            {
                startTimer(400);
                return;
            }
        }
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::File file;
    juce::Point<int> pointer;
    bool pointerMoved = false, captured = false;
};
} // namespace

TEST(EditorWindow, ShowsTheLiveSpectrumThroughOpenGL)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty())
        << "run under xvfb-run";

    const juce::File artefacts(juce::SystemStats::getEnvironmentVariable(
        "TOLVANE_ARTEFACT_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName()));
    artefacts.createDirectory();
    const auto capture = artefacts.getChildFile("editor-window.png");
    capture.deleteFile();

    TolvaneAudioProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    // In a host's window, as hosts and the Standalone show it: the window a little larger.
    juce::Component hostWindow;
    hostWindow.setBounds(0, 0, 1000, 400);
    hostWindow.addAndMakeVisible(*editor);
    editor->setTopLeftPosition(0, 0);
    hostWindow.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    hostWindow.setVisible(true);

    // The 1/3-octave bars: 1 kHz lies between bands 19 (880 Hz) and 20 (1109 Hz). The pointer goes
    // low over the middle of band 19's bar (the graph sits 4 pixels into the window).
    const float gap = 952.0f * 0.2f / 33.0f;
    const float pitch = (952.0f - 32.0f * gap) / 33.0f + gap;
    const juce::Point<int> pointer(4 + static_cast<int>(19.4f * pitch), 250);
    std::optional<SpectrumGraphComponent::Readout> readout;
    auto* tolvaneEditor = dynamic_cast<TolvaneAudioProcessorEditor*>(editor.get());
    ASSERT_NE(tolvaneEditor, nullptr);
    {
        AudioThread audio(processor);
        ScreenCapture screen(capture, pointer);
        screen.onCaptured = [&]
        {
            readout = tolvaneEditor->getSpectrumGraph().getReadout();
        };
        juce::MessageManager::getInstance()->runDispatchLoop();
        ASSERT_TRUE(screen.succeeded) << screen.output;
    }
    EXPECT_TRUE(tolvaneEditor->getOpenGLContext().isAttached());
    // The pointer left the window in one jump: the readout is gone. (Under this X server the
    // framework also gets the exit; the graph asks for the pointer's real place as well, for the
    // desktops where the exit goes missing.)
    EXPECT_FALSE(tolvaneEditor->getSpectrumGraph().getReadout().has_value()) << "the readout stayed";
    editor.reset();

    const auto image = juce::ImageFileFormat::loadFrom(capture);
    ASSERT_TRUE(image.isValid());
    ASSERT_GE(image.getWidth(), 961);
    ASSERT_GE(image.getHeight(), 361);

    // 960 x 360 of near-black at the top left, the bare screen beyond.
    const juce::Colour nearBlack(0xff080808);
    EXPECT_EQ(image.getPixelAt(959, 200), nearBlack);
    EXPECT_EQ(image.getPixelAt(400, 359), nearBlack);
    EXPECT_NE(image.getPixelAt(961, 200), nearBlack);
    EXPECT_NE(image.getPixelAt(400, 361), nearBlack);
    int background = 0;
    for (int y = 0; y < 360; y += 4)
        for (int x = 0; x < 960; x += 4)
            background += image.getPixelAt(x, y) == nearBlack ? 1 : 0;
    EXPECT_GT(background, 240 * 90 / 2) << "mostly near-black";

    // Bars where the tone is.
    int coloured = 0;
    for (int x = 4 + static_cast<int>(19 * pitch); x < 4 + static_cast<int>(21 * pitch); ++x)
    {
        const auto pixel = image.getPixelAt(x, 300);
        coloured += (pixel != nearBlack && pixel.getSaturation() > 0.1f) ? 1 : 0;
    }
    EXPECT_GT(coloured, 20) << "bars at 1 kHz";
    // Far below the tone (band 4, about 28 Hz) the bar stays low: -30 dB is clear.
    const auto quiet = image.getPixelAt(4 + static_cast<int>(4 * pitch + pitch * 0.4f), 150);
    EXPECT_EQ(quiet, nearBlack) << "nothing tall far from the tone";

    // The pointer reached the graph through the control layer: the readout names band 19, and the
    // capture shows its box beside the pointer: grey, lighter than the background, with white
    // text in it.
    ASSERT_TRUE(readout.has_value()) << "the graph saw no pointer";
    EXPECT_EQ(readout->band, 19u);
    EXPECT_EQ(readout->lines[0], "880 Hz");
    const auto box = readout->box.toNearestInt().translated(4, 4);
    EXPECT_TRUE(box.getX() > pointer.x || box.getRight() < pointer.x) << box.toString();
    int lighter = 0, white = 0;
    for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
        for (int x = box.getX() + 2; x < box.getRight() - 2; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            lighter += pixel.getBrightness() > nearBlack.getBrightness() + 0.02f ? 1 : 0;
            white += pixel.getBrightness() > 0.9f ? 1 : 0;
        }
    const int inside = (box.getWidth() - 4) * (box.getHeight() - 4);
    EXPECT_GT(lighter, inside * 9 / 10) << "the box is drawn";
    EXPECT_GT(white, 60) << "its text is drawn";
}

namespace
{
/** Resident memory of this process in bytes. */
size_t residentBytes()
{
    juce::MemoryBlock statm;
    const auto text = juce::File("/proc/self/statm").loadFileAsString();
    const auto pages = juce::StringArray::fromTokens(text, " ", "")[1].getLargeIntValue();
    return static_cast<size_t>(pages) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

/** Opens and closes the editor on the message thread, as a host does: the openings show it for
    20 ms (closed while its OpenGL context is being made and draws its first frame), 60 ms and
    300 ms in turn, then delete it; after 10 and after 50 openings it notes the resident memory
    and the X errors reported (the first openings fill the caches of the framework and the driver); then ends
   the message loop. */
class EditorCycler : private juce::Timer
{
public:
    explicit EditorCycler(TolvaneAudioProcessor& owner) : processor(owner) { startTimer(20); }

    size_t memoryAfterTen = 0, memoryAfterFifty = 0;
    int errorsAfterTen = 0, errorsAfterFifty = 0;

private:
    void timerCallback() override
    {
        if (editor == nullptr)
        {
            if (openings == 10 && memoryAfterTen == 0)
            {
                memoryAfterTen = residentBytes();
                errorsAfterTen = xErrorCount.load();
            }
            if (openings == 50)
            {
                memoryAfterFifty = residentBytes();
                errorsAfterFifty = xErrorCount.load();
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            editor.reset(processor.createEditor());
            editor->setTopLeftPosition(0, 0);
            editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
            editor->setVisible(true);
            ticks = 0;
            ++openings;
        }
        else if (++ticks == holdTicks[openings % 3])
            editor.reset();
    }

    TolvaneAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int openings = 0, ticks = 0;
    static constexpr int holdTicks[3] = {1, 3, 15};
};
} // namespace

TEST(EditorWindow, TheLoudnessStripShowsATonesLoudnessBesideTheGraph)
{
    // A stereo 1 kHz tone at -6 dBFS: -6.0 LUFS and -6.0 dBTP, far above the -23 LUFS target, so
    // its bars are drawn in the colour of a level over the target. The capture is kept as
    // artefacts/editor-loudness.png.
    const juce::File artefacts(juce::SystemStats::getEnvironmentVariable(
        "TOLVANE_ARTEFACT_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName()));
    artefacts.createDirectory();
    const auto capture = artefacts.getChildFile("editor-loudness.png");
    capture.deleteFile();

    TolvaneAudioProcessor processor;
    processor.displaySettings->set(DisplayChoice::loudness, 1);
    processor.prepareToPlay(sampleRate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_EQ(editor->getWidth(), 960 + LoudnessStrip::stripWidth);
    juce::Component hostWindow;
    hostWindow.setBounds(0, 0, editor->getWidth() + 40, 400);
    hostWindow.addAndMakeVisible(*editor);
    editor->setTopLeftPosition(0, 0);
    hostWindow.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    hostWindow.setVisible(true);
    {
        AudioThread audio(processor);
        ScreenCapture screen(capture, {300, 200});
        juce::MessageManager::getInstance()->runDispatchLoop();
        ASSERT_TRUE(screen.succeeded) << screen.output;
    }
    const auto figures = processor.stripMeters->figures();
    EXPECT_NEAR(figures.loudness.integrated, -6.02, 0.1);
    EXPECT_NEAR(figures.truePeakDbtp, -6.02, 0.2);
    EXPECT_NEAR(figures.correlation, 1.0f, 1e-3f);
    editor.reset();

    const auto image = juce::ImageFileFormat::loadFrom(capture);
    ASSERT_TRUE(image.isValid());
    int text = 0, over = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 960; x < 960 + LoudnessStrip::stripWidth; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            text += pixel.getBrightness() > 0.6f && pixel.getSaturation() < 0.1f ? 1 : 0;
            over += std::abs(pixel.getHue() - juce::Colour(0xffc8a040).getHue()) < 0.02f &&
                            pixel.getSaturation() > 0.5f
                        ? 1
                        : 0;
        }
    EXPECT_GT(text, 300) << "the figures' text";
    EXPECT_GT(over, 500) << "bars over the target";
}

namespace
{
/** Runs steps a second and a half apart on the message loop, then ends it. */
class Steps : private juce::Timer
{
public:
    explicit Steps(std::vector<std::function<void()>> toRun) : steps(std::move(toRun)) { startTimer(1500); }

private:
    void timerCallback() override
    {
        if (next < steps.size())
            steps[next++]();
        if (next == steps.size())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }
    std::vector<std::function<void()>> steps;
    size_t next = 0;
};

/** The mean of the squared differences of horizontally neighbouring pixels' brightness: higher
    for a sharper picture of the same scene. */
double sharpness(const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 1; x < image.getWidth(); ++x)
        {
            const double d =
                image.getPixelAt(x, y).getBrightness() - image.getPixelAt(x - 1, y).getBrightness();
            sum += d * d;
        }
    return sum / (image.getWidth() * image.getHeight());
}
} // namespace

TEST(EditorWindow, At200PercentEverythingIsTwiceAsLargeAndSharp)
{
    // A steady tone, captured at 100 % and again at 200 %: where the 100 % picture is flat, the
    // 200 % one is the same colour (only edges differ, being drawn at twice the resolution); and
    // it is sharper than the 100 % picture blown up.
    const juce::File artefacts(juce::SystemStats::getEnvironmentVariable(
        "TOLVANE_ARTEFACT_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName()));
    artefacts.createDirectory();
    const auto small = artefacts.getChildFile("editor-100.png"),
               large = artefacts.getChildFile("editor-200.png");
    // This test's settings folder holds what its last run chose for new instances (200 %): gone.
    UserDefaults::folder().deleteRecursively();

    TolvaneAudioProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    juce::Component hostWindow;
    hostWindow.setBounds(0, 0, 1940, 740);
    hostWindow.addAndMakeVisible(*editor);
    editor->setTopLeftPosition(0, 0);
    hostWindow.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    hostWindow.setVisible(true);
    std::vector<bool> captured;
    const auto capture = [&](const juce::File& file)
    {
        runCommand({"xdotool", "mousemove", "1990", "790"});
        captured.push_back(runCommand({"import", "-window", "root", file.getFullPathName()}).first);
    };
    {
        AudioThread audio(processor);
        Steps steps({[&] { capture(small); },
                     [&] { processor.displaySettings->set(DisplayChoice::size, 4); }, // 200 %
                     [&]
                     {
                         capture(large);
                     }});
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    ASSERT_EQ(captured, (std::vector<bool>{true, true}));
    EXPECT_EQ(editor->getWidth(), 1920);
    EXPECT_EQ(editor->getHeight(), 720);
    editor.reset();

    const auto one = juce::ImageFileFormat::loadFrom(small).getClippedImage({0, 0, 960, 360});
    const auto two = juce::ImageFileFormat::loadFrom(large).getClippedImage({0, 0, 1920, 720});
    ASSERT_TRUE(one.isValid() && two.isValid());
    const auto channelsApart = [](juce::Colour a, juce::Colour b)
    {
        return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                         std::abs(a.getBlue() - b.getBlue())});
    };
    int flat = 0, differing = 0;
    juce::Image differences(juce::Image::RGB, 960, 360, true);
    // Flat: the pixel's 5 x 5 neighbourhood at 100 % one colour (a shape's place at 200 % may lie
    // half a 100 % pixel off its doubled place, which only an edge shows).
    for (int y = 2; y < 358; ++y)
        for (int x = 2; x < 958; ++x)
        {
            const auto centre = one.getPixelAt(x, y);
            bool isFlat = true;
            for (int dy = -2; dy <= 2 && isFlat; ++dy)
                for (int dx = -2; dx <= 2 && isFlat; ++dx)
                    isFlat = channelsApart(centre, one.getPixelAt(x + dx, y + dy)) <= 8;
            if (!isFlat)
                continue;
            ++flat;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (channelsApart(centre, two.getPixelAt(2 * x + dx, 2 * y + dy)) > 24)
                    {
                        ++differing;
                        differences.setPixelAt(x, y, juce::Colours::white);
                    }
        }
    // Where they differ, for a look when this fails.
    if (juce::FileOutputStream out(artefacts.getChildFile("editor-scale-differences.png")); out.openedOk())
    {
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(differences, out);
    }
    EXPECT_GT(flat, 960 * 360 / 2);
    EXPECT_LT(differing, 4 * flat / 200) << "of " << 4 * flat << " pixels where the 100 % picture is flat";
    const auto blownUp = one.rescaled(1920, 720, juce::Graphics::highResamplingQuality);
    std::cout << "flat pixels " << flat << ", differing at 200 % " << differing << " of " << 4 * flat
              << "; sharpness at 200 % " << sharpness(two) << ", blown up " << sharpness(blownUp) << "\n";
    EXPECT_GT(sharpness(two), 1.3 * sharpness(blownUp))
        << "drawn at 200 %: " << sharpness(two) << ", blown up: " << sharpness(blownUp);
}

TEST(EditorWindow, OpeningAndClosingTheEditorLeavesNothingBehind)
{
    // A host user opens and closes plug-in windows all day, while the audio runs: each editor's
    // OpenGL context and surfaces go with it, and no request fails.
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    AudioThread audio(processor);
    EditorCycler cycler(processor);
    juce::MessageManager::getInstance()->runDispatchLoop();
    ASSERT_GT(cycler.memoryAfterFifty, 0u)
        << "the message loop ended before 50 openings (it runs once a process)";

    const double growthMb =
        (static_cast<double>(cycler.memoryAfterFifty) - static_cast<double>(cycler.memoryAfterTen)) /
        1048576.0;
    std::printf("resident memory after 10 openings %.1f MB, after 50 %.1f MB (%.3f MB per opening)\n",
                static_cast<double>(cycler.memoryAfterTen) / 1048576.0,
                static_cast<double>(cycler.memoryAfterFifty) / 1048576.0, growthMb / 40.0);
    // A context left behind keeps its window's frame buffers: about 5 MB each quick opening, 15 MB
    // over these 40. What stays below 8 MB is the allocators settling (1 to 4 MB here, more on a
    // loaded machine), not a leak.
    EXPECT_LT(growthMb, 8.0) << "40 openings kept " << growthMb << " MB";
    EXPECT_EQ(cycler.errorsAfterFifty - cycler.errorsAfterTen, 0) << "X errors while opening and closing";
}

namespace
{
/** Right-clicks the graph with xdotool, as a person does: press, hold for a while, release, the
    message loop running throughout; then notes whether a menu is open and whether any display
    choice changed, and closes the menu. Each hold is tried three times. First, uncounted clicks
    until one opens a menu: on a loaded machine the window may not be on the screen yet when the
    first counted click would come. Ends the message loop. */
class RightClicker : private juce::Timer
{
public:
    /** Presses at each place, each held for each of the times (three times each). */
    RightClicker(TolvaneAudioProcessor& owner, SpectrumGraphComponent& clicked,
                 std::vector<juce::Point<int>> at, std::vector<int> holds, int repeats = 3)
        : processor(owner), graph(clicked), places(std::move(at)), holdsMs(std::move(holds)), times(repeats)
    {
        pointer = places.front();
        startTimer(1000);
    }

    struct Click
    {
        juce::Point<int> at;
        int holdMs = 0;
        bool menuOpened = false, menuShown = false, choicesKept = false;
    };
    std::vector<Click> clicks;
    juce::String output;

private:
    void timerCallback() override
    {
        if (click == nullptr && !warmedUp)
        {
            if (warmUpClicks > 0 && (graph.getContextMenusOpened() > 0 || warmUpClicks >= 30))
            {
                warmedUp = true;
                juce::PopupMenu::dismissAllActiveMenus();
                startTimer(500);
                return;
            }
            if (warmUp == nullptr)
            {
                warmUp = std::make_unique<juce::ChildProcess>();
                ++warmUpClicks;
                warmUp->start(juce::StringArray{"xdotool", "mousemove", juce::String(pointer.x),
                                                juce::String(pointer.y), "click", "3"});
                startTimer(300);
            }
            else if (!warmUp->isRunning())
                warmUp.reset();
            return;
        }
        const size_t total = places.size() * holdsMs.size() * static_cast<size_t>(times);
        if (click == nullptr)
        {
            if (next == total)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            before = processor.displaySettings->choices();
            openedBefore = graph.getContextMenusOpened();
            click = std::make_unique<juce::ChildProcess>();
            const size_t perPlace = holdsMs.size() * static_cast<size_t>(times);
            pointer = places[next / perPlace];
            const int hold = holdsMs[next % perPlace / static_cast<size_t>(times)];
            clicks.push_back({pointer, hold});
            // Not waited for: the message loop sees the press, shows the menu, then sees the release.
            if (!click->start(juce::StringArray{"xdotool", "mousemove", juce::String(pointer.x),
                                                juce::String(pointer.y), "mousedown", "3", "sleep",
                                                juce::String(hold / 1000.0, 3), "mouseup", "3"}))
                output << "xdotool cannot be started\n";
            ++next;
            startTimer(50);
            return;
        }
        if (click->isRunning())
            return;
        if (++settled < 10) // half a second after the release
            return;
        settled = 0;
        output << click->readAllProcessOutput();
        click.reset();
        clicks.back().menuOpened = graph.getContextMenusOpened() > openedBefore;
        clicks.back().menuShown = juce::PopupMenu::dismissAllActiveMenus();
        clicks.back().choicesKept = processor.displaySettings->choices() == before;
        startTimer(300);
    }

    TolvaneAudioProcessor& processor;
    SpectrumGraphComponent& graph;
    std::vector<juce::Point<int>> places;
    std::vector<int> holdsMs;
    int times;
    juce::Point<int> pointer;
    int openedBefore = 0;
    std::unique_ptr<juce::ChildProcess> click;
    DisplayChoices before;
    size_t next = 0;
    int settled = 0;
    std::unique_ptr<juce::ChildProcess> warmUp;
    int warmUpClicks = 0;
    bool warmedUp = false;
};

/** The editor in a window at the screen's top left, pressed at the places and holds given:
    every press opens the menu, which stays open after the release, with nothing chosen. */
void pressAndCheck(std::vector<juce::Point<int>> places, std::vector<int> holds, int repeats = 3)
{
    TolvaneAudioProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    auto* tolvaneEditor = dynamic_cast<TolvaneAudioProcessorEditor*>(editor.get());
    ASSERT_NE(tolvaneEditor, nullptr);
    RightClicker clicker(processor, tolvaneEditor->getSpectrumGraph(), places, holds, repeats);
    juce::MessageManager::getInstance()->runDispatchLoop();
    ASSERT_EQ(clicker.clicks.size(), places.size() * holds.size() * static_cast<size_t>(repeats))
        << clicker.output;
    for (const auto& click : clicker.clicks)
    {
        const auto where = "held " + std::to_string(click.holdMs) + " ms at (" + std::to_string(click.at.x) +
                           ", " + std::to_string(click.at.y) + ")";
        EXPECT_TRUE(click.menuOpened) << where << ": no menu opened";
        EXPECT_TRUE(click.choicesKept) << where << ": a choice changed";
        // Still open half a second after the release (a menu that took an item closed at once).
        // Not asked of the quickest click: under Xvfb, with no window manager to give the new
        // menu the focus, the framework sometimes closes it as if another program had been
        // brought forward.
        if (click.holdMs > 0)
        {
            EXPECT_TRUE(click.menuShown) << where << ": the menu closed";
        }
    }
    editor.reset();
}
} // namespace

TEST(EditorWindow, ARightClickOpensTheMenuAndNeverChoosesForTheUser)
{
    // However long the button is held, the menu opens and stays open with nothing chosen: the
    // framework's menu takes the item under the pointer at a release 250 ms after it appeared.
    pressAndCheck({{300, 200}}, {0, 120, 300, 600, 1200});
}

TEST(EditorWindow, ASlowRightClickOnASmallScreenChoosesNothingWhereverTheMenuOpens)
{
    // A screen of 1024 x 600 (run so by the test command): pressed at the graph's top the menu
    // opens below the pointer; at its middle and bottom it does not fit there and opens over the
    // pointer. Held 300 to 1500 ms, the release never takes the item under the pointer (it
    // switched "Peak hold" 8 of 8 times held 600 ms at the bottom of a 1366 x 768 screen).
    pressAndCheck({{300, 30}, {300, 180}, {300, 310}}, {300, 800, 1500}, 2);
}
