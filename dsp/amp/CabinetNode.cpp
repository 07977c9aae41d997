#include "dsp/amp/CabinetNode.h"

#include "dsp/amp/BufferCopy.h"
#include "engine/NodeMeter.h"
#include "engine/SvfCascade.h"
#include "core/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>

namespace Kordo::Engine
{
namespace
{
/** The convolution adds no latency. */
constexpr int convolutionLatency = 0;

constexpr double butterworthQ = 0.707;
constexpr double constructionRate = 44100.0;

void log(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}

// The soft clipper at the end of each chain: 1.0 comes out as 1 / 1.15.
inline float softClip(float y) noexcept
{
    return y / (1.0f + std::abs(0.15f * y));
}
} // namespace

CabinetNode::CabinetNode()
{
    log("CabinetNode::Constructor - START");

    for (int ch = 0; ch < 2; ++ch)
    {
        _lowCut[ch].setup(MultiModeSvf::highPass, 20.0, butterworthQ, 0.0, constructionRate);
        _highCut[ch].setup(MultiModeSvf::lowPass, 20000.0, butterworthQ, 0.0, constructionRate);
        _fixedLowPass[ch].setup(MultiModeSvf::lowPass, 20000.0, butterworthQ, 0.0, constructionRate);
        _tiltLowShelf[ch].setup(MultiModeSvf::lowShelf, 650.0, 0.5, 0.0, constructionRate);
        _tiltHighShelf[ch].setup(MultiModeSvf::highShelf, 2800.0, 0.5, 0.0, constructionRate);
        _thumpShelf[ch].setup(MultiModeSvf::lowShelf, 80.0, butterworthQ, 0.0, constructionRate);
        _chains[ch] = { &_thumpShelf[ch], &_tiltLowShelf[ch], &_tiltHighShelf[ch], &_fixedLowPass[ch], &_lowCut[ch], &_highCut[ch] };
    }
    log("CabinetNode::Constructor - END");
}

CabinetNode::~CabinetNode() = default;

void CabinetNode::reset()
{
    // A response still waiting is taken in too: the next block starts on it, without a crossfade.
    _conv.reset();
    for (auto* filters : { &_lowCut, &_highCut, &_fixedLowPass, &_tiltLowShelf, &_tiltHighShelf, &_thumpShelf })
        for (auto& filter : *filters)
            filter.reset();
    _binauralDelayLine.fill(0.0f);
    _binauralWriteIndex = 0;
    // The thump follows the input's peaks: its gain starts from rest again, and its shelves are
    // designed afresh for that.
    _thumpGainDb = 0.0f;
    _thumpDesignedDb = std::numeric_limits<float>::quiet_NaN();
    forgetRestingShelves();
}

void CabinetNode::forgetRestingShelves() noexcept
{
    _leadingRestingShelves.fill(-1);
}

void CabinetNode::clearInputs()
{
    _inputClearing.clear(_inputBuffer);
}

int CabinetNode::getLatencySamples() const
{
    if (isBypassed() || ! _conv.hasConvolution())
        return 0;
    return convolutionLatency;
}

std::vector<NodePort> CabinetNode::getPorts() const
{
    return { NodePort { 0, 0, 0, "In (Stereo)" }, NodePort { 0, 1, 0, "Out (Stereo)" } };
}

void CabinetNode::updateParameters(const ParameterSnapshot& s)
{
    if (_sampleRate <= 0.0)
        return;

    _thumpDb = s.cabThump * 6.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        _tiltLowShelf[ch].setup(MultiModeSvf::lowShelf, 650.0, 0.5, (0.5f - s.cabTilt) * 12.0f, _sampleRate);
        _tiltHighShelf[ch].setup(MultiModeSvf::highShelf, 2800.0, 0.5, (s.cabTilt - 0.5f) * 12.0f, _sampleRate);
        _fixedLowPass[ch].setup(MultiModeSvf::lowPass, 20000.0, butterworthQ, 0.0, _sampleRate);
        _lowCut[ch].setup(MultiModeSvf::highPass, std::max(s.cabLowCut, 20.0f), butterworthQ, 0.0, _sampleRate);
        _highCut[ch].setup(MultiModeSvf::lowPass, std::min(s.cabHighCut, 20000.0f), butterworthQ, 0.0, _sampleRate);
    }
    _binauralEnabled = s.binauralEnabled;
    forgetRestingShelves();
}

