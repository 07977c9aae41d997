#include "dsp/amp/DualCabinetNode.h"

#include "dsp/amp/BufferCopy.h"
#include "engine/NodeMeter.h"
#include "engine/SampleBits.h"
#include "engine/ScopedDenormalFlush.h"
#include "engine/SmoothedValueRules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Kordo::Engine
{
namespace
{
/** The convolution adds no latency. */
constexpr int convolutionLatency = 0;

constexpr double butterworthQ = 0.707;

void log(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}

struct MicModelVoicing
{
    double shelfHz;
    double shelfDb;
    int presenceResponse;
    double presenceHz;
    double presenceDb;
    double presenceQ;
};

MicModelVoicing voicingFor(int micType) noexcept
{
    switch (micType)
    {
        case DualCabinetNode::sm57:     return { 200.0, -2.0, MultiModeSvf::bell, 4000.0, 3.0, 1.2 };
        case DualCabinetNode::md421:    return { 250.0, 4.0, MultiModeSvf::bell, 2000.0, -3.0, 0.8 };
        case DualCabinetNode::r121:     return { 150.0, 2.0, MultiModeSvf::highShelf, 5000.0, -4.0, butterworthQ };
        case DualCabinetNode::royerR10: return { 120.0, 1.0, MultiModeSvf::highShelf, 6000.0, -2.0, butterworthQ };
        case DualCabinetNode::c414:     return { 100.0, 0.0, MultiModeSvf::highShelf, 10000.0, 3.0, butterworthQ };
        default:                        return { 100.0, 0.0, MultiModeSvf::highShelf, 10000.0, 0.0, butterworthQ };
    }
}

// Equal-power pan: -1 gives (1, 0), 0 gives (0.7071, 0.7071), 1 gives (0, 1).
float panAngle(float pan) noexcept
{
    return (pan + 1.0f) * 0.5f * juce::MathConstants<float>::halfPi;
}

/** The two filters would give the same output for the same input: the same response and
    coefficients and the same states, bit for bit (what a sample's step reads). */
bool sameFilter(const MultiModeSvf& a, const MultiModeSvf& b) noexcept
{
    static_assert(offsetof(MultiModeSvf, s2) + sizeof(float) - offsetof(MultiModeSvf, response) == 7 * sizeof(float));
    return std::memcmp(&a.response, &b.response, 7 * sizeof(float)) == 0;
}

juce::String slotText(int slot)
{
    return juce::String(slot);
}

/** The switched-off node's work for the few samples of a split host block: the padded copy and
    the meter's scan in one pass, as copyScaled then scrubAndPeak do them. Returns -1 when that
    short form does not apply or met a value that is not finite; the caller then takes the
    general path, which copies again and scrubs. */
float copyPaddedAndPeakShort(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int n, float gain) noexcept
{
    const int channels = out.getNumChannels();
    if (n >= NodeMeterShortBlocks::length || gain == 0.0f || in.hasBeenCleared() || in.getNumChannels() != channels)
        return -1.0f;
    std::uint32_t largest = 0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* from = in.getReadPointer(ch);
        float* to = out.getWritePointer(ch); // also marks the buffer as not clear
        for (int i = 0; i < n; ++i)
        {
            const float y = from[i] * gain;
            to[i] = y;
            std::uint32_t bits;
            std::memcpy(&bits, &y, sizeof bits);
            bits &= NodeMeterShortBlocks::magnitudeMask;
            largest = bits > largest ? bits : largest;
        }
    }
    return largest < NodeMeterShortBlocks::infinityBits ? NodeMeterShortBlocks::asPeak(largest) : -1.0f;
}
} // namespace

