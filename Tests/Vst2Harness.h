#pragma once

// The VST2 build loaded with dlopen and spoken to through the plain VST 2.4 interface, as a VST2
// host does. TOLVANE_VST2_PATH names the build loaded by default.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

#include <string>

namespace vst2harness
{
inline VstIntPtr hostCallback(AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class Vst2Plugin
{
public:
#ifdef TOLVANE_VST2_PATH
    Vst2Plugin() : Vst2Plugin(TOLVANE_VST2_PATH)
    {
    }
#endif

    explicit Vst2Plugin(const char* path)
    {
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using EntryPoint = AEffect* (*)(audioMasterCallback);
        auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
        if (entry != nullptr)
            effect = entry(hostCallback);
        if (effect != nullptr)
            dispatch(effOpen);
    }

    ~Vst2Plugin()
    {
        if (effect != nullptr)
            dispatch(effClose);
        if (library != nullptr)
            dlclose(library);
    }

    VstIntPtr dispatch(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    std::string text(int opcode, int index = 0)
    {
        char buffer[256] = {};
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }

    void* library = nullptr;
    AEffect* effect = nullptr;
};

} // namespace vst2harness
