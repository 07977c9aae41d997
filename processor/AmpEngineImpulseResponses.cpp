/*
 * Loads the cabinet impulse responses, from embedded factory data or from user files, into the
 * single and the dual cabinet node. A new cabinet type goes through applyCabinetChoice to
 * loadFactoryCabinet, while lazyLoadDualMicSlots fills dual slots that have neither a response nor
 * a user file. The file loads and the unload take configLock. publishStructureInForce copies the
 * resulting state into atomics for mayNeedStructuralChange, so a change to the type, the factor or
 * a slot path has to be followed by a publish.
 */
#include "processor/AmpEngine.h"

#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/FactoryCabinetCatalogue.h"

#include "BinaryData.h"

#include <exception>

namespace
{
void log(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}

// A view of embedded data that it does not own; a null data pointer tells the callers that nothing
// was found.
struct Resource
{
    const void* data = nullptr;
    std::size_t size = 0;
};

/** The embedded impulse response of factory cabinet cabType (1 .. 30), or none. */
Resource findFactoryCabinet(int cabType)
{
    const auto catalogue = getFactoryCabinetCatalogue();
    // Types count from 1 and the catalogue from 0: type 1 reads entry 0, type 30 entry 29. The
    // size is cast to int so that a negative type is compared as signed and rejected.
    if (cabType < 1 || cabType > static_cast<int>(catalogue.size()))
        return {};
    int size = 0;
    const auto* data = BinaryData::getNamedResource(catalogue[(size_t) (cabType - 1)].resourceName.toRawUTF8(), size);
    if (data != nullptr && size > 0)
        return { data, static_cast<std::size_t>(size) };
    return {};
}
} // namespace

// Loads when the type differs from the last one applied, so repeated snapshots cost one
// comparison. A type outside 1 to 30 loads nothing here but is still recorded and published.
void AmpEngine::applyCabinetChoice(const ParameterSnapshot& s)
{
    if (s.cabType == lastCabType)
        return;
    lastCabType = s.cabType;
    if (s.cabType >= 1 && s.cabType <= 30)
    {
        loadFactoryCabinet(s.cabType);
        // A user file chosen again later must load again.
        _lastCabFilePath.clear();
    }
    // Has to follow the load, which may clear the slot paths whose emptiness is published here.
    publishStructureInForce();
}

// The slot paths are strings, which cannot be read while another thread writes them, so a reader
// gets just their emptiness as flags. The four stores are separate: a reader may see new values
// beside old ones.
void AmpEngine::publishStructureInForce() noexcept
{
    factorInForce.store(oversamplingFactor, std::memory_order_release);
    cabTypeInForce.store(lastCabType, std::memory_order_release);
    slotPathEmpty[0].store(dualMicSlotPathA.isEmpty(), std::memory_order_release);
    slotPathEmpty[1].store(dualMicSlotPathB.isEmpty(), std::memory_order_release);
}

// Makes the checks of applyCabinetChoice and dualMicSlotsNeedFactoryResponse on the published
// atomics, without taking configLock. With type 5 in force and a snapshot asking for 7, it returns
// true before looking at the slots.
bool AmpEngine::mayNeedStructuralChange(const ParameterSnapshot& s) const noexcept
{
    if (supportedOversamplingFactor(s.oversampleFactor) != factorInForce.load(std::memory_order_acquire)
        || s.cabType != cabTypeInForce.load(std::memory_order_acquire))
        return true;
    if (_dualCabNode == nullptr || ! s.dualMicEnabled || s.cabType < 1 || s.cabType > 30)
        return false;
    return (! _dualCabNode->_irLoaded[0].load() && slotPathEmpty[0].load(std::memory_order_acquire))
        || (! _dualCabNode->_irLoaded[1].load() && slotPathEmpty[1].load(std::memory_order_acquire));
}

void AmpEngine::loadFactoryCabinet(int cabType)
{
    // The cabinet nodes drop a response while they know no rate; it is loaded again by prepare.
    factoryCabinetAwaitingRate = ! prepared;

    const auto resource = findFactoryCabinet(cabType);
    if (resource.data == nullptr)
        return;

    if (_cabNode != nullptr)
        _cabNode->loadStereoIR(resource.data, resource.size);
    if (_dualCabNode != nullptr)
    {
        // Both slots are about to get the factory response, so the user paths are forgotten; left
        // in place, they would keep dualMicSlotsNeedFactoryResponse from refilling a slot later.
        dualMicSlotPathA.clear();
        dualMicSlotPathB.clear();
        _dualCabNode->loadSlotIR(0, resource.data, resource.size);
        _dualCabNode->loadSlotIR(1, resource.data, resource.size);
    }
}

bool AmpEngine::dualMicSlotsNeedFactoryResponse(const ParameterSnapshot& s) const
{
    if (_dualCabNode == nullptr || ! s.dualMicEnabled || s.cabType < 1 || s.cabType > 30)
        return false;
    return (! _dualCabNode->_irLoaded[0].load() && dualMicSlotPathA.isEmpty())
        || (! _dualCabNode->_irLoaded[1].load() && dualMicSlotPathB.isEmpty());
}

