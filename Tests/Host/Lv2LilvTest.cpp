// Loads the built LV2 bundle with lilv, the library Ardour, jalv and most Linux hosts use, from the
// build folder (never a copy installed in ~/.lv2), and checks what such hosts read and do: the
// Turtle, audio passing through at several rates, state saved and restored with lilv's state API
// after a parameter change sent as a host sends it (patch:Set on the control port), and such a
// change reaching the analysis with no UI.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "Lv2UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace
{
const std::string pluginUri = "https://kestrune.example/plugins/tolvane";
constexpr uint32_t blockSize = 512;

using UridMap = Lv2UridMap;

/** One lilv world that sees the build's bundle and the system's LV2 specifications only. */
class Lv2World
{
public:
    Lv2World()
    {
        const auto bundleFolder = juce::File(TOLVANE_LV2_PATH).getParentDirectory().getFullPathName();
        setenv("LV2_PATH", (bundleFolder + ":/usr/lib/lv2").toRawUTF8(), 1);
        world = lilv_world_new();
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~Lv2World() { lilv_world_free(world); }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

/** An instance with its ports connected: audio in from given buffers, audio out to its own, the
    atom control input holding whatever events the test puts there. */
class Instance
{
public:
    /** wideBlockLengths: the block lengths as 8-byte values typed atom:Int, as Audacity 3.2 gives
        them. */
    Instance(Lv2World& lv2, UridMap& map, double sampleRate, bool wideBlockLengths = false) : urids(map)
    {
        const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
        rate = static_cast<float>(sampleRate);
        const uint32_t lengthSize = wideBlockLengths ? sizeof(int64_t) : sizeof(int32_t);
        void* minimum = wideBlockLengths ? static_cast<void*>(&wideMinBlock) : &minBlock;
        void* maximum = wideBlockLengths ? static_cast<void*>(&wideMaxBlock) : &maxBlock;
        options = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), lengthSize, intType, minimum},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), lengthSize, intType, maximum},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), lengthSize, intType,
             maximum},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        mapFeature = {LV2_URID__map, &urids.mapFeature};
        unmapFeature = {LV2_URID__unmap, &urids.unmapFeature};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

        instance = lilv_plugin_instantiate(lv2.plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;
        LilvNode* audio = lilv_new_uri(lv2.world, LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri(lv2.world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(lv2.world, LV2_CORE__InputPort);
        LilvNode* sideChain = lilv_new_uri(lv2.world, LV2_CORE_PREFIX "isSideChain");
        LilvNode* optional = lilv_new_uri(lv2.world, LV2_CORE__connectionOptional);
        const uint32_t numPorts = lilv_plugin_get_num_ports(lv2.plugin);
        controls.assign(numPorts, 0.0f);
        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(lv2.plugin, index);
            const bool isInput = lilv_port_is_a(lv2.plugin, port, input);
            if (lilv_port_is_a(lv2.plugin, port, audio))
            {
                // The compare input: sidechain ports a host may leave unconnected.
                const bool compare = isInput && lilv_port_has_property(lv2.plugin, port, sideChain);
                if (compare && lilv_port_has_property(lv2.plugin, port, optional))
                    compareInputs.push_back(index);
                else if (!compare)
                    (isInput ? audioInputs : audioOutputs).push_back(index);
            }
            else if (lilv_port_is_a(lv2.plugin, port, atom))
                (isInput ? controlIn : controlOut) = index;
            else
            {
                // Control ports (the bypass switch among them) at their defaults, as hosts start them.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(lv2.plugin, port, &defaultValue, nullptr, nullptr);
                if (defaultValue != nullptr)
                    controls[index] = lilv_node_as_float(defaultValue);
                lilv_node_free(defaultValue);
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
        }
        lilv_node_free(audio);
        lilv_node_free(atom);
        lilv_node_free(input);
        lilv_node_free(sideChain);
        lilv_node_free(optional);

        outputs.assign(audioOutputs.size(), std::vector<float>(blockSize));
        for (size_t i = 0; i < audioOutputs.size(); ++i)
            lilv_instance_connect_port(instance, audioOutputs[i], outputs[i].data());
        lilv_instance_connect_port(instance, controlIn, inBuffer.data());
        lilv_instance_connect_port(instance, controlOut, outBuffer.data());
        clearEvents();
        lilv_instance_activate(instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    /** Empties the control input and readies the forge to add events to it. */
    void clearEvents()
    {
        lv2_atom_forge_init(&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer(&forge, inBuffer.data(), inBuffer.size());
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    }

    /** Adds a patch:Set of a parameter (by its URI) to the control input, as a host does. */
    void setParameter(const std::string& parameterUri, float value)
    {
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map(parameterUri.c_str()));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }

    /** Runs one block of the given channels (and of the compare channels, when given; else the
        compare input is left unconnected); the control input is emptied afterwards. */
    void run(const std::vector<const float*>& input, const std::vector<const float*>& compare = {})
    {
        for (size_t i = 0; i < audioInputs.size(); ++i)
            lilv_instance_connect_port(instance, audioInputs[i], const_cast<float*>(input[i % input.size()]));
        for (size_t i = 0; i < compareInputs.size(); ++i)
            lilv_instance_connect_port(instance, compareInputs[i],
                                       compare.empty() ? nullptr
                                                       : const_cast<float*>(compare[i % compare.size()]));
        auto* out = reinterpret_cast<LV2_Atom*>(outBuffer.data());
        out->type = urids.map(LV2_ATOM__Chunk);
        out->size = static_cast<uint32_t>(outBuffer.size() - sizeof(LV2_Atom));
        lilv_instance_run(instance, blockSize);
        clearEvents();
    }

    UridMap& urids;
    LilvInstance* instance = nullptr;
    std::vector<const LV2_Feature*> features;
    std::vector<uint32_t> audioInputs, audioOutputs, compareInputs;
    std::vector<std::vector<float>> outputs;

private:
    int32_t minBlock = 1, maxBlock = static_cast<int32_t>(blockSize);
    int64_t wideMinBlock = 1, wideMaxBlock = blockSize;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<float> controls;
    uint32_t controlIn = 0, controlOut = 0;
    alignas(8) std::vector<uint8_t> inBuffer = std::vector<uint8_t>(8192);
    std::vector<uint8_t> outBuffer = std::vector<uint8_t>(8192);
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame sequenceFrame{};
};

const void* noPortValue(const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}
/** "time" and "res" as a state saved by lilv (its Turtle text) holds them: the property the LV2
    wrapper stores is the framework's base64 text of the binary-wrapped settings XML. */
std::pair<double, double> settingsIn(const std::string& turtle)
{
    const auto property = turtle.find(pluginUri + ":StateString>");
    const auto open = turtle.find('"', property);
    const auto close = turtle.find('"', open + 1);
    if (property == std::string::npos || open == std::string::npos || close == std::string::npos)
        return {-1, -1};
    juce::MemoryBlock block;
    block.fromBase64Encoding(juce::String(turtle.substr(open + 1, close - open - 1)));
    if (block.getSize() < 9)
        return {-1, -1};
    const auto xml = juce::parseXML(juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                                           static_cast<int>(block.getSize() - 9)));
    if (xml == nullptr)
        return {-1, -1};
    double time = -1, res = -1;
    for (const auto* child : xml->getChildWithTagNameIterator("PARAM"))
        (child->getStringAttribute("id") == "time" ? time : res) = child->getDoubleAttribute("value");
    return {time, res};
}

/** A state of the instance, as lilv saves it, in Turtle. */
std::string savedState(Lv2World& lv2, Instance& plugin, UridMap& urids)
{
    LilvState* state = lilv_state_new_from_instance(
        lv2.plugin, plugin.instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, noPortValue,
        nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, plugin.features.data());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string(lv2.world, &urids.mapFeature, &urids.unmapFeature, state,
                                      "urn:tolvane:test-state", nullptr);
    std::string turtle = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return turtle;
}

} // namespace

TEST(Lv2WithLilv, TheTurtleSaysWhatThePluginIs)
{
    Lv2World lv2;
    ASSERT_NE(lv2.plugin, nullptr) << "no " << pluginUri << " on LV2_PATH";
    const auto bundle = juce::String(lilv_node_as_uri(lilv_plugin_get_bundle_uri(lv2.plugin)));
    EXPECT_TRUE(bundle.contains(juce::File(TOLVANE_LV2_PATH).getFullPathName())) << bundle;

    const LilvPluginClass* pluginClass = lilv_plugin_get_class(lv2.plugin);
    EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(pluginClass)), LV2_CORE__AnalyserPlugin);

    LilvNode* email = lilv_plugin_get_author_email(lv2.plugin);
    ASSERT_NE(email, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(email), "mailto:plugins@kestrune.example");
    lilv_node_free(email);

    // The choices of "res" carry its own values 0 to 7, labelled with the resolutions they stand
    // for; "time" is in milliseconds; the one preset has a name.
    LilvNode* res = lilv_new_uri(lv2.world, (pluginUri + ":res").c_str());
    LilvNode* time = lilv_new_uri(lv2.world, (pluginUri + ":time").c_str());
    LilvNode* scalePoint = lilv_new_uri(lv2.world, LV2_CORE__scalePoint);
    LilvNode* value = lilv_new_uri(lv2.world, LILV_NS_RDF "value");
    LilvNode* label = lilv_new_uri(lv2.world, LILV_NS_RDFS "label");
    LilvNode* unit = lilv_new_uri(lv2.world, "http://lv2plug.in/ns/extensions/units#unit");
    LilvNode* preset = lilv_new_uri(lv2.world, (pluginUri + ":preset1").c_str());
    LilvNodes* points = lilv_world_find_nodes(lv2.world, res, scalePoint, nullptr);
    std::map<double, std::string> choices;
    LILV_FOREACH(nodes, i, points)
    {
        const LilvNode* point = lilv_nodes_get(points, i);
        LilvNode* v = lilv_world_get(lv2.world, point, value, nullptr);
        LilvNode* l = lilv_world_get(lv2.world, point, label, nullptr);
        if (v != nullptr && l != nullptr)
            choices[lilv_node_as_float(v)] = lilv_node_as_string(l);
        lilv_node_free(v);
        lilv_node_free(l);
    }
    lilv_nodes_free(points);
    const std::map<double, std::string> expected = {
        {0, "1/1 octave"},  {1, "1/3 octave"},  {2, "1/6 octave"},  {3, "1/12 octave"},
        {4, "1/24 octave"}, {5, "1/48 octave"}, {6, "1/96 octave"}, {7, "1/192 octave"}};
    EXPECT_EQ(choices, expected);

    LilvNode* timeUnit = lilv_world_get(lv2.world, time, unit, nullptr);
    ASSERT_NE(timeUnit, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(timeUnit), "http://lv2plug.in/ns/extensions/units#ms");
    lilv_node_free(timeUnit);

    lilv_world_load_resource(lv2.world, preset);
    LilvNode* presetLabel = lilv_world_get(lv2.world, preset, label, nullptr);
    ASSERT_NE(presetLabel, nullptr);
    EXPECT_STREQ(lilv_node_as_string(presetLabel), "Default");
    lilv_node_free(presetLabel);
    for (auto* node : {res, time, scalePoint, value, label, unit, preset})
        lilv_node_free(node);
}