DualCabinetNode::DualCabinetNode()
{
    log("DualCabinetNode::Constructor - START");
    for (int slot = 0; slot < numSlots; ++slot)
    {
        _micLevel[static_cast<size_t>(slot)].store(1.0f);
        _micPan[static_cast<size_t>(slot)].store(0.0f);
        _micPhase[static_cast<size_t>(slot)].store(false);
        _irLoaded[static_cast<size_t>(slot)].store(false);
        _micType[static_cast<size_t>(slot)].store(flat);
        _micTilt[static_cast<size_t>(slot)].store(0.5f);
        _micDistance[static_cast<size_t>(slot)].store(0.0f);
    }
    log("DualCabinetNode::Constructor - END");
}

DualCabinetNode::~DualCabinetNode() = default;

void DualCabinetNode::reset()
{
    // A response still waiting is taken in too: no crossfade after the reset.
    for (auto& convolution : _conv)
        convolution.reset();
    for (auto* filters : { &_modelShelf, &_modelPresence, &_tiltShelf, &_distanceShelf })
        for (auto& filter : *filters)
            filter.reset();
    // From the stored settings, not the ramps' targets: a target may lag its setting by a
    // change too small to ramp, which two instances would not share.
    for (size_t s = 0; s < numSlots; ++s)
    {
        const float angle = panAngle(_micPan[s].load());
        _level[s].setCurrentAndTargetValue(_micLevel[s].load());
        _panLeftGain[s].setCurrentAndTargetValue(std::cos(angle));
        _panRightGain[s].setCurrentAndTargetValue(std::sin(angle));
    }
    _blend.setCurrentAndTargetValue(_blendTarget);
}

void DualCabinetNode::clearInputs()
{
    _inputClearing.clear(_inputBuffer);
}

int DualCabinetNode::getLatencySamples() const
{
    if (isBypassed())
        return 0;
    int latency = 0;
    for (size_t slot = 0; slot < numSlots; ++slot)
        if (_irLoaded[slot].load() && _conv[slot].hasConvolution())
            latency = std::max(latency, convolutionLatency);
    return latency;
}

std::vector<NodePort> DualCabinetNode::getPorts() const
{
    return { NodePort { 0, 0, 0, "In (Stereo)" }, NodePort { 0, 1, 0, "Out (Stereo)" } };
}

void DualCabinetNode::updateMicFilters(int slot) noexcept
{
    if (! isValidSlot(slot) || _sampleRate < 8000.0)
        return;

    const auto s = static_cast<size_t>(slot);
    const auto model = voicingFor(_micType[s].load());
    const float t = _micTilt[s].load();
    const float d = _micDistance[s].load();

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const size_t i = s * 2 + ch;
        _modelShelf[i].setup(MultiModeSvf::lowShelf, model.shelfHz, butterworthQ, model.shelfDb + (0.5f - t) * 4.0f, _sampleRate);
        _modelPresence[i].setup(model.presenceResponse, model.presenceHz, model.presenceQ, model.presenceDb + (t - 0.5f) * 8.0f, _sampleRate);
        _distanceShelf[i].setup(MultiModeSvf::lowShelf, 200.0, butterworthQ, (0.5f - d) * 6.0f, _sampleRate);
        _tiltShelf[i].setup(MultiModeSvf::highShelf, 3000.0, butterworthQ, (t - 0.5f) * 4.0f, _sampleRate);
    }
}

void DualCabinetNode::setMicPan(int slot, float pan) noexcept
{
    if (! isValidSlot(slot))
        return;
    const auto s = static_cast<size_t>(slot);
    pan = std::clamp(pan, -1.0f, 1.0f);
    _micPan[s].store(pan);
    const float angle = panAngle(pan);
    varn::setTargetIfChanged(_panLeftGain[s], std::cos(angle));
    varn::setTargetIfChanged(_panRightGain[s], std::sin(angle));
}

void DualCabinetNode::setMicLevel(int slot, float level) noexcept
{
    if (! isValidSlot(slot))
        return;
    const auto s = static_cast<size_t>(slot);
    level = std::max(level, 0.0f);
    _micLevel[s].store(level);
    varn::setTargetIfChanged(_level[s], level);
}