void CabinetNode::prepare(double sampleRate, int blockSize)
{
    log("CabinetNode::prepare - START. SR: " + juce::String(sampleRate) + ", BlockSize: " + juce::String(blockSize));

    if (sampleRate == _sampleRate && blockSize == _blockSize)
    {
        log("CabinetNode::prepare: skipping inner prepare (spec unchanged)");
    }
    else
    {
        _sampleRate = sampleRate;
        _blockSize = blockSize;

        _conv.prepare(sampleRate); // also installs the response made for the new rate

        // Coefficients follow the new rate at the next updateParameters (cuts, tilt, fixed
        // low-pass) or the next processed sample (thump); only the states are cleared here.
        for (int ch = 0; ch < 2; ++ch)
        {
            _lowCut[ch].reset();
            _highCut[ch].reset();
            _fixedLowPass[ch].reset();
            _tiltLowShelf[ch].reset();
            _tiltHighShelf[ch].reset();
            _thumpShelf[ch].reset();
        }
        forgetRestingShelves();

        const int size = std::max(0, blockSize);
        _outputBuffer.setSize(2, size);
        _inputBuffer.setSize(2, size);
        _outputBuffer.clear();
        _inputBuffer.clear();
        _thumpGains.assign(static_cast<size_t>(size), 1.0f);
    }

    if (_pendingIRPath.isNotEmpty())
    {
        log("CabinetNode::prepare: loading pending IR: " + _pendingIRPath);
        const juce::File pending(_pendingIRPath);
        _pendingIRPath.clear();
        loadStereoIR(pending);
    }

    _binauralDelaySamples = static_cast<int>(std::lround(0.0004f * static_cast<float>(sampleRate)));
    _binauralDelayLine.fill(0.0f);
    _binauralWriteIndex = 0;

    log("CabinetNode::prepare - END");
}

void CabinetNode::setUpThumpShelves(float gainDb) noexcept
{
    // The same design again would give the same coefficients and leave the states as they are.
    if (gainDb == _thumpDesignedDb && _sampleRate == _thumpDesignedRate)
        return;
    _thumpDesignedDb = gainDb;
    _thumpDesignedRate = _sampleRate;
    for (auto& shelf : _thumpShelf)
        shelf.setup(MultiModeSvf::lowShelf, 80.0, butterworthQ, gainDb, _sampleRate);
    forgetRestingShelves();
}

void CabinetNode::rampThumpGains(int n, float thumpStep) noexcept
{
    // The shelf's gain ramps once per sample; only its linear gain depends on that ramp
    // (frequency, damping and a1 depend on the rate alone), so each sample only needs a new A.
    float gainDb = _thumpGainDb;
    for (int i = 0; i < n; ++i)
    {
        gainDb += thumpStep;
        _thumpGains[static_cast<size_t>(i)] = static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 20.0));
    }
    _thumpGainDb = gainDb;
}

void CabinetNode::startRightChannel() noexcept
{
    // The convolution cannot copy one channel's history into another; clearing both is the
    // smaller step than a stale right channel sounding for the length of the response.
    _conv.reset();
    _lowCut[1] = _lowCut[0];
    _highCut[1] = _highCut[0];
    _fixedLowPass[1] = _fixedLowPass[0];
    _tiltLowShelf[1] = _tiltLowShelf[0];
    _tiltHighShelf[1] = _tiltHighShelf[0];
    _thumpShelf[1] = _thumpShelf[0];
    forgetRestingShelves();
}

template <int Fixed>
void CabinetNode::runChannelChain(int channel, float* x, int count, bool thumpMoves) noexcept
{
    const int n = Fixed > 0 ? Fixed : count;
    auto& thump = _thumpShelf[channel];
    if (thumpMoves)
    {
        for (int i = 0; i < n; ++i)
        {
            thump.A = _thumpGains[static_cast<size_t>(i)];
            thump.process(x + i, 1);
        }
    }

    const auto c = static_cast<size_t>(channel);
    // While the thump ramps it has run above, so the chain starts after it.
    MultiModeSvf* const* const chain = _chains[c].data();
    const int head = thumpMoves ? 1 : 0;

    // A shelf at exactly 0 dB gives a finite block back unchanged and holds its states at 0; at
    // the head of the chain (thump and tilt at rest) such shelves are left out for a finite block,
    // which single-sample host blocks feel. How many they are is kept until a setting moves or a
    // block runs them: meanwhile their states stay at the 0 their reset left.
    int first = head;
    int& resting = _leadingRestingShelves[c];
    const bool finite = ! anyNonFinite(x, n);
    if (finite && ! thumpMoves && resting >= 0)
        first = resting;
    else if (finite)
    {
        for (; first < chainLength && chain[first]->passesUnchanged(); ++first)
            chain[first]->reset();
        // While the thump ramps it runs outside the chain and its states move: not kept then.
        resting = thumpMoves ? -1 : first;
    }
    else
        resting = -1;
    if constexpr (Fixed == 1)
        Kordo::Engine::processSvfCascadeOne(chain + first, chainLength - first, x);
    else
        Kordo::Engine::processSvfCascade(chain + first, chainLength - first, x, n);

    for (int i = 0; i < n; ++i)
        x[i] = softClip(x[i]);
}