TEST(Lv2WithLilv, AudioPassesThroughBitForBitAtEveryRate)
{
    // At each rate, and as Audacity 3.2 instantiates plug-ins: with its block lengths in 8-byte
    // values typed atom:Int (the framework's wrapper refused them, and Audacity the plug-in). The
    // compare input is two optional sidechain ports: left unconnected (the framework's wrapper read
    // the missing buffer and crashed) and connected to other noise, the output is the main input.
    Lv2World lv2;
    ASSERT_NE(lv2.plugin, nullptr);
    UridMap urids;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    for (const auto& [rate, wide] : {std::pair{44100.0, false}, std::pair{48000.0, false},
                                     std::pair{96000.0, false}, std::pair{44100.0, true}})
    {
        Instance plugin(lv2, urids, rate, wide);
        ASSERT_NE(plugin.instance, nullptr) << rate << (wide ? " Hz, 64-bit block lengths" : " Hz");
        ASSERT_EQ(plugin.audioInputs.size(), 2u);
        ASSERT_EQ(plugin.compareInputs.size(), 2u);
        ASSERT_EQ(plugin.audioOutputs.size(), 2u);
        for (int block = 0; block < 20; ++block)
        {
            std::vector<std::vector<float>> input(4, std::vector<float>(blockSize));
            for (auto& channel : input)
                for (auto& sample : channel)
                    sample = amplitude(random);
            if (block % 2 == 0)
                plugin.run({input[0].data(), input[1].data()});
            else
                plugin.run({input[0].data(), input[1].data()}, {input[2].data(), input[3].data()});
            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(std::memcmp(plugin.outputs[ch].data(), input[ch].data(), blockSize * sizeof(float)),
                          0)
                    << rate << " Hz, block " << block << ", channel " << ch;
        }
    }
}