void DualCabinetNode::processSlotFilters(int slot, juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (! isValidSlot(slot))
        return;
    const auto s = static_cast<size_t>(slot);
    if (_micType[s].load() == flat && std::abs(_micDistance[s].load()) < 0.01f)
        return;

    const auto run = [this, n](size_t i, float* x)
    {
        _modelShelf[i].process(x, n);
        _modelPresence[i].process(x, n);
        _distanceShelf[i].process(x, n);
        _tiltShelf[i].process(x, n);
    };

    const int channels = std::min(2, buffer.getNumChannels());
    const size_t left = s * 2, right = left + 1;
    if (channels == 2)
    {
        // A mono amplifier through a response alike in both channels leaves both channels the
        // same, and the two chains, set up alike, stay alike: the right chain's steps would repeat
        // the left one's bit for bit, so its output and states are copied from there.
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        if (sameFilter(_modelShelf[left], _modelShelf[right]) && sameFilter(_modelPresence[left], _modelPresence[right])
            && sameFilter(_distanceShelf[left], _distanceShelf[right]) && sameFilter(_tiltShelf[left], _tiltShelf[right])
            && sameSampleBits(l, r, n))
        {
            run(left, l);
            for (int i = 0; i < n; ++i)
                r[i] = l[i];
            for (auto* filters : { &_modelShelf, &_modelPresence, &_distanceShelf, &_tiltShelf })
            {
                (*filters)[right].s1 = (*filters)[left].s1;
                (*filters)[right].s2 = (*filters)[left].s2;
            }
            return;
        }
    }
    for (int ch = 0; ch < channels; ++ch)
        run(s * 2 + static_cast<size_t>(ch), buffer.getWritePointer(ch)); // also marks the buffer as not clear
}

void DualCabinetNode::prepare(double sampleRate, int blockSize)
{
    log("DualCabinetNode::prepare - START. SR: " + juce::String(sampleRate) + ", BlockSize: " + juce::String(blockSize));

    if (sampleRate == _sampleRate && blockSize == _blockSize)
    {
        log("DualCabinetNode::prepare: skipping inner prepare (spec unchanged)");
    }
    else
    {
        _sampleRate = sampleRate;
        _blockSize = blockSize;
        const int rampLength = static_cast<int>(std::floor(0.02 * sampleRate));

        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto s = static_cast<size_t>(slot);
            _conv[s].prepare(sampleRate); // also installs the response made for the new rate

            for (size_t ch = 0; ch < 2; ++ch)
            {
                const size_t i = s * 2 + ch;
                _modelShelf[i].reset();
                _modelPresence[i].reset();
                _distanceShelf[i].reset();
                _tiltShelf[i].reset();
            }

            const float angle = panAngle(_micPan[s].load());
            _level[s].reset(rampLength);
            _level[s].setCurrentAndTargetValue(_micLevel[s].load());
            _panLeftGain[s].reset(rampLength);
            _panLeftGain[s].setCurrentAndTargetValue(std::cos(angle));
            _panRightGain[s].reset(rampLength);
            _panRightGain[s].setCurrentAndTargetValue(std::sin(angle));

            updateMicFilters(slot);
        }

        _blend.reset(rampLength);
        _blend.setCurrentAndTargetValue(_blendTarget);

        const int size = std::max(0, blockSize);
        _outputBuffer.setSize(2, size);
        _inputBuffer.setSize(2, size);
        _outputBuffer.clear();
        _inputBuffer.clear();
        for (auto& buffer : _slotBuffer)
        {
            buffer.setSize(2, size);
            buffer.clear();
        }
    }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& pending = _pendingIRPath[static_cast<size_t>(slot)];
        if (pending.isNotEmpty())
        {
            log("DualCabinetNode::prepare: loading pending IR for slot " + slotText(slot) + ": " + pending);
            const juce::File file(pending);
            pending.clear();
            loadSlotIR(slot, file);
        }
    }

    log("DualCabinetNode::prepare - END");
}

