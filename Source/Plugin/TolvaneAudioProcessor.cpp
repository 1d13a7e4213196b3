#include "Plugin/TolvaneAudioProcessor.h"

#include "Instances/LinkedInstances.h"

#include "Editor/TolvaneAudioProcessorEditor.h"
#include "Plugin/SettingsBlock.h"
#include "Plugin/TolvaneParameter.h"
#include "Settings/TolvaneParameters.h"

#include <algorithm>
#include <cstring>

TolvaneAudioProcessor::TolvaneAudioProcessor()
    : juce::AudioProcessor(busesFor(juce::PluginHostType::getPluginLoadedAs())),
      parameters(*this, nullptr, TolvaneParameters::stateType, createParameterLayout())
{
    parameters.replaceState(settingsTree(TolvaneParameters::rmsTimeDefault,
                                         static_cast<int>(TolvaneParameters::resolutionDefault)));
    eqProcessor =
        std::make_shared<EQOptimizedProcessor>(*parameters.getRawParameterValue(TolvaneParameters::rmsTimeId),
                                               BandLayout(currentResolution()), getMainBusNumInputChannels());
    parameters.addParameterListener(TolvaneParameters::rmsTimeId, this);
    parameters.addParameterListener(TolvaneParameters::resolutionId, this);
    displaySettings->instanceId = LinkedInstances::shared().add(eqProcessor, displaySettings);
    startTimerHz(20);
}

TolvaneAudioProcessor::~TolvaneAudioProcessor()
{
    LinkedInstances::shared().remove(displaySettings->instanceId.load());
    stopTimer();
    parameters.removeParameterListener(TolvaneParameters::rmsTimeId, this);
    parameters.removeParameterListener(TolvaneParameters::resolutionId, this);
}

void TolvaneAudioProcessor::parameterChanged(const juce::String&, float)
{
    // Called on the thread that made the change, which may be the audio thread: there only a flag.
    if (restoringState)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyParameters();
    else
        parametersPending = true;
}

void TolvaneAudioProcessor::timerCallback()
{
    if (parametersPending.exchange(false) ||
        displaySettings->channelView() != eqProcessor->getChannelView() ||
        (displaySettings->sharpBands.load() != 0) != eqProcessor->getSharpBands() ||
        (displaySettings->get(DisplayChoice::bandCorrelation) != 0) != eqProcessor->getCorrelation())
        applyParameters();
    // The analysis the audio thread stopped using is freed here, not on the audio thread; so is
    // the loudness meter's next fresh state made.
    eqProcessor->releaseRetired();
    stripMeters->refreshSpare();
}

void TolvaneAudioProcessor::applyParameters()
{
    // The channel and the kind of band the display asks for are settings like the parameters:
    // applied here.
    if (const auto view = displaySettings->channelView(); view != eqProcessor->getChannelView())
        eqProcessor->setChannelView(view);
    if (const bool sharp = (displaySettings->sharpBands.load() != 0); sharp != eqProcessor->getSharpBands())
        eqProcessor->setSharpBands(sharp);
    if (const bool correlation = displaySettings->get(DisplayChoice::bandCorrelation) != 0;
        correlation != eqProcessor->getCorrelation())
        eqProcessor->setCorrelation(correlation);
    const int resolution = currentResolution();
    if (resolution != eqProcessor->getResolution())
        eqProcessor->setResolution(resolution); // a rebuild, which takes up the time as well
    else if (const float rmsTime = currentRmsTime(); eqProcessor->getRmsTime() != rmsTime)
        eqProcessor->setRmsTime(rmsTime);
    stripMeters->setRmsTime(currentRmsTime());
}

