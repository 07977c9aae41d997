#include "processor/AmpEngine.h"

#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/CompressorNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/DynamicEqNode.h"
#include "dsp/amp/OutputLimiter.h"
#include "engine/FastMath.h"
#include "engine/NodeMeter.h"
#include "engine/PassThroughNode.h"
#include "engine/SampleBits.h"
#include "engine/SmoothedValueRules.h"
#include "engine/StackReserve.h"
#include "engine/SvfCascade.h"
#include "services/StandaloneMode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
// Below this RMS the input counts as digital silence, so idle hum never reaches the rig.
constexpr float inputSilenceRms = 1.5e-5f;

/** The output's safety ceiling: whatever the routing, the settings or a node gone wild, no sample
    leaves the engine above +6 dBFS. It runs whether or not the limiter node is patched or on, and
    no ordinary rig gets near it. Written as comparisons, so a NaN passes through to the scrub. */
inline float holdOutputCeiling(float x) noexcept
{
    constexpr float ceiling = AmpEngine::outputCeiling;
    return x > ceiling ? ceiling : (x < -ceiling ? -ceiling : x);
}

template <int Fixed>
[[gnu::always_inline]] inline float channelPeak(const juce::AudioBuffer<float>& buffer, int count) noexcept
{
    const int numSamples = Fixed > 0 ? Fixed : count;
    if (buffer.getNumSamples() < numSamples)
        return 0.0f;
    if constexpr (Fixed == 1)
    {
        // One stereo sample: the meter's scan in straight code, the same maxima in the same order.
        if (buffer.getNumChannels() == 2 && ! buffer.hasBeenCleared())
            return std::max(std::max(0.0f, std::abs(buffer.getReadPointer(0)[0])), std::abs(buffer.getReadPointer(1)[0]));
    }
    // The meter's scan: plain for a few samples, where the framework's set-up outweighs them.
    return Kordo::Engine::NodePeakMeter::blockPeak(buffer, numSamples);
}
} // namespace

AmpEngine::AmpEngine()
{
    // Everything that could rely on zero-filled storage has been made.
    Kordo::Engine::ZeroedStorage::endConstruction();

    // The tables blocks walk are built here, off the audio thread: built on first use, the first
    // block would allocate them and wait on their guards.
    getModules();
    getEngineLevelFields();
    getStructuralFields();
    getLineFields();
    getMemoryModules();
    jassert(getModules().size() <= maxModules);

    worker = std::make_unique<varn::EngineWorker>([this] { serveWork(); });
}

// The worker first, so that no pass runs on what goes after it. Nodes go before the graph
// (declaration order), and the graph's queues delete what they hold.
AmpEngine::~AmpEngine()
{
    stopWorker();
}

void AmpEngine::setNonRealtime(bool isNonRealtime) noexcept
{
    const bool wasOffline = renderingOffline.exchange(isNonRealtime, std::memory_order_acq_rel);
    configLock.silence.setOffline(isNonRealtime);
    // Offline the blocks made the structure match what they played; back in real time the worker
    // takes over, and looks whether a change it left to them is still to be made.
    if (wasOffline && ! isNonRealtime)
    {
        structureCheckDue.store(true, std::memory_order_release);
        worker->wake();
    }
}

void AmpEngine::setControlRoomGainDb(double levelDb)
{
    controlRoomLevelDb = Kordo::UI::runsAsStandaloneApp() ? static_cast<float>(levelDb) : 0.0f;
    const float gain = controlRoomLevelDb > -100.0f ? std::pow(10.0f, controlRoomLevelDb * 0.05f) : 0.0f;
    // The audio thread picks the target up at its next block: one atomic float, never torn.
    controlRoomTarget.store(gain, std::memory_order_relaxed);
}