void DualCabinetNode::process(int n, juce::MidiBuffer&, float, double)
{
    _inputClearing.noteBlock(n);
    // A host splitting at every sample calls a switched-off node once per sample: its pass then
    // takes a few steps here, with none of the general path's set-up.
    if (n == 1 && _bypassed.load(std::memory_order_relaxed) && passOneSampleSwitchedOff())
        return;
    processAnyBlock(n);
}

inline bool DualCabinetNode::passOneSampleSwitchedOff() noexcept
{
    // Both buffers are sized together in prepare, with two channels whenever they hold samples.
    if (_outputBuffer.getNumSamples() < 1 || _inputBuffer.hasBeenCleared())
        return false;
    const float* const* from = _inputBuffer.getArrayOfReadPointers();
    const float left = from[0][0] * inputPad, right = from[1][0] * inputPad;
    std::uint32_t leftBits, rightBits;
    std::memcpy(&leftBits, &left, sizeof leftBits);
    std::memcpy(&rightBits, &right, sizeof rightBits);
    leftBits &= NodeMeterShortBlocks::magnitudeMask;
    rightBits &= NodeMeterShortBlocks::magnitudeMask;
    const std::uint32_t largest = std::max(leftBits, rightBits), smallest = std::min(leftBits, rightBits);
    // Not finite (to be scrubbed), or a product below the normal range, which the denormal mode
    // decides: the general path, which sets that mode, takes those.
    constexpr std::uint32_t smallestNormalBits = 0x00800000u;
    if (largest >= NodeMeterShortBlocks::infinityBits || smallest - 1u < smallestNormalBits - 1u)
        return false;
    float* const* to = _outputBuffer.getArrayOfWritePointers(); // also marks the buffer as not clear
    to[0][0] = left;
    to[1][0] = right;
    _peakLevel.store(NodeMeterShortBlocks::asPeak(largest), std::memory_order_relaxed);
    return true;
}

void DualCabinetNode::processAnyBlock(int n) noexcept
{
    const ScopedDenormalFlush noDenormals;

    if (n <= 0 || n > _outputBuffer.getNumSamples() || n > _inputBuffer.getNumSamples())
        return;

    if (! _bypassed.load(std::memory_order_relaxed))
        processSlots(n);
    else
        processBypassed(n);
}

void DualCabinetNode::processBypassed(int n) noexcept
{
    float peak = copyPaddedAndPeakShort(_inputBuffer, _outputBuffer, n, inputPad);
    if (peak < 0.0f)
    {
        copyScaled(_inputBuffer, _outputBuffer, n, inputPad);
        peak = scrubAndPeak(_outputBuffer, n);
    }
    _peakLevel.store(peak, std::memory_order_relaxed);
}

