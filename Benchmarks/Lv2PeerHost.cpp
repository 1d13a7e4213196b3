// A small block-based LV2 host for side-by-side cost measurements (Benchmarks/peers.sh): loads one
// plug-in through lilv, feeds it stereo white noise from memory in fixed blocks and reports the CPU
// time spent inside run() alone.
//
//   tolvane_lv2_peer_host URI [--seconds S] [--rate HZ] [--block N] [--bands B] [--tolvane-res R]
//                             [--compare noise|silence|unconnected]
//
// --tolvane-res restores a Tolvane state with that resolution before the run ("res" is no control
// port: it travels in the plug-in's state). --compare says what the audio inputs after the first
// two (a side-chain, Tolvane's compare input) get: the same noise (the default), silence, or no
// buffer at all (ports left unconnected, as hosts leave an optional side-chain). Prints one line: the URI,
// the CPU seconds of run() per minute of audio, the real-time factor and, given --bands, the ns per band,
// channel and sample.
#include <juce_core/juce_core.h>

#include "Lv2UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using UridMap = Lv2UridMap;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/** Tolvane's saved state for a resolution: the settings XML in the framework's binary wrapping
    ("VC2!", the text length, the text and a terminating zero), as the LV2 wrapper's base64 text. */
std::string tolvaneState(int resolution)
{
    const std::string xml = "<TolvaneSettings><PARAM id=\"time\" value=\"50.0\"/><PARAM id=\"res\" value=\"" +
                            std::to_string(resolution) + "\"/></TolvaneSettings>";
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt(static_cast<int>(xml.size() + 1));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    return out.getMemoryBlock().toBase64Encoding().toStdString();
}

struct StateSource
{
    LV2_URID key;
    LV2_URID stringType;
    std::string text;
};