void AmpEngine::process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool isPlaying,
                        double ppqPosition, float hostBpm)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;
    Kordo::Engine::touchStackReserve(stackTouchedAt);
    // Counted before the try: a block that finds the lock busy has still arrived.
    configLock.silence.noteBlock(numSamples);

    waitingForLoads = renderingOffline.load(std::memory_order_relaxed);
    const ConfigLock::BlockScope tryLock(configLock, waitingForLoads);
    // Nearly every block takes the lock with nothing to make up for: it looks no further.
    if ((! tryLock.isLocked() || blockCut.load(std::memory_order_relaxed)) && ! blockMayRun(tryLock.isLocked(), buffer))
        return;

    // The values the host set since the last block play from this one.
    if (parameterSource != nullptr && parameterSource->hasNews())
        takeParameterChanges();
    // Offline a block does the work the worker does in real time, also what real-time blocks
    // left to it, so a bounce plays every change from the block that carries it.
    if (waitingForLoads && (memoryAwaitedMask(currentSnapshot) != 0 || needsStructuralChange(currentSnapshot)))
        makeStructureMatchInBlock();

    // Silent while a structural change holds the silence; faded out when one asks for it. Nearly
    // every block finds no change asking anything.
    if ((fadeMode == FadeMode::heldSilent || configLock.silence.isAsked()) && staysHeldSilent(buffer, numSamples))
        return;

    if (currentSnapshot.masterBypass)
    {
        // A bypassed engine runs no transition fade, so a state held for one takes effect at once.
        if (parameterSource != nullptr && parameterSource->heldValuesReady())
            takeHeldParameterValues();
        if (currentSnapshot.masterBypass)
        {
            playBypassed(buffer, numSamples);
            return;
        }
    }
    bypassLine.write(buffer, numSamples);

    if (hostBpm > 0.0f && std::isfinite(hostBpm) && ! (hostBpm == tempo))
    {
        tempo = hostBpm;
        settingsDue = true; // synced values move with it; nothing off the audio thread depends on it
    }

    varn::setTargetIfChanged(ramps.controlRoomRamp, controlRoomTarget.load(std::memory_order_relaxed));

    // Nodes and the work buffer hold at most maximumBlockSize samples: a longer host block runs
    // in pieces (the sub-buffers refer to the host's channels and allocate nothing).
    const int chunkSize = juce::jlimit(1, workBufferSize, maximumBlockSize);
    if (numSamples <= chunkSize)
    {
        processChunk(buffer, 0, numSamples, midi, isPlaying, ppqPosition);
        return;
    }
    const double samplesToBeats = sampleRate > 0.0 ? tempo / (60.0 * sampleRate) : 0.0;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin(chunkSize, numSamples - start);
        juce::AudioBuffer<float> chunk(buffer.getArrayOfWritePointers(), numChannels, start, n);
        processChunk(chunk, start, n, midi, isPlaying, ppqPosition + start * samplesToBeats);
    }
}

void AmpEngine::processBypassed(juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples == 0)
        return;
    configLock.silence.noteBlock(numSamples);
    waitingForLoads = renderingOffline.load(std::memory_order_relaxed);
    const ConfigLock::BlockScope tryLock(configLock, waitingForLoads);
    // The host's bypass fades for a structural change as the rig does: its blocks hold the lock too.
    if (! blockMayRun(tryLock.isLocked(), buffer) || staysHeldSilent(buffer, numSamples))
        return;
    playBypassed(buffer, numSamples);
}

bool AmpEngine::blockMayRun(bool locked, juce::AudioBuffer<float>& buffer) noexcept
{
    if (! locked)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        // A holder that took the lock without the blocks' silence (they had stopped arriving, or
        // audio was meant to be stopped): the next block fades in from here.
        if (! configLock.silence.isAcknowledged())
            blockCut.store(true, std::memory_order_relaxed);
        return false;
    }
    if (blockCut.load(std::memory_order_relaxed))
    {
        blockCut.store(false, std::memory_order_relaxed);
        continueAfterCut();
    }
    return true;
}