template <int Fixed>
void CabinetNode::applyStereoImage(int count) noexcept
{
    const int n = Fixed > 0 ? Fixed : count;
    float* left = _outputBuffer.getWritePointer(0);
    float* right = _outputBuffer.getWritePointer(1);

    if (! _binauralEnabled)
    {
        // A plain loop for the few samples of a split host block, where a library copy's call
        // costs more than the samples.
        if (n < 16)
            for (int i = 0; i < n; ++i)
                right[i] = left[i];
        else
            std::copy(left, left + n, right);
        return;
    }

    // The ring holds 1024 samples; a delay beyond that only happens above about 2.5 MHz.
    const int delay = std::clamp(_binauralDelaySamples, 1, binauralRingSize - 1);
    for (int i = 0; i < n; ++i)
    {
        _binauralDelayLine[static_cast<size_t>(_binauralWriteIndex)] = right[i];
        const int readIndex = (_binauralWriteIndex - delay + binauralRingSize) % binauralRingSize;
        _binauralWriteIndex = (_binauralWriteIndex + 1) % binauralRingSize;
        right[i] = _binauralDelayLine[static_cast<size_t>(readIndex)] * binauralRightGain;
        left[i] *= binauralLeftGain;
    }
}

void CabinetNode::process(int n, juce::MidiBuffer&, float, double)
{
    _inputClearing.noteBlock(n);
    // The common 1-sample host block runs here, without the general path's set-up around it.
    if (n == 1 && ! _binauralEnabled && ! _bypassed.load() && ! _inputBuffer.hasBeenCleared() && thumpRestsAtZero()
        && _outputBuffer.getNumSamples() > 0 && _inputBuffer.getNumSamples() > 0)
    {
        processOneMonoSample();
        return;
    }
    processAnyBlock(n);
}

void CabinetNode::processAnyBlock(int n) noexcept
{
    if (n <= 0 || n > _outputBuffer.getNumSamples() || n > _inputBuffer.getNumSamples())
        return;

    // A 1-sample host block runs the same steps with its length known: its loops and scans become
    // straight code, which such a block feels in every call.
    if (n == 1)
        processOf<1>(1);
    else
        processOf<0>(n);
}

template <int Fixed>
void CabinetNode::processOf(int count) noexcept
{
    const int n = Fixed > 0 ? Fixed : count;

    // Without the binaural image the right output is a copy of the left (applyStereoImage), so
    // only the left channel is taken in, convolved and filtered. When the image comes on, the
    // right channel's convolution and filters start from where the left ones stand.
    const bool bypassed = isBypassed();
    const int activeChannels = _binauralEnabled ? 2 : 1;
    copyScaled(_inputBuffer, _outputBuffer, n, inputPad, bypassed ? _outputBuffer.getNumChannels() : activeChannels);

    if (! bypassed)
    {
        // A NaN fed to the convolution would stay in its partition history for the length of the
        // response; clean the signal before it gets there.
        if (! _outputBuffer.hasBeenCleared())
            for (int ch = 0; ch < std::min(activeChannels, _outputBuffer.getNumChannels()); ++ch)
                replaceNonFinite(_outputBuffer.getWritePointer(ch), n);

        if (activeChannels == 2 && ! _rightChannelRunning)
            startRightChannel();
        _rightChannelRunning = activeChannels == 2;

        _conv.process(_outputBuffer, activeChannels, n);

        const bool thumpMoves = ! thumpRestsAtZero() && stepThumpRamp(n);
        for (int ch = 0; ch < activeChannels; ++ch)
            runChannelChain<Fixed>(ch, _outputBuffer.getWritePointer(ch), n, thumpMoves);

        if constexpr (Fixed == 1)
        {
            // The right channel is to be the left's copy: scrubbing and measuring the left alone
            // and copying it gives the same samples and peak as both channels' scan after the copy.
            if (! _binauralEnabled && ! _outputBuffer.hasBeenCleared())
            {
                float* const left[] = { _outputBuffer.getWritePointer(0) };
                const float peak = scrubOneSample(left, left, 1);
                _outputBuffer.getWritePointer(1)[0] = left[0][0];
                _peakLevel.store(peak, std::memory_order_relaxed);
                return;
            }
        }
        applyStereoImage<Fixed>(n);
    }

    _peakLevel.store(scrubAndPeak(_outputBuffer, n), std::memory_order_relaxed);
}

