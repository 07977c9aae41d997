#pragma once

#include "dsp/amp/AcousticBodySimulator.h"
#include "dsp/amp/IirFilterPair.h"
#include "engine/PartitionedConvolution.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Kordo::DSP
{
/** Re-voices the player's pickup toward another pickup character: one filter chain undoes the
    source's signature, a second imposes the target's, a small dynamics stage adds the target's
    touch response and an automatic level match keeps the loudness. Target 7 ("Acoustic Sim")
    turns the same object into the acoustic simulator. */
class SourceProfiler
{
public:
    enum Profile
    {
        humbucker = 0,
        singleCoil = 1,
        p90 = 2,
        activePickup = 3,
        strat = 4,
        tele = 5,
        paf = 6,
        acousticSim = 7,
        numProfiles = 8
    };

    /** The values a pickup brings, used both to undo a source and to impose a target. */
    struct ProfileValues
    {
        float resonanceHz, resonanceQ, resonanceDb;
        float highShelfHz, highShelfDb;
        float midHz, midDb;
        float lowShelfHz, lowShelfDb;
        float levelDb;
        float dynamics;
    };

    static ProfileValues getProfile(int index) noexcept;
    static float getMaximumLevelMatchGain(int target) noexcept;

    SourceProfiler();

    /** Message thread: sizes buffers, prepares the acoustic stages and forces the next update.
        The body response is made for a new rate here and kept while the rate stays; at the same
        rate and block size nothing is freed or allocated. */
    void prepare(int maximumBlockSize, double newSampleRate);

    /** Ignored until prepared; returns early unless something moved. Safe on the audio thread. */
    void updateParameters(int source, int target, int pickupType, const std::array<float, 10>& acousticEqDb,
                          bool notchEnabled, float profileDepth, float cableCapacitance, float deColoration,
                          float pickSnap, float bodyPump, float woodResonance, float notchFrequency,
                          float piezoMicBlend, bool phaseInvert, float boostDb) noexcept;

    /** In place; right is null for a one-channel node. */
    void process(float* left, float* right, int numSamples) noexcept;

    /** Clears the re-voicing filters, the followers and the body convolution. */
    void reset() noexcept;

    bool isActive() const noexcept { return active; }
    bool isBodyLoaded() const noexcept { return bodyLoaded; }
    float getLevelMatchTarget() const noexcept { return levelMatchGain.getTargetValue(); }
    float getLevelMatchGain() const noexcept { return levelMatchGain.getCurrentValue(); }
    float getOutputGainTarget() const noexcept { return outputGain.getTargetValue(); }
    float getAttackEmphasis() const noexcept { return attackEmphasis; }
    float getTargetResonanceHz() const noexcept { return appliedTargetResonanceHz; }
    float getTargetResonanceQ() const noexcept { return appliedTargetResonanceQ; }
    int getBodyConvolutionSize() const noexcept { return bodyConvolution.getResponseLength(); }
    /** Any thread: the length of the body response made last, which the acoustic simulator rings. */
    int getBodyResponseLength() const noexcept { return bodyConvolution.getNewestResponseLength(); }

private:
    void designDecoloration(int pickupType, float depth, float deColoration) noexcept;
    void setFilters(const ProfileValues& src, const ProfileValues& tgt, float depth, float capacitance,
                    float lowestResonanceHz, float levelOffsetDb) noexcept;
    void processChunk(float* left, float* right, int numSamples) noexcept;

    IirFilterPair sourceResonance, targetResonance;
    IirFilterPair sourceMid, targetMid;
    IirFilterPair sourceHighShelf, targetHighShelf;
    IirFilterPair sourceLowShelf, targetLowShelf;
    juce::SmoothedValue<float> outputGain { 1.0f };
    juce::SmoothedValue<float> inputRmsFast { 0.01f }, inputRmsSlow { 0.01f };
    juce::SmoothedValue<float> outputRmsFast { 0.01f }, outputRmsSlow { 0.01f };
    juce::SmoothedValue<float> levelMatchGain { 1.0f };
    // Zero latency, no thread of its own: the body response is made and handed over in prepare.
    Engine::PartitionedConvolution bodyConvolution;
    double bodyRate = 0.0; // the rate the installed body response was made for; 0 before the first
    juce::AudioBuffer<float> workBuffer;
    bool bodyLoaded = false;
    double sampleRate = 44100.0;
    bool prepared = false;
    bool active = false;
    float levelEnvelope = 0.0f;
    float brightnessEnvelope = 0.0f;
    IirFilterPair brightnessDetector; // its left filter only
    float dynamicsSign = 0.0f;
    float dynamicsAmount = 0.0f;
    float attackEmphasis = 0.0f;
    float transientFast = 0.0f;
    float transientSlow = 0.0f;

    // Every argument of the last accepted update.
    struct LastApplied
    {
        int source = -1, target = -1, pickupType = -1;
        std::array<float, 10> eq {};
        bool notchEnabled = false;
        float depth = 0.0f, capacitance = 0.0f, deColoration = 0.0f, pickSnap = 0.0f, bodyPump = 0.0f,
              woodResonance = 0.0f, notchFrequency = 0.0f, blend = 0.0f, boostDb = 0.0f;
        bool phaseInvert = false;
    } last;
    bool needsUpdate = true;
    float depthApplied = 0.0f;
    float boostApplied = 0.0f;
    float appliedTargetResonanceHz = 0.0f;
    float appliedTargetResonanceQ = 0.0f;

    // Follower coefficients, derived from the rate in prepare.
    float levelAttack = 0.0f, levelRelease = 0.0f;
    float brightAttack = 0.0f, brightRelease = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float slowAttack = 0.0f, slowRelease = 0.0f;

    IirFilterPair decolorNotch, decolorBell;
    AcousticBodySimulator acousticSimulator;
};
} // namespace Kordo::DSP
