/*
 * Keeps a cabinet's impulse response at its own sample rate and feeds the convolution engine a
 * copy resampled to the processing rate. prepare supplies the processing rate and load supplies
 * the response; both end in installForCurrentRate, which waits until both are known, so they may
 * come in either order. Standard and unknown exceptions from preparing or installing are logged
 * rather than passed to the caller.
 */
#include "dsp/amp/CabinetConvolution.h"

#include "dsp/amp/ImpulseResponseProbe.h"

#include <exception>
#include <utility>

namespace Kordo::Engine
{
namespace
{
void log(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}
} // namespace

CabinetConvolution::CabinetConvolution(juce::String ownerName, juce::String prepareName, juce::String loadName)
    : _ownerName(std::move(ownerName)),
      _prepareName(std::move(prepareName)),
      _loadName(std::move(loadName)),
      _conv(std::make_unique<PartitionedConvolution>())
{
}

CabinetConvolution::~CabinetConvolution() = default;

void CabinetConvolution::prepare(double sampleRate)
{
    // Stored before anything can fail, so a later load resamples for the new rate even if this
    // call ends in an error.
    _sampleRate = sampleRate;
    const auto prefix = _ownerName + "::prepare";

    if (_conv == nullptr)
    {
        log(prefix + " ERROR: " + _prepareName + " is null!");
        return;
    }

    log(prefix + ": calling " + _prepareName + "->prepare (spec changed)");
    try
    {
        _conv->prepare(sampleRate);
        // A response loaded earlier was resampled for the old rate, so it has to be built again.
        installForCurrentRate();
    }
    catch (const std::exception& e)
    {
        log(prefix + " " + _prepareName + "->prepare ERROR: std::exception: " + juce::String(e.what()));
    }
    catch (...)
    {
        log(prefix + " " + _prepareName + "->prepare ERROR: Unknown exception!");
    }
}

bool CabinetConvolution::load(const juce::File& file, const juce::String& logPrefix)
{
    auto response = readNormalisedImpulseResponse(file);
    // A rate that is not positive marks a failed read; written this way, the test also catches
    // NaN. Nothing has been stored yet, so the earlier response stays in use.
    if (! (response.sampleRate > 0.0))
    {
        log(logPrefix + " ERROR: cannot read impulse response, keeping the previous one: " + file.getFullPathName());
        return false;
    }
    return install(std::move(response.buffer), response.sampleRate, logPrefix);
}

bool CabinetConvolution::load(const void* data, std::size_t numBytes, const juce::String& logPrefix)
{
    auto response = readNormalisedImpulseResponse(data, numBytes);
    if (! (response.sampleRate > 0.0))
    {
        log(logPrefix + " ERROR: cannot read impulse response data, keeping the previous one");
        return false;
    }
    return install(std::move(response.buffer), response.sampleRate, logPrefix);
}

bool CabinetConvolution::install(juce::AudioBuffer<float> response, double responseRate, const juce::String& logPrefix)
{
    if (_conv == nullptr)
    {
        log(logPrefix + " ERROR: " + _loadName + " is null!");
        return false;
    }

    try
    {
        const bool stereo = response.getNumChannels() > 1;
        log(logPrefix + " - calling loadImpulseResponse, isStereo=" + juce::String(stereo ? 1 : 0));
        // The response is kept at its original rate so that prepare can rebuild from it later.
        // Before the first prepare, install still returns true and the engine receives the
        // response once a rate arrives.
        _response = std::move(response);
        _responseRate = responseRate;
        installForCurrentRate();
        log(logPrefix + " - loadImpulseResponse finished");
        return true;
    }
    catch (const std::exception& e)
    {
        log(logPrefix + " ERROR: std::exception: " + juce::String(e.what()));
    }
    catch (...)
    {
        log(logPrefix + " ERROR: Unknown exception!");
    }
    return false;
}

void CabinetConvolution::installForCurrentRate()
{
    if (_conv == nullptr || ! (_responseRate > 0.0) || ! (_sampleRate > 0.0))
        return;
    // Each rate change starts from the stored original, so going from 44.1 to 96 and on to 48 kHz
    // resamples once per step and never resamples an already converted copy.
    _conv->loadImpulseResponse(resampleImpulseResponse(_response, _responseRate, _sampleRate));
}

void CabinetConvolution::reset() noexcept
{
    if (_conv != nullptr)
        _conv->reset();
}
} // namespace Kordo::Engine