bool AmpEngine::staysHeldSilent(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // A rig change made while no blocks came left them its silence: nothing of the old rig was
    // faded out, so none of it plays; the blocks start at the silent point.
    if (fadeMode != FadeMode::heldSilent && configLock.silence.isAcknowledged())
    {
        fadeLevel = 0.0f;
        fadeMode = FadeMode::heldSilent;
    }
    if (fadeMode == FadeMode::heldSilent && ! leaveHeldSilence())
    {
        // The dry signal still goes into the bypass line: it plays on, in time, after the silence.
        bypassLine.write(buffer, numSamples);
        buffer.clear();
        return true;
    }
    startFadeOutForSilence();
    return false;
}

void AmpEngine::playBypassed(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // The input as it was, delayed by the latency the host compensates: in time with the rest of
    // the session, and where the processed signal would be.
    bypassLine.writeAndDelay(buffer, numSamples, reportedLatency.load(std::memory_order_relaxed));
    if (fadeMode != FadeMode::idle)
        runTransitionFade(buffer, numSamples);
}

void AmpEngine::startFadeOutForSilence() noexcept
{
    // Offline the blocks wait for a holder instead: a bounce never dips.
    if ((fadeMode == FadeMode::idle || fadeMode == FadeMode::fadingIn) && ! waitingForLoads
        && configLock.silence.isWanted())
        fadeMode = FadeMode::fadingOut; // from the present level, also mid fade-in
}

void AmpEngine::continueAfterCut() noexcept
{
    if (fadeMode == FadeMode::fadingOut)
    {
        // The cut came before the fade reached silence: this is its silent point.
        reachSilentPoint();
    }
    else if (fadeMode != FadeMode::heldSilent)
    {
        fadeLevel = 0.0f;
        fadeMode = FadeMode::fadingIn;
    }
}

void AmpEngine::reachSilentPoint() noexcept
{
    fadeLevel = 0.0f;
    if (! waitingForLoads && configLock.silence.isWanted())
    {
        // Held here until the change is done; it takes the lock once it hears of this.
        fadeMode = FadeMode::heldSilent;
        configLock.silence.acknowledge();
        return;
    }
    // Values held for the silence land here, and nodes switched meanwhile; a restored state or a
    // preset takes over afresh, and the cleared state is never heard as a click.
    if (parameterSource != nullptr && parameterSource->heldValuesReady())
    {
        takeHeldParameterValues();
        applyParameterSnapshot();
    }
    landNodeSwitches();
    if (std::exchange(transitionAtSilence, false))
        startAfresh();
    fadeMode = FadeMode::fadingIn;
}

bool AmpEngine::leaveHeldSilence() noexcept
{
    if (! configLock.silence.tryLeave(waitingForLoads))
        return false;
    // The silent point of the change that held it: a transition asked for meanwhile (a restore,
    // a preset) is this one, and the values held for it take over now that the structure fits
    // them.
    const bool requested = transitionRequested.exchange(false);
    const bool transition = std::exchange(transitionAtSilence, false) || requested;
    const bool heldReady = parameterSource != nullptr && parameterSource->heldValuesReady();
    if (heldReady)
        takeHeldParameterValues();
    if (transition || heldReady)
        applyParameterSnapshot();
    landNodeSwitches();
    if (transition)
        startAfresh();
    else
        restartNodes();
    // The input went on while the blocks were held: its filters start afresh with the rig.
    for (auto& filter : inputFilters)
        filter.reset();
    fadeLevel = 0.0f;
    fadeMode = FadeMode::fadingIn;
    return true;
}

void AmpEngine::takeParameterChanges() noexcept
{
    noteValuesTaken(parameterSource->takeChanged(currentSnapshot));
}

void AmpEngine::takeHeldParameterValues() noexcept
{
    noteValuesTaken(parameterSource->takeHeld(currentSnapshot));
}

void AmpEngine::noteValuesTaken(const ParameterSource::Taken& taken) noexcept
{
    if (! taken.values)
        return;
    parameterTakes.fetch_add(1, std::memory_order_relaxed);
    noteSnapshotReplaced();
    settingsDue = true;
    // In real time the worker makes the structural changes (the parameter source woke it when the
    // values were set); offline the block makes them, so a bounce is the same on every run.
    if ((taken.structure || taken.lines) && waitingForLoads)
        makeStructureMatchInBlock();
}