TEST(Lv2WithLilv, StateSavedAndRestoredWithLilvKeepsChangedParameters)
{
    Lv2World lv2;
    ASSERT_NE(lv2.plugin, nullptr);
    UridMap urids;
    const std::vector<float> silence(blockSize, 0.0f);

    std::string saved;
    {
        Instance first(lv2, urids, 48000);
        ASSERT_NE(first.instance, nullptr);
        first.setParameter(pluginUri + ":res", 5.0f);
        first.setParameter(pluginUri + ":time", 120.0f);
        first.run({silence.data()});
        saved = savedState(lv2, first, urids);
        EXPECT_EQ(settingsIn(saved), std::make_pair(120.0, 5.0)) << saved;
    }

    Instance second(lv2, urids, 44100);
    ASSERT_NE(second.instance, nullptr);
    EXPECT_EQ(settingsIn(savedState(lv2, second, urids)), std::make_pair(50.0, 1.0)) << "a new instance";
    LilvState* restored = lilv_state_new_from_string(lv2.world, &urids.mapFeature, saved.c_str());
    ASSERT_NE(restored, nullptr) << saved;
    lilv_state_restore(restored, second.instance, nullptr, nullptr, 0, second.features.data());
    lilv_state_free(restored);
    second.run({silence.data()});
    EXPECT_EQ(settingsIn(savedState(lv2, second, urids)), std::make_pair(120.0, 5.0));
}