// Decides slot by slot, so a slot with a user file keeps it. After unloadDualMicIR(0), with type 5
// and dual mics on, slot 0 has neither response nor path: needA is true and the factory data of
// type 5 goes in.
void AmpEngine::lazyLoadDualMicSlots(const ParameterSnapshot& s)
{
    if (! dualMicSlotsNeedFactoryResponse(s))
        return;

    const bool needA = ! _dualCabNode->_irLoaded[0].load() && dualMicSlotPathA.isEmpty();
    const bool needB = ! _dualCabNode->_irLoaded[1].load() && dualMicSlotPathB.isEmpty();

    const auto resource = findFactoryCabinet(s.cabType);
    if (resource.data == nullptr)
        return;

    if (needA)
    {
        log("AmpEngine::configure: lazy-loading factory IR into dual mic slot 0");
        _dualCabNode->loadSlotIR(0, resource.data, resource.size);
    }
    if (needB)
    {
        log("AmpEngine::configure: lazy-loading factory IR into dual mic slot 1");
        _dualCabNode->loadSlotIR(1, resource.data, resource.size);
    }
}

void AmpEngine::loadCustomCabAsync(const juce::String& path)
{
    const ConfigGuard guard(configLock);
    log("AmpEngine::loadCustomCabAsync - START. Path: " + path);

    // An empty path forgets the remembered file but leaves the loaded response alone; the same
    // file can then be loaded again.
    if (path.isEmpty())
    {
        _lastCabFilePath.clear();
        log("AmpEngine::loadCustomCabAsync - cleared _lastCabFilePath because path was empty");
        return;
    }

    try
    {
        // Only absolute paths name a file; anything else could resolve against the working folder.
        const juce::File irFile = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
        if (irFile.existsAsFile() && path != _lastCabFilePath)
        {
            if (_cabNode != nullptr)
            {
                log("AmpEngine::loadCustomCabAsync: calling _cabNode->loadStereoIR");
                _cabNode->loadStereoIR(irFile);
            }
            else
            {
                log("AmpEngine::loadCustomCabAsync WARNING: _cabNode is null!");
            }
            _lastCabFilePath = path;
        }
        else
        {
            log("AmpEngine::loadCustomCabAsync: irFile.existsAsFile() is false or matches last path");
        }
    }
    catch (const std::exception& e)
    {
        log("AmpEngine::loadCustomCabAsync ERROR: std::exception: " + juce::String(e.what()));
    }
    catch (...)
    {
        log("AmpEngine::loadCustomCabAsync ERROR: Unknown exception!");
    }

    log("AmpEngine::loadCustomCabAsync - END");
}

void AmpEngine::loadDualMicIR(int slot, const juce::String& path)
{
    const ConfigGuard guard(configLock);
    log("AmpEngine::loadDualMicIR - START. Slot: " + juce::String(slot) + ", Path: " + path);

    try
    {
        const juce::File irFile = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
        const bool exists = irFile.existsAsFile();
        if (_dualCabNode != nullptr && exists)
        {
            log("AmpEngine::loadDualMicIR: calling _dualCabNode->loadSlotIR");
            _dualCabNode->loadSlotIR(slot, irFile);
            if (slot == 0)
                dualMicSlotPathA = path;
            else if (slot == 1)
                dualMicSlotPathB = path;
        }
        else
        {
            if (_dualCabNode == nullptr)
                log("AmpEngine::loadDualMicIR WARNING: _dualCabNode is null!");
            if (! exists)
                log("AmpEngine::loadDualMicIR WARNING: File does not exist: " + path);
        }
    }
    catch (const std::exception& e)
    {
        log("AmpEngine::loadDualMicIR ERROR: std::exception: " + juce::String(e.what()));
    }
    catch (...)
    {
        log("AmpEngine::loadDualMicIR ERROR: Unknown exception!");
    }

    // Stands after the catch blocks, so the published flags match the paths even when a load has
    // thrown.
    publishStructureInForce();
    log("AmpEngine::loadDualMicIR - END");
}

// Clearing both the path and the loaded flag is what makes the slot count as empty in
// mayNeedStructuralChange, once the publish below has run.
void AmpEngine::unloadDualMicIR(int slot)
{
    const ConfigGuard guard(configLock);
    log("AmpEngine::unloadDualMicIR - START. Slot: " + juce::String(slot));

    if (slot == 0 || slot == 1)
    {
        (slot == 0 ? dualMicSlotPathA : dualMicSlotPathB).clear();
        // The node skips the slot from the next block; its convolution keeps the response.
        if (_dualCabNode != nullptr)
            _dualCabNode->_irLoaded[static_cast<size_t>(slot)].store(false);
    }

    publishStructureInForce();
    log("AmpEngine::unloadDualMicIR - END");
}