const void* retrieveState(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                          uint32_t* flags)
{
    const auto* source = static_cast<const StateSource*>(handle);
    if (key != source->key)
        return nullptr;
    *size = source->text.size() + 1;
    *type = source->stringType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return source->text.c_str();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr,
                     "usage: %s URI [--seconds S] [--rate HZ] [--block N] [--bands B] [--tolvane-res R] "
                     "[--compare noise|silence|unconnected]\n",
                     argv[0]);
        return 2;
    }
    const std::string uri = argv[1];
    double seconds = 60.0, rate = 48000.0;
    int blockSize = 512, tolvaneResolution = -1, bands = 0;
    std::string compare = "noise";
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--compare")
        {
            compare = argv[i + 1];
            if (compare != "noise" && compare != "silence" && compare != "unconnected")
            {
                std::fprintf(stderr, "--compare takes noise, silence or unconnected\n");
                return 2;
            }
        }
        else if (option == "--seconds")
            seconds = value;
        else if (option == "--rate")
            rate = value;
        else if (option == "--block")
            blockSize = static_cast<int>(value);
        else if (option == "--bands")
            bands = static_cast<int>(value);
        else if (option == "--tolvane-res")
            tolvaneResolution = static_cast<int>(value);
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "%s: not found on LV2_PATH\n", uri.c_str());
        return 1;
    }

    UridMap urids;
    const int32_t minBlock = 1, maxBlock = blockSize, nominalBlock = blockSize;
    const float sampleRateOption = static_cast<float>(rate);
    const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
    LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength),
                                     sizeof(int32_t), intType, &minBlock},
                                    {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength),
                                     sizeof(int32_t), intType, &maxBlock},
                                    {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength),
                                     sizeof(int32_t), intType, &nominalBlock},
                                    {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate),
                                     sizeof(float), floatType, &sampleRateOption},
                                    {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "%s: could not be instantiated\n", uri.c_str());
        return 1;
    }

    // Two channels of noise, in memory before the clock starts.
    const auto total = static_cast<size_t>(seconds * rate);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
    std::vector<std::vector<float>> input(2, std::vector<float>(total));
    for (auto& channel : input)
        for (auto& sample : channel)
            sample = amplitude(random);
    const std::vector<float> silence(total, 0.0f);

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(numPorts, 0.0f);
    std::vector<std::vector<float>> audioOut;
    std::vector<std::pair<uint32_t, int>> audioIn; // port, channel
    constexpr size_t atomCapacity = 1 << 16;
    std::vector<std::vector<uint8_t>> atomBuffers;
    std::vector<std::pair<LV2_Atom*, bool>> atoms; // buffer, is input
    const LV2_URID sequenceType = urids.map(LV2_ATOM__Sequence), chunkType = urids.map(LV2_ATOM__Chunk);
    audioOut.reserve(numPorts);
    atomBuffers.reserve(numPorts);
    int nextInput = 0;
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            if (isInput)
            {
                // The first two inputs are the main ones; the rest as --compare says.
                const int number = nextInput++;
                if (number < 2 || compare == "noise")
                    audioIn.emplace_back(index, number % 2);
                else if (compare == "silence")
                    audioIn.emplace_back(index, -1);
                else
                    lilv_instance_connect_port(instance, index, nullptr);
            }
            else
            {
                audioOut.emplace_back(static_cast<size_t>(blockSize));
                lilv_instance_connect_port(instance, index, audioOut.back().data());
            }
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
            lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float(defaultValue)
                              : minimum != nullptr    ? lilv_node_as_float(minimum)
                                                      : 0.0f;
            lilv_node_free(defaultValue);
            lilv_node_free(minimum);
            lilv_node_free(maximum);
            lilv_instance_connect_port(instance, index, &controls[index]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
        {
            atomBuffers.emplace_back(atomCapacity, 0);
            auto* atom = reinterpret_cast<LV2_Atom*>(atomBuffers.back().data());
            atoms.emplace_back(atom, isInput);
            lilv_instance_connect_port(instance, index, atom);
        }
        else
        {
            std::fprintf(stderr, "%s: port %u has a type this host does not know\n", uri.c_str(), index);
            return 1;
        }
    }

    lilv_instance_activate(instance);

    if (tolvaneResolution >= 0)
    {
        const auto* state = static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        StateSource source{urids.map((uri + ":StateString").c_str()), urids.map(LV2_ATOM__String),
                           tolvaneState(tolvaneResolution)};
        if (state == nullptr || state->restore(lilv_instance_get_handle(instance), retrieveState, &source, 0,
                                               features) != LV2_STATE_SUCCESS)
        {
            std::fprintf(stderr, "%s: the state could not be restored\n", uri.c_str());
            return 1;
        }
    }

    double cpu = 0.0;
    for (size_t start = 0; start < total; start += static_cast<size_t>(blockSize))
    {
        const auto count = static_cast<uint32_t>(std::min(total - start, static_cast<size_t>(blockSize)));
        for (const auto& [port, channel] : audioIn)
            lilv_instance_connect_port(
                instance, port,
                const_cast<float*>(channel < 0 ? silence.data() + start
                                               : input[static_cast<size_t>(channel)].data() + start));
        for (auto& [atom, isInput] : atoms)
        {
            atom->type = isInput ? sequenceType : chunkType;
            atom->size = isInput ? static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body))
                                 : static_cast<uint32_t>(atomCapacity - sizeof(LV2_Atom));
            if (isInput)
                std::memset(atom + 1, 0, sizeof(LV2_Atom_Sequence_Body));
        }
        const double before = threadCpuSeconds();
        lilv_instance_run(instance, count);
        cpu += threadCpuSeconds() - before;
    }

    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    std::printf("%-60s %8.4f s/min %9.1fx real time",
                (uri + (tolvaneResolution >= 0 ? " res " + std::to_string(tolvaneResolution) : "") +
                 (nextInput > 2 ? " compare " + compare : ""))
                    .c_str(),
                cpu * 60.0 / seconds, seconds / cpu);
    if (bands > 0)
        std::printf(" %8.4f ns per band, channel and sample",
                    cpu * 1e9 / (static_cast<double>(total) * 2.0 * bands));
    std::printf("\n");

    for (auto* node : {uriNode, audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(node);
    lilv_world_free(world);
    return 0;
}