juce::AudioProcessorValueTreeState::ParameterLayout TolvaneAudioProcessor::createParameterLayout()
{
    using namespace TolvaneParameters;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<TolvaneParameter>(
        rmsTimeId, rmsTimeName, juce::NormalisableRange<float>{rmsTimeMinimum, rmsTimeMaximum, 0.0f, 1.0f},
        rmsTimeDefault, false, 7));
    layout.add(std::make_unique<TolvaneParameter>(
        resolutionId, resolutionName,
        juce::NormalisableRange<float>{resolutionMinimum, resolutionMaximum, 1.0f, 1.0f}, resolutionDefault,
        true, 0));
    return layout;
}

juce::ValueTree TolvaneAudioProcessor::settingsTree(float rmsTimeMs, int resolution)
{
    juce::ValueTree state(TolvaneParameters::stateType);
    state.appendChild(juce::ValueTree("PARAM", {{"id", TolvaneParameters::rmsTimeId}, {"value", rmsTimeMs}}),
                      nullptr);
    state.appendChild(
        juce::ValueTree("PARAM", {{"id", TolvaneParameters::resolutionId}, {"value", resolution}}), nullptr);
    return state;
}

float TolvaneAudioProcessor::currentRmsTime() const
{
    return parameters.getRawParameterValue(TolvaneParameters::rmsTimeId)->load();
}

int TolvaneAudioProcessor::currentResolution() const
{
    return static_cast<int>(parameters.getRawParameterValue(TolvaneParameters::resolutionId)->load());
}

const juce::String TolvaneAudioProcessor::getName() const
{
    return "Tolvane";
}

void TolvaneAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Built at the parameters' values, whatever has reached the analysis so far.
    parametersPending = false;
    displaySettings->inputChannels = getMainBusNumInputChannels();
    eqProcessor->setCorrelation(displaySettings->get(DisplayChoice::bandCorrelation) != 0);
    eqProcessor->prepare(sampleRate, maximumExpectedSamplesPerBlock, currentResolution(),
                         displaySettings->channelView(), (displaySettings->sharpBands.load() != 0),
                         compareChannels() > 0);
    stripMeters->prepare(sampleRate, getMainBusNumInputChannels(), currentRmsTime());
    transportWasPlaying = false;
}

void TolvaneAudioProcessor::releaseResources()
{
}

void TolvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int ins = getMainBusNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    const int available = buffer.getNumChannels();

    for (int channel = ins; channel < std::min(outs, available); ++channel)
        buffer.clear(channel, 0, numSamples);

    // The analyses only read: hand them the input channels in place. The compare input's channels
    // follow the main bus's and never reach an output.
    const auto* const* channels = buffer.getArrayOfReadPointers();
    const int compare = compareChannels();
    const int compareStart = compare > 0 ? getChannelIndexInProcessBlockBuffer(true, 1, 0) : 0;
    const bool compareGiven = compare > 0 && compareStart + compare <= available;
    eqProcessor->process(channels, numSamples, std::min(ins, available),
                         compareGiven ? channels + compareStart : nullptr, compareGiven ? compare : 0);

    if (displaySettings->get(DisplayChoice::loudness) != 0)
    {
        // A programme measured from its start: the transport starting at the top starts the
        // loudness afresh, where the host tells where it is.
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
            {
                const bool playing = position->getIsPlaying();
                const auto time = position->getTimeInSamples();
                if (playing && !transportWasPlaying && time.hasValue() && *time == 0)
                    stripMeters->requestReset();
                transportWasPlaying = playing;
            }
        stripMeters->process(channels, numSamples, std::min(ins, available));
    }
}

int TolvaneAudioProcessor::compareChannels() const
{
    const auto* bus = getBus(true, 1);
    return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
}