template <int Fixed>
bool AmpEngine::sameInputAndFilterState(const float* left, const float* right, int count) const noexcept
{
    const int numSamples = Fixed > 0 ? Fixed : count;
    // Both filters are set up alike, together and only in prepare, so their coefficients never
    // differ; their states and the inputs are compared as bits, so a NaN, or a 0 against a -0,
    // counts as different and both filters run.
    const auto& a = inputFilters[0];
    const auto& b = inputFilters[1];
    using Kordo::Engine::sameBits;
    if (! (sameBits(a.s1, b.s1) && sameBits(a.s2, b.s2)))
        return false;
    return Kordo::Engine::sameSampleBits(left, right, numSamples);
}

void AmpEngine::noteSnapshotReplaced() noexcept
{
    groupsMayDiffer = true;
    switchesMayMove = true;
    modulationSlotsJoin = ModulationMatrix::modulatesAnything(currentSnapshot);
}

// Inline: called once per block.
inline void AmpEngine::stepModulationSources(int numSamples, bool isPlaying, float rms, double ppqPosition) noexcept
{
    // While no slot joins a source nothing reads them, so the few samples of split host blocks
    // step them together once they add up to the control interval, as one block of that length
    // (at their mean level) would: a host splitting at every sample paid the sources' whole step,
    // a logarithm included, on every sample. A slot joining steps what is pending with the block.
    if (sourceSamplesPending == 0 && (modulationSlotsJoin || numSamples >= controlInterval))
    {
        modulationMatrix.updateSources(currentSnapshot, numSamples, isPlaying, rms, tempo, ppqPosition);
        return;
    }
    sourceSamplesPending += numSamples;
    sourceSquaresPending += static_cast<double>(rms) * rms * numSamples;
    if (sourceSamplesPending < controlInterval && ! modulationSlotsJoin)
        return;
    const auto level = static_cast<float>(std::sqrt(sourceSquaresPending / sourceSamplesPending));
    modulationMatrix.updateSources(currentSnapshot, sourceSamplesPending, isPlaying, level, tempo, ppqPosition);
    sourceSamplesPending = 0;
    sourceSquaresPending = 0.0;
}

// Inline: called once per block, and nearly every block only learns that nothing is being cleared.
inline void AmpEngine::continueSpreadClears(int numSamples) noexcept
{
    // The budget grows with the block, so a clear takes about the same time at any block size and
    // each block pays about the same share; a piece that overran it is paid off in the next block.
    if (! linesBeingCleared())
    {
        clearBudget = 0;
        return;
    }
    clearBudget = std::min(clearBudget + clearSamplesPerSample * numSamples, 1 << 30);
    for (auto* d : { &delay, &delay2 })
        if (d->isClearing())
            d->clearStep(clearBudget);
    for (auto* r : { &reverb, &reverb2 })
        if (r->isClearing())
            r->clearStep(clearBudget);
}

