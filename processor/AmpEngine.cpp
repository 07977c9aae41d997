#include "processor/AmpEngine.h"

AmpEngine::AmpEngine() = default;
AmpEngine::~AmpEngine() = default;

void AmpEngine::prepare(double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    maximumBlockSize = blockSize;
}

void AmpEngine::process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool, double)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    const juce::ScopedTryLock tryLock(configLock);
    if (! tryLock.isLocked())
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }
}

void AmpEngine::configure(const ParameterSnapshot& snapshot, float bpm)
{
    juce::Logger::writeToLog("AmpEngine::configure - START");
    const ConfigGuard guard(configLock);
    currentSnapshot = snapshot;
    tempo = bpm;
}

void AmpEngine::createCoreNodes()
{
    const ConfigGuard guard(configLock);
}

void AmpEngine::setControlRoomGainDb(double levelDb)
{
    controlRoomLevelDb = juce::JUCEApplicationBase::isStandaloneApp() ? static_cast<float>(levelDb) : 0.0f;
}

void AmpEngine::loadCustomCabAsync(const juce::String& path)
{
    const ConfigGuard guard(configLock);
    juce::Logger::writeToLog("AmpEngine::loadCustomCabAsync - START. Path: " + path);
    if (path.isEmpty())
    {
        _lastCabFilePath.clear();
        juce::Logger::writeToLog("AmpEngine::loadCustomCabAsync - cleared _lastCabFilePath because path was empty");
        return;
    }
    juce::Logger::writeToLog("AmpEngine::loadCustomCabAsync - END");
}

void AmpEngine::loadDualMicIR(int slot, const juce::String& path)
{
    const ConfigGuard guard(configLock);
    juce::Logger::writeToLog("AmpEngine::loadDualMicIR - START. Slot: " + juce::String(slot) + ", Path: " + path);
    juce::Logger::writeToLog("AmpEngine::loadDualMicIR - END");
}

void AmpEngine::unloadDualMicIR(int slot)
{
    const ConfigGuard guard(configLock);
    juce::Logger::writeToLog("AmpEngine::unloadDualMicIR - START. Slot: " + juce::String(slot));
    if (slot == 0)
        dualMicSlotPathA.clear();
    else if (slot == 1)
        dualMicSlotPathB.clear();
    juce::Logger::writeToLog("AmpEngine::unloadDualMicIR - END");
}