juce::AudioProcessor::BusesProperties TolvaneAudioProcessor::busesFor(WrapperType wrapper)
{
    auto buses = BusesProperties()
                     .withInput("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput("Output", juce::AudioChannelSet::stereo(), true);
    // VST2 has no way to mark an input as a sidechain (hosts would take it for more main inputs):
    // there the plug-in stays as it was. Elsewhere the compare input is off until a host connects
    // it. (The framework's Standalone holder switches off every bus but the main ones, whatever
    // is asked here: the Standalone has no compare input.)
    if (wrapper != wrapperType_VST)
        buses =
            buses.withInput("Compare", juce::AudioChannelSet::stereo(), wrapper == wrapperType_Standalone);
    return buses;
}

bool TolvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != output)
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto& compare = layouts.getChannelSet(true, 1);
        if (!compare.isDisabled() && compare != juce::AudioChannelSet::mono() &&
            compare != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

double TolvaneAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TolvaneAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TolvaneAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* TolvaneAudioProcessor::createEditor()
{
    return new TolvaneAudioProcessorEditor(*this, parameters, eqProcessor, displaySettings, stripMeters);
}

bool TolvaneAudioProcessor::hasEditor() const
{
    return true;
}

int TolvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int TolvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void TolvaneAudioProcessor::setCurrentProgram(int)
{
}

const juce::String TolvaneAudioProcessor::getProgramName(int)
{
    // Hosts list the one program by this name (LV2: the preset's label).
    return "Default";
}

void TolvaneAudioProcessor::changeProgramName(int, const juce::String&)
{
}

void TolvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Written from the parameters' current values in one canonical form ("res" a whole number,
    // "time" as the framework writes numbers, in every locale the same), so the same settings save
    // the same bytes however they were reached: set by a host, by the editor or restored.
    const auto xml = settingsTree(currentRmsTime(), currentResolution()).createXml();
    if (xml == nullptr)
        return;
    SettingsBlock::writeDisplaySettings(*xml, *displaySettings);
    // The identity other instances' links find this one by, once one links to it.
    if (const auto identity = LinkedInstances::shared().identityToSave(displaySettings->instanceId.load());
        !identity.empty())
        xml->setAttribute(SettingsBlock::identityAttribute, juce::String(identity));

    // The framework's binary wrapping (magic, length, UTF-8 text, zero byte), with the text on one
    // line and without an XML declaration.
    destData.reset();
    juce::MemoryOutputStream out(destData, false);
    out.writeInt(static_cast<int>(SettingsBlock::magic));
    out.writeInt(0);
    xml->writeTo(out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    out.writeByte(0);
    out.flush();
    const auto textLength = static_cast<juce::uint32>(destData.getSize() - 9);
    const auto littleEndianLength = juce::ByteOrder::swapIfBigEndian(textLength);
    std::memcpy(static_cast<char*>(destData.getData()) + 4, &littleEndianLength, sizeof(littleEndianLength));
}

void TolvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The block is checked before any parser sees it; only the two parameters and the display's
    // choices are kept.
    if (const auto settings =
            SettingsBlock::read(data, sizeInBytes > 0 ? static_cast<size_t>(sizeInBytes) : 0))
    {
        restoringState = true;
        parameters.replaceState(settingsTree(settings->rmsTimeMs, settings->resolution));
        restoringState = false;
        SettingsBlock::applyDisplaySettings(*settings, *displaySettings);
        auto& instances = LinkedInstances::shared();
        if (!settings->identity.empty())
            instances.adoptIdentity(displaySettings->instanceId.load(), settings->identity);
        if (!settings->instanceName.empty())
            instances.rename(displaySettings->instanceId.load(), settings->instanceName);
    }

    // One rebuild, which takes up the time, the channel and the kind of band as well.
    eqProcessor->setResolution(currentResolution(), displaySettings->channelView(),
                               (displaySettings->sharpBands.load() != 0));
}

void TolvaneAudioProcessor::updateTrackProperties(const TrackProperties& properties)
{
    // The host's track name names this instance among the linked ones, unless the user named it;
    // the same name again changes nothing.
    if (properties.name.isNotEmpty() && displaySettings->getInstanceName().empty())
        LinkedInstances::shared().nameAfterTrack(displaySettings->instanceId.load(),
                                                 properties.name.toStdString());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolvaneAudioProcessor();
}
