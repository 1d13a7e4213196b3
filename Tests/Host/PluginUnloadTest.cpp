// Each plug-in as a host loads it: it exports its format's entry points and nothing else, and once
// its one instance is gone and the host closes it, the loader unloads it. (A library exporting the
// project's symbols, unique ones among them, is marked by the loader as one never to unload.)
#include "Lv2UridMap.h"
#include "Plugin/Vst3Harness.h"
#include "Vst2Harness.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
/** The names a shared library exports: its dynamic symbols that are defined, global, weak or
    unique, and of default visibility. Every read is bounded by the file. */
std::set<std::string> exportedSymbols(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto at = [&bytes](size_t offset, size_t size) -> const char*
    {
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw std::runtime_error("an ELF read beyond the file's end");
        return bytes.data() + offset;
    };
    Elf64_Ehdr header;
    std::memcpy(&header, at(0, sizeof header), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is no 64-bit ELF file");
    const auto section = [&](size_t index)
    {
        Elf64_Shdr shdr;
        std::memcpy(&shdr, at(header.e_shoff + index * sizeof(Elf64_Shdr), sizeof shdr), sizeof shdr);
        return shdr;
    };
    std::set<std::string> names;
    for (size_t s = 0; s < header.e_shnum; ++s)
    {
        const auto symbols = section(s);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym))
            continue;
        const auto strings = section(symbols.sh_link);
        for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, at(symbols.sh_offset + offset, sizeof symbol), sizeof symbol);
            const auto binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            const char* name = at(strings.sh_offset + symbol.st_name, 1);
            const size_t room = strings.sh_size - symbol.st_name;
            names.insert(std::string(name, strnlen(name, room)));
        }
    }
    return names;
}

/** True while the library is loaded in this process. */
bool isLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

const std::string vst2Path = TOLVANE_VST2_PATH;
const std::string vst3Path = TOLVANE_VST3_BINARY_PATH;
const std::string lv2Bundle = TOLVANE_LV2_PATH;
const std::string lv2Path = lv2Bundle + "/libTolvane.so";
} // namespace

TEST(PluginUnload, EachPluginExportsItsFormatsEntryPointsAndNothingElse)
{
    EXPECT_EQ(exportedSymbols(vst2Path), (std::set<std::string>{"VSTPluginMain", "main"}));
    EXPECT_EQ(exportedSymbols(vst3Path),
              (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
    EXPECT_EQ(exportedSymbols(lv2Path), (std::set<std::string>{"lv2_descriptor", "lv2ui_descriptor"}));
}

// One format a process (each test runs alone): a library another test left loaded would hide the
// unloading.
TEST(PluginUnload, TheVst2PluginIsUnloadedOnceItsInstanceIsClosed)
{
    {
        vst2harness::Vst2Plugin plugin(vst2Path.c_str());
        ASSERT_NE(plugin.effect, nullptr) << dlerror();
        EXPECT_TRUE(isLoaded(vst2Path));
    }
    EXPECT_FALSE(isLoaded(vst2Path));
}

TEST(PluginUnload, TheVst3PluginIsUnloadedOnceItsInstanceIsReleased)
{
    {
        vst3harness::Vst3Plugin plugin(512);
        ASSERT_NE(plugin.processor, nullptr) << dlerror();
        EXPECT_TRUE(isLoaded(vst3Path));
    }
    EXPECT_FALSE(isLoaded(vst3Path));
}

TEST(PluginUnload, TheLv2PluginIsUnloadedOnceItsInstanceIsCleanedUp)
{
    void* library = dlopen(lv2Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    const LV2_Descriptor* descriptor = descriptorOf(0);
    ASSERT_NE(descriptor, nullptr);

    Lv2UridMap urids;
    const int32_t minimum = 1, maximum = 512;
    const float rate = 48000.0f;
    const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
         &minimum},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
         &maximum},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    LV2_Handle instance = descriptor->instantiate(descriptor, rate, lv2Bundle.c_str(), features);
    ASSERT_NE(instance, nullptr);
    descriptor->activate(instance);
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    dlclose(library);
    EXPECT_FALSE(isLoaded(lv2Path));
}
