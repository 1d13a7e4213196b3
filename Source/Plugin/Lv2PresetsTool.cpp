// Writes the factory presets into the LV2 bundle, as the build's last step for it: presets.ttl
// with each preset's whole state (the plug-in's saved block, base64, under the state key the LV2
// wrapper restores from), and one entry each in manifest.ttl, so hosts list them beside the
// wrapper's "Default". The plug-in keeps its one program.
//   tolvane_lv2_presets BUNDLE_FOLDER PLUGIN_URI
#include "Plugin/TolvaneAudioProcessor.h"
#include "Presets/Preset.h"

#include <iostream>

namespace
{
juce::String uriOf(const juce::String& plugin, const Preset& preset)
{
    return plugin + ":preset-" + juce::String(preset.name).toLowerCase().replaceCharacter(' ', '-');
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tolvane_lv2_presets BUNDLE_FOLDER PLUGIN_URI\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::String plugin(argv[2]);
    const auto manifest = bundle.getChildFile("manifest.ttl");
    if (!manifest.existsAsFile())
    {
        std::cerr << "tolvane_lv2_presets: " << manifest.getFullPathName() << ": not found\n";
        return 1;
    }

    juce::String presets = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                           "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";
    // The state key the wrapper restores a whole state from, named as the wrapper names its
    // program key.
    presets << "<" << plugin << ":StateString>\n\ta rdf:Property ;\n\trdfs:label \"state\" ;\n"
            << "\trdfs:range xsd:string .\n\n";
    juce::String entries;
    for (const auto& preset : Preset::factory())
    {
        TolvaneAudioProcessor processor;
        preset.applyTo(*processor.displaySettings,
                       [&processor](const char* id, float value)
                       {
                           auto* parameter = processor.parameters.getParameter(id);
                           parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
                       });
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        const auto uri = uriOf(plugin, preset);
        presets << "<" << uri << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << plugin << "> ;\n\trdfs:label \""
                << preset.name << "\" ;\n\tstate:state [ <" << plugin << ":StateString> \""
                << state.toBase64Encoding() << "\" ; ] .\n\n";
        entries << "<" << uri << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << plugin
                << "> ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    }
    // The wrapper's helper writes the manifest afresh at each build; entries already there (a
    // step run twice) are not added again.
    auto text = manifest.loadFileAsString();
    if (!text.contains("<presets.ttl>"))
        text << "\n" << entries;
    if (!bundle.getChildFile("presets.ttl").replaceWithText(presets) || !manifest.replaceWithText(text))
    {
        std::cerr << "tolvane_lv2_presets: " << bundle.getFullPathName() << ": cannot be written\n";
        return 1;
    }
    return 0;
}