void AmpEngine::processChunk(juce::AudioBuffer<float>& buffer, int, int numSamples, juce::MidiBuffer& midi,
                             bool isPlaying, double ppqPosition)
{
    // A plain load first: the exchange is a locked instruction, and nearly every block has no
    // request. A request stored after the load is taken up by the next block.
    if (transitionRequested.load(std::memory_order_relaxed) && transitionRequested.exchange(false))
    {
        fadeMode = FadeMode::fadingOut; // also mid fade-in: the fade-out starts from the present level
        transitionAtSilence = true;
    }
    if (switchesMayMove || nodeSwitchWaiting || switchAwaitsMemory)
        startNodeSwitches();

    // A fade-out that reaches silence before the block ends splits it there: the old rig renders
    // up to the silent point, the new one from the sample after it. Rendered whole, the old rig
    // would fill the rest of the block and be faded back in, loud, ahead of the new one.
    if (fadeMode == FadeMode::fadingOut)
    {
        const int toSilence = samplesToFadeSilence();
        if (toSilence < numSamples)
        {
            buffer.setNotClear();
            const int numChannels = buffer.getNumChannels();
            juce::AudioBuffer<float> fadingOut(buffer.getArrayOfWritePointers(), numChannels, 0, toSilence);
            processPiece(fadingOut, toSilence, midi, isPlaying, ppqPosition);
            if (fadeMode == FadeMode::heldSilent)
            {
                // Held silent for a structural change: nothing plays after the silent point.
                for (int ch = 0; ch < numChannels; ++ch)
                    juce::FloatVectorOperations::clear(buffer.getWritePointer(ch, toSilence), numSamples - toSilence);
                return;
            }
            const double samplesToBeats = sampleRate > 0.0 ? tempo / (60.0 * sampleRate) : 0.0;
            juce::AudioBuffer<float> fadingIn(buffer.getArrayOfWritePointers(), numChannels, toSilence,
                                              numSamples - toSilence);
            processPiece(fadingIn, numSamples - toSilence, midi, isPlaying, ppqPosition + toSilence * samplesToBeats);
            return;
        }
    }
    processPiece(buffer, numSamples, midi, isPlaying, ppqPosition);
}

void AmpEngine::startNodeSwitches() noexcept
{
    // The snapshot replaced, or a node switched on whose memory the worker is mapping: a switch
    // may be due from this chunk on.
    if ((std::exchange(switchesMayMove, false) || switchAwaitsMemory) && nodeSwitchPending(currentSnapshot))
        nodeSwitchWaiting = true;
    if (! nodeSwitchWaiting)
        return;
    // A node switched on or off changes what plays from one sample to the next: the blocks dip
    // to silence first (from the present level, also mid fade-in), and the switch lands there.
    if (fadeLevel <= 0.0f)
        landNodeSwitches();
    else if (fadeMode == FadeMode::idle || fadeMode == FadeMode::fadingIn)
        fadeMode = FadeMode::fadingOut;
}

void AmpEngine::landNodeSwitches() noexcept
{
    if (nodeSwitchWaiting)
        applyNodeSettings(currentSnapshot, true);
}

void AmpEngine::processPiece(juce::AudioBuffer<float>& buffer, int numSamples, juce::MidiBuffer& midi, bool isPlaying,
                             double ppqPosition)
{
    // A 1-sample host block runs the same steps with its length known: the per-sample loops and
    // sums become straight code, which such a block feels in every call.
    if (numSamples == 1)
        processChunkOf<1>(buffer, 1, midi, isPlaying, ppqPosition);
    else
        processChunkOf<0>(buffer, numSamples, midi, isPlaying, ppqPosition);
}

int AmpEngine::samplesToFadeSilence() const noexcept
{
    // The fade's own steps, in its own float arithmetic, so the count lands on the very sample
    // where runTransitionFade finds the level at zero.
    float level = fadeLevel;
    int samples = 0;
    do
    {
        level -= fadeStep;
        ++samples;
    } while (level > 0.0f && samples < workBufferSize);
    return samples;
}