void CabinetNode::processOneMonoSample() noexcept
{
    // processOf<1> for its most common case (one channel, thump at rest, padded input that is
    // not flagged clear), with the sample kept in a register between the steps the convolution
    // and the filters do not take: the same operations in the same order, so the same samples
    // and meter. The convolution reads and writes the buffer, so the sample goes there for it.
    _rightChannelRunning = false;
    float* const left = _outputBuffer.getWritePointer(0);
    float x = _inputBuffer.getReadPointer(0)[0] * inputPad;
    left[0] = std::isfinite(x) ? x : 0.0f;
    _conv.process(_outputBuffer, 1, 1);
    runChannelChain<1>(0, left, 1, false);

    x = left[0];
    const float kept = std::isfinite(x) ? x : 0.0f;
    left[0] = kept;
    _outputBuffer.getWritePointer(1)[0] = kept;
    _peakLevel.store(std::abs(kept), std::memory_order_relaxed);
}

bool CabinetNode::thumpRestsAtZero() const noexcept
{
    // A thump amount of 0 dB has the target 0 whatever the level; with the ramp there and the
    // shelves designed for it at this rate, stepThumpRamp would find nothing to do.
    return _thumpDb == 0.0f && _thumpGainDb == 0.0f && _thumpDesignedDb == 0.0f && _thumpDesignedRate == _sampleRate;
}

bool CabinetNode::stepThumpRamp(int n) noexcept
{
    // With the thump at 0 dB the target is that zero whatever the level (the factor is at
    // least 1 and finite), so the level scan and the logarithm are left out.
    float target = _thumpDb;
    if (_thumpDb != 0.0f)
    {
        float p = NodePeakMeter::blockPeak(_inputBuffer, n);
        p = std::isfinite(p) ? std::clamp(p, 0.0f, 2.0f) : 0.0f;
        target = (1.0f + std::log(1.0f + p)) * _thumpDb;
    }
    if (! std::isfinite(target))
        target = 0.0f;
    if (! std::isfinite(_thumpGainDb))
        _thumpGainDb = 0.0f;

    // The ramp reaches its target on the block's last sample.
    const float step = (target - _thumpGainDb) / static_cast<float>(n);
    setUpThumpShelves(_thumpGainDb + step);
    if (step == 0.0f)
        return false;
    rampThumpGains(n, step);
    _thumpDesignedDb = std::numeric_limits<float>::quiet_NaN(); // the ramp leaves its own gain
    return true;
}

void CabinetNode::loadStereoIR(const juce::File& file)
{
    const auto path = file.getFullPathName();
    log("CabinetNode::loadStereoIR (File) - START. Path: " + path + ", SR: " + juce::String(_sampleRate));

    if (_sampleRate <= 0.0)
    {
        log("CabinetNode::loadStereoIR (File) - SR <= 0, deferring IR path: " + path);
        _pendingIRPath = path;
        return;
    }

    _conv.load(file, "CabinetNode::loadStereoIR (File)");
}

void CabinetNode::loadStereoIR(const void* data, std::size_t numBytes)
{
    log("CabinetNode::loadStereoIR (Data) - START. Size: " + juce::String(static_cast<juce::uint64>(numBytes))
        + ", SR: " + juce::String(_sampleRate));

    if (_sampleRate <= 0.0)
    {
        log("CabinetNode::loadStereoIR (Data) - SR <= 0, skipping load");
        return;
    }

    _conv.load(data, numBytes, "CabinetNode::loadStereoIR (Data)");
}
} // namespace Kordo::Engine