TEST(Lv2WithLilv, TheFactoryPresetsAreLv2PresetsThatAHostApplies)
{
    // As jalv and Ardour list and load a plug-in's presets (through lilv): the wrapper's "Default"
    // and the factory's four, each restoring its time and resolution.
    Lv2World lv2;
    ASSERT_NE(lv2.plugin, nullptr);
    UridMap urids;
    LilvNode* presetClass = lilv_new_uri(lv2.world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(lv2.world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(lv2.plugin, presetClass);
    std::map<std::string, std::pair<double, double>> applied;
    const std::vector<float> silence(blockSize, 0.0f);
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(lv2.world, preset);
        LilvNode* name = lilv_world_get(lv2.world, preset, label, nullptr);
        ASSERT_NE(name, nullptr) << lilv_node_as_uri(preset);
        LilvState* state = lilv_state_new_from_world(lv2.world, &urids.mapFeature, preset);
        ASSERT_NE(state, nullptr) << lilv_node_as_string(name);
        Instance plugin(lv2, urids, 48000);
        ASSERT_NE(plugin.instance, nullptr);
        lilv_state_restore(state, plugin.instance, nullptr, nullptr, 0, plugin.features.data());
        lilv_state_free(state);
        plugin.run({silence.data()});
        applied[lilv_node_as_string(name)] = settingsIn(savedState(lv2, plugin, urids));
        lilv_node_free(name);
    }
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    const std::map<std::string, std::pair<double, double>> expected{{"Default", {50.0, 1.0}},
                                                                    {"Mixing", {100.0, 2.0}},
                                                                    {"Mastering", {300.0, 3.0}},
                                                                    {"Room tuning", {500.0, 4.0}},
                                                                    {"Measurement", {125.0, 1.0}}};
    EXPECT_EQ(applied, expected);
}

namespace
{
/** The median processor time the calling thread spends in one run() of the instance. */
double medianMicrosecondsPerBlock(Instance& plugin, const std::vector<const float*>& input, int blocks)
{
    std::vector<double> times;
    for (int i = 0; i < blocks; ++i)
    {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        plugin.run(input);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        times.push_back(1.0e6 * static_cast<double>(end.tv_sec - start.tv_sec) +
                        1.0e-3 * static_cast<double>(end.tv_nsec - start.tv_nsec));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

TEST(Lv2WithLilv, AResolutionSetByTheHostReachesTheAnalysisWithNoUi)
{
    // The band count is not visible to an LV2 host; the cost of a block is: 1/192 octave runs 2169
    // bands where the default 1/3 octave runs 33, some 60 times the filtering. The host sends "res"
    // as a patch:Set and keeps running blocks with no UI instantiated; within a bounded time the
    // blocks cost several times what they did, i.e. the analysis runs the new resolution.
    Lv2World lv2;
    ASSERT_NE(lv2.plugin, nullptr);
    UridMap urids;
    Instance plugin(lv2, urids, 48000);
    ASSERT_NE(plugin.instance, nullptr);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> left(blockSize), right(blockSize);
    for (size_t i = 0; i < blockSize; ++i)
    {
        left[i] = noise(random);
        right[i] = noise(random);
    }
    const std::vector<const float*> input{left.data(), right.data()};

    medianMicrosecondsPerBlock(plugin, input, 50); // settled
    const double atThirdOctave = medianMicrosecondsPerBlock(plugin, input, 100);

    plugin.setParameter(pluginUri + ":res", 7.0f);
    plugin.run(input);
    double now = atThirdOctave;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (now < 5.0 * atThirdOctave && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a host's period, roughly
        now = medianMicrosecondsPerBlock(plugin, input, 20);
    }
    RecordProperty("us_per_block_res1", std::to_string(atThirdOctave));
    RecordProperty("us_per_block_res7", std::to_string(now));
    EXPECT_GE(now, 5.0 * atThirdOctave)
        << "a block costs " << now << " us after res 7 was set, " << atThirdOctave
        << " us before: the analysis did not follow the host";
}
