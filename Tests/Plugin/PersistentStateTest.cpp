#include "Plugin/TolvaneAudioProcessor.h"

#include "ParameterHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>

namespace
{
juce::MemoryBlock save(TolvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(TolvaneAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

/** The framework's binary wrapping around raw bytes (which need not be valid text): magic, 32-bit
    length (the bytes' size unless given; only its low 32 bits are written), the bytes, a zero
    byte. */
juce::MemoryBlock wrap(const std::string& bytes, juce::uint32 magic = 0x21324356,
                       std::optional<juce::int64> lengthField = std::nullopt)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magic));
    out.writeInt(static_cast<int>(
        static_cast<juce::uint32>(lengthField.value_or(static_cast<juce::int64>(bytes.size())))));
    out.write(bytes.data(), bytes.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

/** A processor prepared and fed until its levels are non-zero, so a rebuild is visible. */
void runAudio(TolvaneAudioProcessor& processor)
{
    const auto sine = testsignals::sine(440, 44100, 4410);
    for (size_t start = 0; start < sine.size(); start += 441)
    {
        juce::AudioBuffer<float> buffer(2, 441);
        buffer.copyFrom(0, 0, sine.data() + start, 441);
        buffer.copyFrom(1, 0, sine.data() + start, 441);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }
}

float maxLevel(TolvaneAudioProcessor& processor)
{
    std::vector<float> levels(processor.eqProcessor->getNumBands()), changes(levels.size());
    processor.eqProcessor->getLevels(levels, changes);
    return levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
}
} // namespace

TEST(PersistentState, SavedBlockLayout)
{
    TolvaneAudioProcessor processor;
    const auto block = save(processor);
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(block.getData());

    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const juce::String text(juce::CharPointer_UTF8(bytes + 8));
    EXPECT_TRUE(text.startsWith("<TolvaneSettings")) << text;
    EXPECT_FALSE(text.contains("<?xml"));
    EXPECT_FALSE(text.containsChar('\n'));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 2);
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "PARAM");
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("id"), "time");
    EXPECT_EQ(xml->getChildElement(0)->getDoubleAttribute("value"), 50.0);
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("id"), "res");
    EXPECT_EQ(xml->getChildElement(1)->getDoubleAttribute("value"), 1.0);
}

TEST(PersistentState, RoundTripBetweenInstances)
{
    TolvaneAudioProcessor source;
    testparameters::set(source, "time", 230.0f);
    testparameters::set(source, "res", 5.0f);
    // Saved right after the change, before any timer could copy it into the tree.
    const auto block = save(source);

    TolvaneAudioProcessor target;
    target.prepareToPlay(44100, 512);
    restore(target, block);
    EXPECT_FLOAT_EQ(testparameters::get(target, "time"), 230.0f);
    EXPECT_EQ(testparameters::get(target, "res"), 5.0f);
    EXPECT_EQ(target.eqProcessor->getResolution(), 5);
    EXPECT_EQ(target.eqProcessor->getNumBands(), 543u);

    // A fresh instance's block brings back the defaults.
    restore(target, save(*std::make_unique<TolvaneAudioProcessor>()));
    EXPECT_EQ(testparameters::get(target, "time"), 50.0f);
    EXPECT_EQ(testparameters::get(target, "res"), 1.0f);
    EXPECT_EQ(target.eqProcessor->getNumBands(), 33u);
}

TEST(PersistentState, RestoreBeforePrepareWaitsForTheSampleRate)
{
    TolvaneAudioProcessor source;
    testparameters::set(source, "res", 3.0f);
    TolvaneAudioProcessor target;
    restore(target, save(source));
    EXPECT_EQ(target.eqProcessor->getResolution(), 3);
    EXPECT_EQ(target.eqProcessor->getNumBands(), 0u);
    target.prepareToPlay(48000, 256);
    EXPECT_EQ(target.eqProcessor->getNumBands(), 135u);
}

TEST(PersistentState, RootNameIsMatchedWithoutRegardToCase)
{
    TolvaneAudioProcessor processor;
    restore(
        processor,
        wrap(
            R"(<tolvanesettings><PARAM id="time" value="120"/><PARAM id="res" value="6"/></tolvanesettings>)"));
    EXPECT_EQ(testparameters::get(processor, "time"), 120.0f);
    EXPECT_EQ(testparameters::get(processor, "res"), 6.0f);

    // The next save still writes the canonical root.
    const auto block = save(processor);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(block.getData()) + 8, "<TolvaneSettings", 16), 0);
}