template <int Fixed>
void AmpEngine::processChunkOf(juce::AudioBuffer<float>& buffer, int count, juce::MidiBuffer& midi, bool isPlaying,
                               double ppqPosition)
{
    const int numSamples = Fixed > 0 ? Fixed : count;
    buffer.setNotClear();
    const bool hasRight = buffer.getNumChannels() > 1;
    float* left = buffer.getWritePointer(0);
    float* right = hasRight ? buffer.getWritePointer(1) : nullptr;

    // Input conditioning: non-finite samples become 0 before the DC blockers see them.
    // The two channels' filters run side by side, each recurrence hiding the other's wait.
    const int numInputChannels = hasRight ? 2 : 1;
    float* const inputChannels[] = { left, right };
    MultiModeSvf* const channelFilters[] = { &inputFilters[0], &inputFilters[1] };
    for (int ch = 0; ch < numInputChannels; ++ch)
        Kordo::Engine::replaceNonFinite(inputChannels[ch], numSamples);
    if (hasRight && sameInputAndFilterState<Fixed>(left, right, numSamples))
    {
        // A mono source on both inputs: the right filter would repeat the left one's steps bit for
        // bit, so its result and states are copied instead.
        if constexpr (Fixed == 1)
            Kordo::Engine::processSvfSideBySideOne(channelFilters, inputChannels, 1);
        else
            Kordo::Engine::processSvfSideBySide(channelFilters, inputChannels, 1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            right[i] = left[i];
        inputFilters[1].s1 = inputFilters[0].s1;
        inputFilters[1].s2 = inputFilters[0].s2;
    }
    else
    {
        if constexpr (Fixed == 1)
            Kordo::Engine::processSvfSideBySideOne(channelFilters, inputChannels, numInputChannels);
        else
            Kordo::Engine::processSvfSideBySide(channelFilters, inputChannels, numInputChannels, numSamples);
    }

    float rms;
    if (Fixed == 1 && (! hasRight || Kordo::Engine::sameSampleBits(left, right, 1)))
    {
        // One sample, or two alike: the mean square is the sample's square, exact in double (a
        // float's square needs 48 bits), and its square root the sample's size, exactly as the
        // sum's square root below comes out.
        rms = std::abs(left[0]);
    }
    else
    {
        double sumOfSquares = 0.0;
        for (int ch = 0; ch < numInputChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                sumOfSquares += (double) inputChannels[ch][i] * inputChannels[ch][i];
        rms = static_cast<float>(std::sqrt(sumOfSquares / (numSamples * (hasRight ? 2.0 : 1.0))));
    }

    // Mono sum (not an average) behind the silence gate.
    float* work = workBuffer.data();
    if (rms < inputSilenceRms)
        std::fill(work, work + numSamples, 0.0f);
    else if (hasRight)
        for (int i = 0; i < numSamples; ++i)
            work[i] = left[i] + right[i];
    else
        std::copy(left, left + numSamples, work);

    if constexpr (Fixed == 1)
    {
        // The root mean square of one sample is its size, exactly (as above).
        meters.inputLevel.store(std::abs(work[0]), std::memory_order_relaxed);
    }
    else
    {
        double workSquares = 0.0;
        for (int i = 0; i < numSamples; ++i)
            workSquares += (double) work[i] * work[i];
        meters.inputLevel.store(static_cast<float>(std::sqrt(workSquares / numSamples)), std::memory_order_relaxed);
    }

    // A ramp at rest gives its target for every sample: one gain for the block, in vector lanes.
    if (ramps.inputGainRamp.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            work[i] *= ramps.inputGainRamp.getNextValue();
    }
    else
    {
        const float inputGain = ramps.inputGainRamp.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
            work[i] *= inputGain;
    }

    looper.process(work, numSamples);
    tuner.pushSamples(work, numSamples);
    stepModulationSources(numSamples, isPlaying, rms, ppqPosition);

    // Modulation applies to this block only: the configured snapshot comes back afterwards. An
    // unmodulated rig skips the two copies of the whole snapshot, which single-sample host
    // blocks feel.
    const bool modulated = modulationSlotsJoin;
    if (modulated)
    {
        modulationBackup = currentSnapshot;
        modulationMatrix.applyToSnapshot(currentSnapshot);
        groupsMayDiffer = true;
    }
    continueSpreadClears(numSamples);
    samplesSinceSettingsApplied += numSamples;
    if (settingsDue || samplesSinceSettingsApplied >= controlInterval)
    {
        applyParameterSnapshot();
        samplesSinceSettingsApplied = 0;
        settingsDue = false;
    }
    // A plain loop: for the few samples of a split host block a library copy costs more in its call.
    for (int i = 0; i < numSamples; ++i)
        left[i] = work[i];
    if (hasRight)
        for (int i = 0; i < numSamples; ++i)
            right[i] = work[i];

    runGraph<Fixed>(buffer, midi, tempo, ppqPosition);

    if (ramps.controlRoomRamp.isSmoothing() || ramps.panGainLeft.isSmoothing() || ramps.panGainRight.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float roomGain = ramps.controlRoomRamp.getNextValue();
            left[i] *= ramps.panGainLeft.getNextValue() * roomGain;
            if (hasRight)
                right[i] *= roomGain * ramps.panGainRight.getNextValue();
        }
    }
    else
    {
        // The same products as the per-sample loop makes from ramps at rest.
        const float roomGain = ramps.controlRoomRamp.getTargetValue();
        const float leftGain = ramps.panGainLeft.getTargetValue() * roomGain;
        const float rightGain = roomGain * ramps.panGainRight.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
            left[i] *= leftGain;
        if (hasRight)
            for (int i = 0; i < numSamples; ++i)
                right[i] *= rightGain;
    }

    if (modulated)
    {
        currentSnapshot = modulationBackup;
        groupsMayDiffer = true;
    }

    // A rig started afresh comes in once the lines it cleared are clean: a delay or reverb that
    // joined part way through the fade-in would jump there.
    if (fadeMode == FadeMode::fadingIn && fadeLevel <= 0.0f && linesBeingCleared())
        buffer.clear();
    else
        runTransitionFade(buffer, numSamples);
    finishOutput<Fixed>(buffer, numSamples);
}

template <int Fixed>
void AmpEngine::runGraph(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float bpm, double ppqPosition)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;
    buffer.setNotClear();
    // The limiter's peaks below scan with the length known when the caller knows it.
    const int numSamples = Fixed > 0 ? Fixed : buffer.getNumSamples();
    graph.process(buffer, numSamples, midi, bpm, ppqPosition);

    if (auto* gateNode = graph.getGateNode())
        meters.gateGainReduction.store(gateNode->getGainReduction(), std::memory_order_relaxed);
    if (auto* comp = graph.getCompNode())
        meters.compGainReduction.store(comp->getGainReduction(), std::memory_order_relaxed);

    // The limiter keeps no gain of its own; its node's input and output peaks of this
    // block tell how much it took off.
    if (limiterNode != nullptr)
    {
        float reduction = 1.0f;
        if (! limiterNode->isBypassed())
        {
            const auto* in = limiterInput;
            const auto* out = limiterOutput;
            if (in != nullptr && out != nullptr)
                reduction = Kordo::DSP::OutputLimiter::measureGainReduction(channelPeak<Fixed>(*in, numSamples),
                                                                           channelPeak<Fixed>(*out, numSamples));
        }
        meters.limiterGainReduction.store(reduction, std::memory_order_relaxed);
    }
}