void DualCabinetNode::processSlots(int n) noexcept
{

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto s = static_cast<size_t>(slot);
        auto& buffer = _slotBuffer[s];
        copyScaled(_inputBuffer, buffer, n, inputPad);
        // A NaN fed to the convolution would stay in its partition history for the length of
        // the response; clean the signal before it gets there.
        scrubNonFinite(buffer, n);

        if (_irLoaded[s].load())
            _conv[s].process(buffer, 2, n);

        processSlotFilters(slot, buffer, n);

        if (_micPhase[s].load())
            for (int ch = 0; ch < 2; ++ch)
                buffer.applyGain(ch, 0, n, -1.0f);
    }

    varn::setTargetIfChanged(_blend, _blendTarget);

    const float* aLeft = _slotBuffer[0].getReadPointer(0);
    const float* aRight = _slotBuffer[0].getReadPointer(1);
    const float* bLeft = _slotBuffer[1].getReadPointer(0);
    const float* bRight = _slotBuffer[1].getReadPointer(1);
    float* outLeft = _outputBuffer.getWritePointer(0);
    float* outRight = _outputBuffer.getWritePointer(1);

    const bool rampsAtRest = ! (_blend.isSmoothing() || _level[0].isSmoothing() || _level[1].isSmoothing()
                                || _panLeftGain[0].isSmoothing() || _panLeftGain[1].isSmoothing()
                                || _panRightGain[0].isSmoothing() || _panRightGain[1].isSmoothing());
    if (rampsAtRest)
    {
        // A ramp at rest gives its target for every sample: the same products as below, made in
        // the same order, with the gains held outside the loop so that it runs in vector lanes.
        const float b = _blend.getTargetValue();
        const float levelA = _level[0].getTargetValue(), levelB = _level[1].getTargetValue();
        const float panLeftA = _panLeftGain[0].getTargetValue(), panRightA = _panRightGain[0].getTargetValue();
        const float panLeftB = _panLeftGain[1].getTargetValue(), panRightB = _panRightGain[1].getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            outLeft[i] = aLeft[i] * levelA * panLeftA * (1.0f - b) + bLeft[i] * levelB * panLeftB * b;
            outRight[i] = aRight[i] * levelA * panRightA * (1.0f - b) + bRight[i] * levelB * panRightB * b;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float b = _blend.getNextValue();
            const float levelA = _level[0].getNextValue();
            const float panLeftA = _panLeftGain[0].getNextValue();
            const float panRightA = _panRightGain[0].getNextValue();
            const float levelB = _level[1].getNextValue();
            const float panLeftB = _panLeftGain[1].getNextValue();
            const float panRightB = _panRightGain[1].getNextValue();

            outLeft[i] = aLeft[i] * levelA * panLeftA * (1.0f - b) + bLeft[i] * levelB * panLeftB * b;
            outRight[i] = aRight[i] * levelA * panRightA * (1.0f - b) + bRight[i] * levelB * panRightB * b;
        }
    }

    _peakLevel.store(scrubAndPeak(_outputBuffer, n), std::memory_order_relaxed);
}

void DualCabinetNode::loadSlotIR(int slot, const juce::File& file)
{
    const auto path = file.getFullPathName();
    log("DualCabinetNode::loadSlotIR (File) - START. Slot: " + slotText(slot) + ", Path: " + path
        + ", SR: " + juce::String(_sampleRate));

    if (! isValidSlot(slot))
    {
        log("DualCabinetNode::loadSlotIR (File) ERROR: invalid slot " + slotText(slot));
        return;
    }
    if (! file.existsAsFile())
    {
        log("DualCabinetNode::loadSlotIR (File) ERROR: File does not exist: " + path);
        return;
    }

    const auto s = static_cast<size_t>(slot);
    if (_sampleRate <= 0.0)
    {
        log("DualCabinetNode::loadSlotIR (File) - SR <= 0, deferring IR path: " + path);
        _pendingIRPath[s] = path;
        return;
    }

    if (_conv[s].load(file, "DualCabinetNode::loadSlotIR (File)"))
        _irLoaded[s].store(true);
}

void DualCabinetNode::loadSlotIR(int slot, const void* data, std::size_t numBytes)
{
    log("DualCabinetNode::loadSlotIR (Data) - START. Slot: " + slotText(slot) + ", Size: "
        + juce::String(static_cast<juce::uint64>(numBytes)) + ", SR: " + juce::String(_sampleRate));

    if (! isValidSlot(slot))
    {
        log("DualCabinetNode::loadSlotIR (Data) ERROR: invalid slot " + slotText(slot));
        return;
    }
    if (_sampleRate <= 0.0)
    {
        log("DualCabinetNode::loadSlotIR (Data) - SR <= 0, skipping load");
        return;
    }

    const auto s = static_cast<size_t>(slot);
    if (_conv[s].load(data, numBytes, "DualCabinetNode::loadSlotIR (Data)"))
        _irLoaded[s].store(true);
}
} // namespace Kordo::Engine