TEST(PersistentState, MissingParametersReturnToTheirDefaults)
{
    TolvaneAudioProcessor processor;
    testparameters::set(processor, "time", 300.0f);
    testparameters::set(processor, "res", 7.0f);
    restore(processor, wrap("<TolvaneSettings/>"));
    EXPECT_EQ(testparameters::get(processor, "time"), 50.0f);
    EXPECT_EQ(testparameters::get(processor, "res"), 1.0f);

    testparameters::set(processor, "res", 7.0f);
    restore(processor, wrap(R"(<TolvaneSettings><PARAM id="res" value="2"/></TolvaneSettings>)"));
    EXPECT_EQ(testparameters::get(processor, "time"), 50.0f);
    EXPECT_EQ(testparameters::get(processor, "res"), 2.0f);
}

TEST(PersistentState, UnreadableBlocksAreIgnoredButTheAnalysisIsRebuilt)
{
    const std::string valid =
        R"(<TolvaneSettings><PARAM id="time" value="90"/><PARAM id="res" value="4"/></TolvaneSettings>)";
    const auto full = wrap(valid);
    juce::MemoryBlock eightBytes(full.getData(), 8);
    juce::MemoryBlock truncated(full.getData(), 40);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        {"empty", juce::MemoryBlock()},
        {"eight bytes", eightBytes},
        {"wrong magic", wrap(valid, 0x21324357)},
        {"zero length", wrap(valid, 0x21324356, 0)},
        {"negative length", wrap(valid, 0x21324356, -5)},
        {"text cut short", truncated},
        {"not XML", wrap("this is not xml <")},
        {"other root", wrap(R"(<OtherSettings><PARAM id="time" value="90"/></OtherSettings>)")},
    };
    for (const auto& c : cases)
    {
        TolvaneAudioProcessor processor;
        testparameters::set(processor, "time", 70.0f);
        testparameters::set(processor, "res", 0.0f);
        processor.prepareToPlay(44100, 441);
        runAudio(processor);
        ASSERT_GT(maxLevel(processor), 0.1f);

        restore(processor, c.block);
        EXPECT_EQ(testparameters::get(processor, "time"), 70.0f) << c.name;
        EXPECT_EQ(testparameters::get(processor, "res"), 0.0f) << c.name;
        EXPECT_EQ(processor.eqProcessor->getNumBands(), 11u) << c.name;
        EXPECT_EQ(maxLevel(processor), 0.0f) << c.name << ": the analysis starts afresh";
    }
}

TEST(PersistentState, LengthFieldBeyondTheDataReadsWhatIsThere)
{
    TolvaneAudioProcessor processor;
    const std::string valid =
        R"(<TolvaneSettings><PARAM id="time" value="90"/><PARAM id="res" value="4"/></TolvaneSettings>)";
    restore(processor, wrap(valid, 0x21324356, 100000));
    EXPECT_EQ(testparameters::get(processor, "time"), 90.0f);
    EXPECT_EQ(testparameters::get(processor, "res"), 4.0f);
}

namespace
{
std::string settingsText(const std::string& time, const std::string& res)
{
    return R"(<TolvaneSettings><PARAM id="time" value=")" + time + R"("/><PARAM id="res" value=")" + res +
           R"("/></TolvaneSettings>)";
}

/** True when a saved block holds exactly the root and the two PARAM children, each with only "id"
    and "value", the values finite and in range and "res" whole. */