void AmpEngine::runTransitionFade(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // The request was taken at the start of the chunk (processChunk), which split it at the
    // silent point if it falls inside.
    if (fadeMode == FadeMode::idle)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        if (fadeMode == FadeMode::fadingIn)
        {
            fadeLevel += fadeStep;
            if (fadeLevel >= 1.0f)
            {
                fadeLevel = 1.0f;
                fadeMode = FadeMode::idle;
            }
        }
        else if (fadeMode == FadeMode::fadingOut)
        {
            fadeLevel -= fadeStep;
            if (fadeLevel <= 0.0f)
                reachSilentPoint();
        }
        left[i] *= fadeLevel;
        if (right != nullptr)
            right[i] *= fadeLevel;
    }
}

void AmpEngine::restartNodes() noexcept
{
    // Every follower and response history still holding the stream from before a silence would
    // meet what comes after it out of step and overshoot as the rig fades in, louder than the rig
    // starting afresh. They start afresh (a response loaded meanwhile then plays at once instead
    // of crossfading from the one before). The delays' and reverbs' echoes are what the player
    // played: they ring on, unless a rig change cleared them (resetAllDsp).
    for (auto& node : moduleNodes)
    {
        const auto* n = node.get();
        if (n != delayNodes[0] && n != delayNodes[1] && n != reverbNodes[0] && n != reverbNodes[1])
            node->reset();
    }
}