::testing::AssertionResult isCleanSave(const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*>(block.getData());
    if (block.getSize() < 10)
        return ::testing::AssertionFailure() << "block of " << block.getSize() << " bytes";
    const auto xml = juce::parseXML(juce::String::fromUTF8(bytes + 8, static_cast<int>(block.getSize() - 9)));
    if (xml == nullptr || xml->getTagName() != "TolvaneSettings" || xml->getNumAttributes() != 0 ||
        xml->getNumChildElements() != 2)
        return ::testing::AssertionFailure() << "unexpected document: " << juce::String::fromUTF8(bytes + 8);
    const char* ids[] = {"time", "res"};
    const double minima[] = {10, 0}, maxima[] = {500, 7};
    for (int i = 0; i < 2; ++i)
    {
        const auto* child = xml->getChildElement(i);
        const double value = child->getStringAttribute("value").getDoubleValue();
        if (child->getTagName() != "PARAM" || child->getNumAttributes() != 2 ||
            child->getNumChildElements() != 0 || child->getStringAttribute("id") != ids[i] ||
            !std::isfinite(value) || value < minima[i] || value > maxima[i] ||
            (i == 1 && value != std::round(value)))
            return ::testing::AssertionFailure() << "unexpected PARAM: " << child->toString();
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(PersistentState, HostileAndCorruptBlocksNeverHangAndLeaveCleanSettings)
{
    // Each block is restored on its own thread: a restore that has not returned after ten seconds
    // (it takes microseconds) is a hang, and the test stops the process rather than wait for ever.
    // The first block sends the framework's XML parser into an endless loop when it reaches it; the
    // second makes it read past the end of its text.
    // "kept" blocks are refused and leave the settings as they were (time 70, res 2); the others
    // give the settings shown.
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        float time;
        float res;
    };
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    const float kept = -1.0f;
    const Case cases[] = {
        {"stray continuation bytes in an attribute", wrap("<T v=\"r\xb4\xa6\x91\xbb\x9d\xb2\xa6\x83"), kept,
         kept},
        {"truncated lead byte in an attribute", wrap("<a b=\"x\xc3"), kept, kept},
        {"truncated UTF-8 in a valid document",
         wrap(R"(<TolvaneSettings><PARAM id="time" value="90"/></TolvaneSettings>)" +
              std::string("\xe2\x82")),
         kept, kept},
        {"overlong UTF-8", wrap("<TolvaneSettings a=\"\xc0\xaf\"/>"), kept, kept},
        {"nested 5000 deep", wrap("<TolvaneSettings>" + deep), kept, kept},
        {"nested one level too deep",
         wrap(R"(<TolvaneSettings><PARAM id="time" value="90"><x/></PARAM></TolvaneSettings>)"), kept, kept},
        {"document type", wrap("<!DOCTYPE TolvaneSettings []>" + settingsText("90", "3")), kept, kept},
        {"processing instruction inside the root (another parser loop, found by fuzzing)",
         wrap(R"(<?xml veiop.1="?><!-- c --><T><?xml veiop.1="?>vaneSnvloa![CDATtings>)"), kept, kept},
        {"text content", wrap(R"(<TolvaneSettings>text<PARAM id="res" value="3"/></TolvaneSettings>)"), kept,
         kept},
        {"unclosed root", wrap(R"(<TolvaneSettings><PARAM id="res" value="3"/>)"), kept, kept},
        {"empty block", juce::MemoryBlock(), kept, kept},
        {"2 GB length field", wrap(settingsText("90", "3"), 0x21324356, 0x7fffffff), 90.0f, 3.0f},
        {"length field past 2 GB", wrap(settingsText("90", "3"), 0x21324356, 0x80000000), kept, kept},
        {"foreign child and attributes",
         wrap(R"(<TolvaneSettings x="1"><Other a="b"/><PARAM id="time" value="90" extra="y"/>)"
              R"(<PARAM id="res" value="3"/><PARAM id="zzz" value="1"/></TolvaneSettings>)"),
         90.0f, 3.0f},
        {"NaN", wrap(settingsText("nan", "nan")), 50.0f, 1.0f},
        {"infinity", wrap(settingsText("inf", "-inf")), 50.0f, 1.0f},
        {"not a number", wrap(settingsText("x", "")), 50.0f, 1.0f},
        {"far out of range", wrap(settingsText("-1e30", "1e30")), 10.0f, 7.0f},
        {"fractional resolution", wrap(settingsText("90", "7.6")), 90.0f, 7.0f},
        {"resolution rounds", wrap(settingsText("90", "2.5")), 90.0f, 3.0f},
        {"70 digits", wrap(settingsText("120." + std::string(66, '0'), "3")), 120.0f, 3.0f},
        {"64 leading zeros", wrap(settingsText(std::string(64, '0') + "90.5", "00000003")), 90.5f, 3.0f},
        {"a digit past float precision, 80 places on",
         wrap(settingsText("90." + std::string(80, '0') + "1", "3")), 90.0f, 3.0f},
        {"larger than any settings", wrap(settingsText("90", "3") + std::string(70000, ' ')), kept, kept},
    };
    for (const auto& c : cases)
    {
        TolvaneAudioProcessor processor;
        testparameters::set(processor, "time", 70.0f);
        testparameters::set(processor, "res", 2.0f);
        processor.prepareToPlay(48000, 512);

        auto restoring = std::async(std::launch::async, [&] { restore(processor, c.block); });
        if (restoring.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        {
            ADD_FAILURE() << c.name << ": the restore hangs";
            std::_Exit(1);
        }

        const float time = testparameters::get(processor, "time");
        const float res = testparameters::get(processor, "res");
        EXPECT_EQ(time, c.time == kept ? 70.0f : c.time) << c.name;
        EXPECT_EQ(res, c.res == kept ? 2.0f : c.res) << c.name;
        EXPECT_EQ(processor.eqProcessor->getResolution(), static_cast<int>(res)) << c.name;
        EXPECT_TRUE(isCleanSave(save(processor))) << c.name;
    }
}

TEST(PersistentState, PeakHoldIsARootAttributeWrittenOnlyWhenOn)
{
    // The block as it was written before peak marks existed, byte for byte.
    const std::string plainText =
        R"(<TolvaneSettings><PARAM id="time" value="50.0"/><PARAM id="res" value="1"/></TolvaneSettings>)";
    TolvaneAudioProcessor processor;
    const auto asText = [](const juce::MemoryBlock& block)
    {
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    };
    EXPECT_EQ(asText(save(processor)), asText(wrap(plainText)));

    processor.displaySettings->peakHold = true;
    testparameters::set(processor, "time", 120.0f);
    const auto withPeaks = save(processor);
    const juce::String text(juce::CharPointer_UTF8(static_cast<const char*>(withPeaks.getData()) + 8));
    EXPECT_TRUE(text.startsWith(R"(<TolvaneSettings peakHold="1">)")) << text;

    // It loads in another processor, with the parameters beside it.
    TolvaneAudioProcessor target;
    restore(target, withPeaks);
    EXPECT_TRUE(target.displaySettings->peakHold.load());
    EXPECT_FLOAT_EQ(testparameters::get(target, "time"), 120.0f);
    EXPECT_EQ(save(target), withPeaks);

    // Switched off again, the block is the plain one; a block without it reads as off.
    processor.displaySettings->peakHold = false;
    testparameters::set(processor, "time", 50.0f);
    EXPECT_EQ(asText(save(processor)), asText(wrap(plainText)));
    restore(target, wrap(plainText));
    EXPECT_FALSE(target.displaySettings->peakHold.load());
    // A refused block leaves it as it was.
    target.displaySettings->peakHold = true;
    restore(target, wrap("<TolvaneSettings peakHold=\"1\"><!-- --></TolvaneSettings>"));
    EXPECT_TRUE(target.displaySettings->peakHold.load());
}

namespace
{
/** Switches the whole process to a comma-decimal locale (de_DE.UTF-8, compiled by localedef into a
    temporary folder) for its lifetime, as a host running under a German desktop does; back to "C"
    after. active() is false when the locale cannot be made here. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        const auto command = "localedef -i de_DE -f UTF-8 '" + folder.getFullPathName().toStdString() +
                             "/de_DE.UTF-8' >/dev/null 2>&1";
        if (!folder.createDirectory() || std::system(command.c_str()) != 0)
            return;
        ::setenv("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        isActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        folder.deleteRecursively();
    }
    bool active() const noexcept { return isActive; }

private:
    juce::File folder = juce::File::createTempFile("locale");
    bool isActive = false;
};
} // namespace

TEST(PersistentState, SettingsRestoreExactlyUnderACommaDecimalLocale)
{
    const CommaDecimalLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no de_DE.UTF-8 locale could be compiled here (localedef and the locales' sources)";
    // The locale is really in force: the C library reads "230.0" as 230 and stops at the point.
    char* end = nullptr;
    ASSERT_EQ(std::strtod("230.5", &end), 230.0);
    ASSERT_STREQ(end, ".5");

    struct Case
    {
        std::string time, res;
        float expectedTime, expectedRes;
    };
    const Case cases[] = {{"230.0", "5.0", 230.0f, 5.0f},
                          {"230", "5", 230.0f, 5.0f},
                          {"12.25", "7", 12.25f, 7.0f},
                          {"499.9", "2.4", 499.9f, 2.0f},
                          {"1e2", "0", 100.0f, 0.0f}};
    for (const auto& c : cases)
    {
        TolvaneAudioProcessor processor;
        processor.prepareToPlay(48000, 512);
        restore(processor, wrap(settingsText(c.time, c.res)));
        EXPECT_EQ(testparameters::get(processor, "time"), c.expectedTime) << c.time;
        EXPECT_EQ(testparameters::get(processor, "res"), c.expectedRes) << c.res;
    }

    // What is saved under the locale restores the same in another processor, and is written with
    // a point.
    TolvaneAudioProcessor source;
    testparameters::set(source, "time", 123.5f);
    testparameters::set(source, "res", 6.0f);
    const auto block = save(source);
    const std::string text(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
    EXPECT_NE(text.find(R"(value="123.5")"), std::string::npos) << text;
    TolvaneAudioProcessor target;
    restore(target, block);
    EXPECT_EQ(testparameters::get(target, "time"), 123.5f);
    EXPECT_EQ(testparameters::get(target, "res"), 6.0f);
}

TEST(PersistentState, TheSameSettingsSaveTheSameBytesHoweverTheyWereReached)
{
    TolvaneAudioProcessor throughTheHost;
    testparameters::set(throughTheHost, "time", 230.0f);
    testparameters::set(throughTheHost, "res", 4.0f);
    const auto fromHost = save(throughTheHost);

    TolvaneAudioProcessor restored;
    restore(restored, fromHost);
    EXPECT_EQ(save(restored), fromHost);

    TolvaneAudioProcessor restoredFromOtherText;
    restore(restoredFromOtherText, wrap(settingsText("230", "4.0")));
    EXPECT_EQ(save(restoredFromOtherText), fromHost);
}

TEST(PersistentState, NonFiniteValuesFromAHostAreIgnored)
{
    TolvaneAudioProcessor processor;
    testparameters::set(processor, "time", 120.0f);
    testparameters::set(processor, "res", 3.0f);
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY})
        for (const char* id : {"time", "res"})
        {
            auto* parameter = processor.parameters.getParameter(id);
            parameter->setValue(bad); // as a VST2 host's setParameter does, unchecked
            parameter->sendValueChangedMessageToListeners(bad);
            EXPECT_TRUE(std::isfinite(parameter->getValue())) << id;
        }
    EXPECT_EQ(testparameters::get(processor, "time"), 120.0f);
    EXPECT_EQ(testparameters::get(processor, "res"), 3.0f);
    EXPECT_TRUE(isCleanSave(save(processor)));
}

TEST(PersistentState, EveryDisplayChoiceRoundTripsAndIsWrittenOnlyWhenChosen)
{
    // Each choice alone, then all together: written as its own root attribute, restored in
    // another processor (the channel reaching its analysis), saved again byte for byte.
    std::vector<float> referenceLevels;
    for (int band = 0; band < 31; ++band)
        referenceLevels.push_back(-12.345678f - 1.1f * static_cast<float>(band));
    struct Case
    {
        const char* name;
        std::function<void(DisplaySettings&)> choose;
        const char* attribute;
    };
    const Case cases[] = {
        {"range", [](DisplaySettings& d) { d.range = 4; }, R"(range="30,-50")"},
        {"tilt", [](DisplaySettings& d) { d.tilt = 1; }, R"(tilt="1.5")"},
        {"channel", [](DisplaySettings& d) { d.setChannel(ChannelView::side); }, R"(channel="side")"},
        {"colour", [](DisplaySettings& d) { d.steadyColour = true; }, R"(colour="steady")"},
        {"average", [](DisplaySettings& d) { d.average = true; }, R"(average="1")"},
        {"sharp bands", [](DisplaySettings& d) { d.sharpBands = true; }, R"(sharp="1")"},
        {"peak labels", [](DisplaySettings& d) { d.peakLabels = 2; }, R"(peakLabels="5")"},
        {"note axis", [](DisplaySettings& d) { d.noteAxis = true; }, R"(noteAxis="1")"},
        {"spectrogram", [](DisplaySettings& d) { d.spectrogram = true; }, R"(view="spectrogram")"},
        {"spectrogram time", [](DisplaySettings& d) { d.spectrogramSpan = 4; }, R"(spectrogramSeconds="60")"},
        {"difference", [](DisplaySettings& d) { d.difference = true; }, R"(difference="1")"},
        {"reference",
         [&](DisplaySettings& d) {
             d.setReference({1, referenceLevels});
         },
         R"(referenceResolution="1" reference="-12.345678 )"},
    };
    const auto textOf = [](const juce::MemoryBlock& block)
    {
        return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
    };
    const auto same = [](const DisplaySettings& a, const DisplaySettings& b)
    {
        return a.choices() == b.choices() && a.getReference().resolution == b.getReference().resolution &&
               a.getReference().decibels == b.getReference().decibels;
    };
    TolvaneAudioProcessor all;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TolvaneAudioProcessor processor;
        c.choose(*processor.displaySettings);
        c.choose(*all.displaySettings);
        const auto block = save(processor);
        EXPECT_NE(textOf(block).find(c.attribute), std::string::npos) << textOf(block);
        EXPECT_EQ(juce::parseXML(textOf(block))->getNumAttributes(),
                  std::string(c.name) == "reference" ? 2 : 1);

        TolvaneAudioProcessor target;
        target.prepareToPlay(44100, 512);
        restore(target, block);
        EXPECT_TRUE(same(*target.displaySettings, *processor.displaySettings));
        EXPECT_EQ(target.eqProcessor->getChannelView(), processor.displaySettings->channelView());
        EXPECT_EQ(target.eqProcessor->getSharpBands(), processor.displaySettings->sharpBands.load());
        EXPECT_EQ(save(target), block);
    }
    TolvaneAudioProcessor target;
    restore(target, save(all));
    EXPECT_TRUE(same(*target.displaySettings, *all.displaySettings));
    EXPECT_EQ(save(target), save(all));

    // A block from before the choices existed brings every one back to its default.
    restore(target, wrap(settingsText("50.0", "1")));
    EXPECT_TRUE(same(*target.displaySettings, DisplaySettings()));
    EXPECT_EQ(target.eqProcessor->getChannelView(), ChannelView::mid);
    EXPECT_FALSE(target.eqProcessor->getSharpBands());
    EXPECT_TRUE(isCleanSave(save(target)));
}

TEST(PersistentState, UnsoundDisplayChoicesReadAsTheirDefaults)
{
    // Anything but a value the processor writes is the default; a reference counts only whole.
    std::string longReference, nanReference = "1 2 nan 4";
    for (size_t band = 0; band <= DisplaySettings::maxReferenceBands; ++band)
        longReference += (band > 0 ? " " : "") + std::to_string(-static_cast<int>(band % 90));
    struct Case
    {
        const char* name;
        std::string attributes;
    };
    const Case cases[] = {
        {"range not offered", R"(range="31,-50")"},
        {"range with spaces", R"(range="30, -50")"},
        {"tilt not offered", R"(tilt="2")"},
        {"tilt as text", R"(tilt="1,5")"},
        {"channel in capitals", R"(channel="SIDE")"},
        {"colour unknown", R"(colour="loud")"},
        {"average not 1", R"(average="yes")"},
        {"sharp bands not 1", R"(sharp="true")"},
        {"peak labels not offered", R"(peakLabels="4")"},
        {"peak labels as an index", R"(peakLabels="1")"},
        {"note axis not 1", R"(noteAxis="yes")"},
        {"view unknown", R"(view="Spectrogram")"},
        {"spectrogram time not offered", R"(spectrogramSeconds="15")"},
        {"difference not 1", R"(difference="yes")"},
        {"reference without resolution", R"(reference="1 2 3")"},
        {"reference resolution out of range", R"(referenceResolution="8" reference="1 2 3")"},
        {"reference with NaN", R"(referenceResolution="1" reference=")" + nanReference + "\""},
        {"reference with two spaces", R"(referenceResolution="1" reference="1  2")"},
        {"reference too long", R"(referenceResolution="1" reference=")" + longReference + "\""},
    };
    for (const auto& c : cases)
    {
        TolvaneAudioProcessor processor;
        restore(processor, wrap("<TolvaneSettings " + c.attributes + R"(><PARAM id="time" value="90"/>)" +
                                R"(<PARAM id="res" value="3"/></TolvaneSettings>)"));
        EXPECT_EQ(testparameters::get(processor, "time"), 90.0f) << c.name;
        const auto& display = *processor.displaySettings;
        EXPECT_EQ(display.range.load(), 0) << c.name;
        EXPECT_EQ(display.tilt.load(), 0) << c.name;
        EXPECT_EQ(display.channelView(), ChannelView::mid) << c.name;
        EXPECT_FALSE(display.steadyColour.load()) << c.name;
        EXPECT_FALSE(display.average.load()) << c.name;
        EXPECT_FALSE(display.sharpBands.load()) << c.name;
        EXPECT_TRUE(display.getReference().decibels.empty()) << c.name;
        EXPECT_TRUE(isCleanSave(save(processor))) << c.name;
    }

    // Levels out of any range are clamped, not refused.
    TolvaneAudioProcessor processor;
    restore(processor, wrap(R"(<TolvaneSettings referenceResolution="0" reference="-1e30 5 1e30"/>)"));
    EXPECT_EQ(processor.displaySettings->getReference().decibels,
              (std::vector<float>{-100.0f, 5.0f, 100.0f}));
}