void AmpEngine::startAfresh() noexcept
{
    // Nothing of the rig before is heard again: not the modules' state, not the cabinets'
    // response histories or the other nodes' own state, nor what a loop's closing cable would read
    // of the block before.
    resetAllDsp();
    restartNodes();
    graph.clearNodeBuffers();
    // The delays and reverbs that began clearing their lines stay held off from the next sample
    // on, also in the rest of a block split here: run meanwhile, they would write into lines
    // half cleared.
    applyNodeSettings(currentSnapshot, true);
    settingsDue = true;
}

void AmpEngine::resetAllDsp() noexcept
{
    for (const auto& module : getModules())
        if (module.reset != nullptr)
            module.reset(*this);

    for (auto* ramp : { &ramps.masterInLevel, &ramps.rigTrimLevel, &ramps.inputGainRamp, &ramps.masterOutLevel })
        ramp->setCurrentAndTargetValue(ramp->getTargetValue());
}

void AmpEngine::noteDelaysAndReverbsThatRun() noexcept
{
    for (size_t i = 0; i < 2; ++i)
    {
        if (delayNodes[i] != nullptr && ! delayNodes[i]->isBypassed())
            delayRanSinceClear[i] = true;
        if (reverbNodes[i] != nullptr && ! reverbNodes[i]->isBypassed())
        {
            const int type = juce::jlimit(0, Kordo::DSP::StereoReverb::numSpaces - 1, (i == 0 ? reverb : reverb2).type);
            reverbSpacesRanSinceClear[i] |= 1u << type;
        }
    }
}

template <int Fixed>
void AmpEngine::finishOutput(juce::AudioBuffer<float>& buffer, int count) noexcept
{
    const int numSamples = Fixed > 0 ? Fixed : count;
    const bool hasRight = buffer.getNumChannels() > 1;
    const bool cleared = buffer.hasBeenCleared();
    // Write pointers only where there is sound: asking for one marks a cleared buffer as not clear.
    float* left = cleared ? nullptr : buffer.getWritePointer(0);
    float* right = cleared || ! hasRight ? nullptr : buffer.getWritePointer(1);

    auto sumOfSquares = [numSamples](const float* samples)
    {
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];
        return sum;
    };
    auto levelOf = [numSamples](double sum) { return static_cast<float>(std::sqrt(sum / numSamples)); };

    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    if (cleared)
    {
    }
    else if (numSamples < 16)
    {
        // The few samples of a split host block: the finiteness test, the ceiling and both sums
        // in one pass, each channel's sum in its own order as below.
        std::uint32_t nonFinite = 0;
        double leftSum = 0.0, rightSum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, left + i, sizeof bits);
            nonFinite |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
            left[i] = holdOutputCeiling(left[i]);
            leftSum += (double) left[i] * left[i];
            if (right != nullptr)
            {
                std::memcpy(&bits, right + i, sizeof bits);
                nonFinite |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
                right[i] = holdOutputCeiling(right[i]);
                rightSum += (double) right[i] * right[i];
            }
        }
        if (nonFinite != 0)
            buffer.clear();
        else if constexpr (Fixed == 1)
        {
            // One sample's root mean square is its size, exactly (see processChunkOf).
            leftLevel = std::abs(left[0]);
            rightLevel = right == nullptr ? leftLevel : std::abs(right[0]);
        }
        else
        {
            leftLevel = levelOf(leftSum);
            rightLevel = right == nullptr ? leftLevel : levelOf(rightSum);
        }
    }
    else if (Kordo::Engine::anyNonFinite(left, numSamples) || (right != nullptr && Kordo::Engine::anyNonFinite(right, numSamples)))
    {
        // One branch-free pass per channel rather than a test per sample.
        buffer.clear();
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = holdOutputCeiling(left[i]);
        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                right[i] = holdOutputCeiling(right[i]);
        leftLevel = levelOf(sumOfSquares(left));
        rightLevel = right == nullptr ? leftLevel : levelOf(sumOfSquares(right));
    }
    meters.outputLevelLeft.store(leftLevel, std::memory_order_relaxed);
    meters.outputLevelRight.store(rightLevel, std::memory_order_relaxed);
}
