#include "engine/SignalGraph.h"

#include "engine/LoopSaturation.h"
#include "engine/NodeMeter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Kordo::Engine
{
namespace
{
// Source and destination are always different buffers (an input and some node's output): with
// no overlap test the few samples of a split host block go straight to the scalar loop.
void graphAddInto(float* __restrict to, const float* __restrict from, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        to[i] += from[i];
}

/** Sums source into destination channel by channel, wrapping the source's channels: a mono source
    feeds every channel of a stereo input, a stereo source feeding a mono input gives its left. */
void sumInto(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
             int numSamples) noexcept
{
    const int sourceChannels = source.getNumChannels();
    if (source.hasBeenCleared())
        return;
    // A plain loop rather than the framework's add: its set-up costs more than a few samples
    // (hosts that split their blocks), and a cleared destination holds zeros, so adding to it
    // is the same as copying.
    for (int ch = 0; ch < destination.getNumChannels(); ++ch)
    {
        // Channels wrap; a division per channel costs more than a one-sample block's sum.
        const int from = ch < sourceChannels ? ch : ch % sourceChannels;
        graphAddInto(destination.getWritePointer(ch), source.getReadPointer(from), numSamples);
    }
}

/** sumInto for an edge that closes a feedback loop: the source comes in through the loop's
    saturating stage. */
void sumSaturatedInto(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                      int numSamples) noexcept
{
    const int sourceChannels = source.getNumChannels();
    if (source.hasBeenCleared())
        return;
    for (int ch = 0; ch < destination.getNumChannels(); ++ch)
    {
        float* to = destination.getWritePointer(ch);
        const float* from = source.getReadPointer(ch < sourceChannels ? ch : ch % sourceChannels);
        for (int i = 0; i < numSamples; ++i)
            to[i] += LoopSaturation::apply(from[i]);
    }
}

// Below this many samples (hosts splitting their blocks) a vector loop's set-up costs more than
// the samples.
constexpr int graphShortBlock = 16;

#if defined(__GNUC__) && ! defined(__clang__)
 #define VARN_GRAPH_SCALAR __attribute__((noinline, optimize("no-tree-vectorize")))
#else
 #define VARN_GRAPH_SCALAR
#endif

/** A short block's copy-in: every channel of to gets 0 + its source channel (channels wrap). */
VARN_GRAPH_SCALAR void graphCopyShort(float* const* to, int toChannels, const float* const* from, int fromChannels,
                                      int numSamples) noexcept
{
    for (int ch = 0; ch < toChannels; ++ch)
    {
        float* __restrict out = to[ch];
        const float* __restrict in = from[ch < fromChannels ? ch : ch % fromChannels];
        for (int i = 0; i < numSamples; ++i)
            out[i] = 0.0f + in[i];
    }
}

/** What the framework's copy between non-clear channels gives, with the few samples of a split
    host block in a plain loop: the library call and its set-up cost more than they do. */
void graphCopyChannel(juce::AudioBuffer<float>& destination, int destinationChannel,
                      const juce::AudioBuffer<float>& source, int sourceChannel, int numSamples) noexcept
{
    float* __restrict to = destination.getWritePointer(destinationChannel); // flags it not clear
    const float* __restrict from = source.getReadPointer(sourceChannel);
    if (numSamples >= graphShortBlock)
        juce::FloatVectorOperations::copy(to, from, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
            to[i] = from[i];
}

#if defined(__GNUC__)
 #define VARN_GRAPH_OUT_OF_LINE __attribute__((noinline))
#else
 #define VARN_GRAPH_OUT_OF_LINE
#endif

/** Every channel of destination gets its source channel (channels wrap), as graphCopyChannel copies
    it. Kept out of line, so that the one-sample case below keeps none of its set-up. */
VARN_GRAPH_OUT_OF_LINE void graphCopyChannelsLonger(juce::AudioBuffer<float>& destination,
                                                    const juce::AudioBuffer<float>& source, int numChannels,
                                                    int numSamples) noexcept
{
    const int sourceChannels = source.getNumChannels();
    for (int ch = 0; ch < numChannels; ++ch)
        graphCopyChannel(destination, ch, source, ch < sourceChannels ? ch : ch % sourceChannels, numSamples);
}

/** graphCopyChannelsLonger, with a one-sample block (a host splitting at every sample) as plain
    stores: built into one loop with the longer copy, it paid that copy's set-up on every channel. */
inline void graphCopyChannels(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                              int numChannels, int numSamples) noexcept
{
    if (numSamples != 1)
    {
        graphCopyChannelsLonger(destination, source, numChannels, numSamples);
        return;
    }
    const int sourceChannels = source.getNumChannels();
    for (int ch = 0; ch < numChannels; ++ch)
        destination.getWritePointer(ch)[0] = source.getReadPointer(ch < sourceChannels ? ch : ch % sourceChannels)[0];
}

/** graphCopyShort for an input of one or two channels, every input of a rig, without the walk
    over the channels and their wrapping: right is null for a mono input, and fromRight is the
    source channel the right one takes. */
VARN_GRAPH_SCALAR void graphCopyShortPair(float* __restrict left, float* __restrict right,
                                          const float* __restrict fromLeft, const float* __restrict fromRight,
                                          int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        left[i] = 0.0f + fromLeft[i];
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            right[i] = 0.0f + fromRight[i];
}

bool holds(const juce::AudioBuffer<float>* buffer, int numSamples) noexcept
{
    return buffer != nullptr && buffer->getNumSamples() >= numSamples;
}

const juce::AudioBuffer<float>* graphEdgeSource(const SignalGraph::ProcessingOrder& order,
                                                const SignalGraph::InputEdge& edge) noexcept
{
    if (edge.sourceEntry >= 0)
        return order[static_cast<size_t>(edge.sourceEntry)].handedOn;
    return edge.source != nullptr ? edge.source->getOutputBuffer() : nullptr;
}

juce::AudioBuffer<float>* graphEdgeDestination(const SignalGraph::ProcessedNode& entry,
                                               const SignalGraph::InputEdge& edge) noexcept
{
    return edge.destination != nullptr ? edge.destination : entry.node->getInputBuffer(edge.destinationPort);
}

template <bool destinationKnown = false>
bool graphCopiesIn(const juce::AudioBuffer<float>* source, juce::AudioBuffer<float>* destination,
                   int numSamples) noexcept;

/** A node with one input buffer and one edge into it gets its source written in: the same
    samples as clearing the input and summing the source into it, over the samples the block reads,
    without the clear. Returns false, having written nothing, where the clear and the sum must run (a
    silent or unusable source, or a node reading its own buffer). */
bool graphCopiesOnlyInput(const SignalGraph::ProcessingOrder& order, const SignalGraph::ProcessedNode& entry,
                          int numSamples) noexcept
{
    if (entry.copyInSource != nullptr)
        return graphCopiesIn(entry.copyInSource->handedOn, entry.copyInDestination, numSamples);
    if (! entry.singleInputBuffer || entry.inputs.size() != 1)
        return false;
    const auto& edge = entry.inputs.front();
    if (edge.source == nullptr || edge.closesLoop)
        return false;
    return graphCopiesIn(graphEdgeSource(order, edge), graphEdgeDestination(entry, edge), numSamples);
}

/** A running node that copies its one input in from an earlier entry (not master_in): what
    the pass's general path does for it when its copy succeeds, with none of the other cases'
    tests. Returns false, having changed nothing but the hand-over (which the general path sets
    alike), where the general path must decide. */
inline bool graphRunsCopyingIn(const SignalGraph::ProcessedNode& entry, int numSamples) noexcept
{
    auto* own = entry.output;
    entry.handedOn = own;
    return own->getNumSamples() >= numSamples
           && graphCopiesIn<true>(entry.copyInSource->handedOn, entry.copyInDestination, numSamples);
}

/** Works out entry's one-sample copy-in from source for the layout count given: where the copy
    would run (everything graphCopiesIn tests but the source's clear flag, which changes from pass
    to pass) into one or two channels, the channels it reads and writes; else none, and the pass
    takes the general way. The destination's clear flag is left as it is: the copy sets it. */
VARN_GRAPH_OUT_OF_LINE void graphPlanCopyIn(const SignalGraph::ProcessedNode& entry,
                                            const juce::AudioBuffer<float>* source, std::uint32_t layout) noexcept
{
    entry.copyPlanSource = source;
    entry.copyPlanLayout = layout;
    entry.copyPlanFrom[0] = entry.copyPlanFrom[1] = nullptr;
    entry.copyPlanTo[0] = entry.copyPlanTo[1] = nullptr;
    const auto* destination = entry.copyInDestination;
    if (! holds(source, 1) || ! holds(destination, 1) || ! holds(entry.output, 1) || source == destination)
        return;
    const int sourceChannels = source->getNumChannels();
    const int toChannels = destination->getNumChannels();
    if (sourceChannels == 0 || toChannels == 0 || toChannels > 2)
        return;
    // Read pointers: asking for write pointers would flag the input not clear before any copy.
    const float* const* to = destination->getArrayOfReadPointers();
    const float* const* from = source->getArrayOfReadPointers();
    entry.copyPlanFrom[0] = from[0];
    entry.copyPlanTo[0] = const_cast<float*>(to[0]);
    if (toChannels == 2)
    {
        entry.copyPlanFrom[1] = from[sourceChannels > 1 ? 1 : 0];
        entry.copyPlanTo[1] = const_cast<float*>(to[1]);
    }
}

/** graphRunsCopyingIn for a one-sample block: the copy-in worked out once for the buffer the
    source hands on (again only when that buffer or the layout changes), then only the source's
    clear flag and the stores, the same samples and flags as graphCopiesIn gives. */
inline bool graphRunsCopyingInOne(const SignalGraph::ProcessedNode& entry, std::uint32_t layout) noexcept
{
    const auto* source = entry.copyInSource->handedOn;
    if (source != entry.copyPlanSource || layout != entry.copyPlanLayout)
        graphPlanCopyIn(entry, source, layout);
    entry.handedOn = entry.output;
    float* const left = entry.copyPlanTo[0];
    if (left == nullptr || source->hasBeenCleared())
        return graphRunsCopyingIn(entry, 1);
    entry.copyInDestination->setNotClear();
    left[0] = 0.0f + entry.copyPlanFrom[0][0];
    if (float* const right = entry.copyPlanTo[1])
        right[0] = 0.0f + entry.copyPlanFrom[1][0];
    return true;
}

/** graphCopiesIn's copy for any block but a one-sample one into one or two channels: kept out of
    line, so that the pass keeps none of its set-up. */
VARN_GRAPH_OUT_OF_LINE void graphCopyInLonger(float* const* to, int toChannels, const float* const* from,
                                              int sourceChannels, int numSamples) noexcept
{
    if (numSamples < graphShortBlock)
    {
        if (toChannels <= 2)
            graphCopyShortPair(to[0], toChannels == 2 ? to[1] : nullptr, from[0], from[sourceChannels > 1 ? 1 : 0],
                               numSamples);
        else
            graphCopyShort(to, toChannels, from, sourceChannels, numSamples);
        return;
    }
    for (int ch = 0; ch < toChannels; ++ch)
    {
        float* __restrict out = to[ch];
        const float* __restrict in = from[ch < sourceChannels ? ch : ch % sourceChannels];
        for (int i = 0; i < numSamples; ++i)
            out[i] = 0.0f + in[i];
    }
}

/** Writes source into destination as graphCopiesOnlyInput describes, or returns false having
    written nothing. destinationKnown: the destination is an input buffer resolved when the order
    was built, never null. */
template <bool destinationKnown>
inline bool graphCopiesIn(const juce::AudioBuffer<float>* source, juce::AudioBuffer<float>* destination,
                          int numSamples) noexcept
{
    const bool destinationHolds = destinationKnown ? destination->getNumSamples() >= numSamples
                                                   : holds(destination, numSamples);
    if (! holds(source, numSamples) || ! destinationHolds || source == destination
        || source->hasBeenCleared())
        return false;
    const int sourceChannels = source->getNumChannels();
    const int toChannels = destination->getNumChannels();
    if (sourceChannels == 0 || toChannels == 0)
        return false;

    // Added to zero, exactly as the sum into a cleared input gives it (a -0 arrives as +0), which
    // also keeps the few samples of a split block out of a library copy.
    float* const* to = destination->getArrayOfWritePointers(); // flags it not clear
    const float* const* from = source->getArrayOfReadPointers();
    if (numSamples == 1 && toChannels <= 2)
    {
        // A host splitting at every sample: the two stores here cost less than the call.
        to[0][0] = 0.0f + from[0][0];
        if (toChannels == 2)
            to[1][0] = 0.0f + from[sourceChannels > 1 ? 1 : 0][0];
        return true;
    }
    graphCopyInLonger(to, toChannels, from, sourceChannels, numSamples);
    return true;
}

// The buffer the pass scanned last for a node handing it on, and its finite peak (or -1).
struct GraphScannedSource
{
    const juce::AudioBuffer<float>* buffer = nullptr;
    float peak = 0.0f;
};

/** The usual switched-off pedal, its switch found on: a plain pass-on needs only its source's
    scan (taken once per buffer and pass: a row shares its head's), its sizes and its meter.
    Returns false, having changed nothing but the scan, which stays true of that buffer for the
    pass, where graphPassesOn must decide (an unusable source, a NaN or infinity, channels that do
    not suit). */
inline bool graphPassesOnScanned(const SignalGraph::ProcessedNode& entry, int numSamples,
                                 GraphScannedSource& lastScan) noexcept
{
    const auto* source = entry.passOnSource->handedOn;
    const auto* own = entry.output;
    if (source == nullptr || own->getNumSamples() < numSamples)
        return false;
    const int sourceChannels = source->getNumChannels();
    if (sourceChannels != own->getNumChannels() && sourceChannels != 1)
        return false;
    // lastScan.buffer is only ever a usable buffer of this pass; any other source is checked
    // as graphPassesOn checks it before it is scanned.
    if (source != lastScan.buffer)
    {
        if (source->getNumSamples() < numSamples || sourceChannels == 0)
            return false;
        lastScan = { source, numSamples == 1 ? finitePeakOrMinusOne(*source, 1)
                                             : finitePeakOrMinusOne(*source, numSamples) };
    }
    if (lastScan.peak < 0.0f)
        return false;
    entry.passOnMeter->pushBlockPeak(lastScan.peak);
    entry.handedOn = source;
    return true;
}

/** graphPassesOnAlongRow's walk, with whether the source is mono known: a mono source suits every
    member, so the channel test leaves the loop. laidOut: every member holds the block and suits
    the source, so only the switches stop the walk. */
template <bool monoSource, bool laidOut, bool sharesRelease = false>
inline size_t graphWalkRow(const SignalGraph::ProcessedNode& entry, int numSamples,
                           const juce::AudioBuffer<float>* source, float peak) noexcept
{
    const int sourceChannels = source->getNumChannels();
    const auto* member = entry.rowAfter.data();
    const auto* const end = member + entry.rowAfter.size();
    NodePeakMeter::RowPush previous;
    if (sharesRelease)
        previous.heldBits = NodePeakMeter::noHeldEnvelope;
    for (; member != end; ++member)
    {
        if (! member->passOnSwitch->load(std::memory_order_relaxed))
            break;
        if (! laidOut)
        {
            const auto* own = member->output;
            if (own->getNumSamples() < numSamples || (! monoSource && own->getNumChannels() != sourceChannels))
                break;
        }
        if (sharesRelease)
            member->meter->pushReleasedPeakAlongRowSharingRelease(peak, previous);
        else
            member->meter->pushReleasedPeakAlongRow(peak, previous);
    }
    const auto count = static_cast<size_t>(member - entry.rowAfter.data());
    // Only the next member reads a member's hand-over, inside the row, except for the last one
    // passing on: whatever comes after reads that.
    if (count > 0)
        member[-1].entry->handedOn = source;
    return count;
}

/** Reads the sizes of the outputs of the row after entry again, for the layout count given. */
VARN_GRAPH_OUT_OF_LINE void graphReadRowLayout(const SignalGraph::ProcessedNode& entry, std::uint32_t layout) noexcept
{
    int shortest = std::numeric_limits<int>::max();
    int channels = entry.rowAfter.empty() ? 0 : entry.rowAfter.front().output->getNumChannels();
    bool sharesRelease = true;
    for (const auto& member : entry.rowAfter)
    {
        shortest = std::min(shortest, member.output->getNumSamples());
        if (member.output->getNumChannels() != channels)
            channels = 0;
        // Compared as bits, as the row's pushes compare them.
        const double first = entry.rowAfter.front().meter->getReleaseCoefficient();
        const double own = member.meter->getReleaseCoefficient();
        sharesRelease = sharesRelease && std::memcmp(&first, &own, sizeof own) == 0;
    }
    entry.rowShortestOutput = shortest;
    entry.rowChannels = channels;
    entry.rowSharesRelease = sharesRelease;
    entry.rowLayoutCount = layout;
}

/** graphPassesOnAlongRow for any row: reads the row's layout again where it is out of date and
    walks it with the tests its layout leaves. Kept out of line, so that the usual row's walk
    below carries none of it. */
VARN_GRAPH_OUT_OF_LINE size_t graphPassesOnAlongAnyRow(const SignalGraph::ProcessedNode& entry, int numSamples,
                                                       const GraphScannedSource& lastScan, std::uint32_t layout) noexcept
{
    if (entry.rowLayoutCount != layout)
        graphReadRowLayout(entry, layout);
    const auto* source = lastScan.buffer;
    const int sourceChannels = source->getNumChannels();
    const bool mono = sourceChannels == 1;
    if (numSamples <= entry.rowShortestOutput && (mono || sourceChannels == entry.rowChannels))
        return entry.rowSharesRelease ? graphWalkRow<true, true, true>(entry, numSamples, source, lastScan.peak)
                                      : graphWalkRow<true, true>(entry, numSamples, source, lastScan.peak);
    return mono ? graphWalkRow<true, false>(entry, numSamples, source, lastScan.peak)
                : graphWalkRow<false, false>(entry, numSamples, source, lastScan.peak);
}

#if defined(__GNUC__)
 #define VARN_GRAPH_INLINE __attribute__((always_inline)) inline
#else
 #define VARN_GRAPH_INLINE inline
#endif

/** Carries a hand-over on along the row of switched-off pedals after entry, which has just handed
    on the buffer the pass scanned last: each of them would find exactly what graphPassesOnScanned
    checks, so only its switch, its sizes and its meter are left, and only its switch and meter
    where the row's outputs, read once per layout, all hold the block and suit the source. Returns
    how many passed on; the walk goes on after them. */
VARN_GRAPH_INLINE size_t graphPassesOnAlongRow(const SignalGraph::ProcessedNode& entry, int numSamples,
                                               const GraphScannedSource& lastScan, std::uint32_t layout) noexcept
{
    if (entry.rowAfter.empty())
        return 0;
    const int sourceChannels = lastScan.buffer->getNumChannels();
    if (entry.rowLayoutCount == layout && entry.rowSharesRelease && numSamples <= entry.rowShortestOutput
        && (sourceChannels == 1 || sourceChannels == entry.rowChannels))
        return graphWalkRow<true, true, true>(entry, numSamples, lastScan.buffer, lastScan.peak);
    return graphPassesOnAlongAnyRow(entry, numSamples, lastScan, layout);
}

/** Lets a node that would only copy its one input hand its source's buffer on instead: its
    readers sum from that directly. A mono node's source must be mono as well, since it would keep
    only the left of a stereo one; a NaN or infinity in the source takes the node's own path, which
    scrubs. Returns false when the node must run. */
bool graphPassesOn(const SignalGraph::ProcessedNode& entry,
                   const juce::AudioBuffer<float>* own, int numSamples, GraphScannedSource& lastScan) noexcept
{
    if (! entry.mayPassOn)
        return false;
    const bool passes = entry.passOnSwitch != nullptr ? entry.passOnSwitch->load(std::memory_order_relaxed)
                                                      : entry.node->passesInputOnUnchanged();
    if (! passes || ! holds(own, numSamples))
        return false;

    const juce::AudioBuffer<float>* source = nullptr;
    if (entry.passOnSource != nullptr)
    {
        source = entry.passOnSource->handedOn;
        if (! holds(source, numSamples) || source->getNumChannels() == 0)
            source = nullptr;
        else if (source->getNumChannels() != own->getNumChannels() && source->getNumChannels() != 1)
            return false;
    }
    // A row of switched-off pedals all hand on the same buffer, which only its own node writes,
    // once per pass: it is scanned once.
    if (source != nullptr && source != lastScan.buffer)
        lastScan = { source, numSamples == 1 ? finitePeakOrMinusOne(*source, 1)
                                             : finitePeakOrMinusOne(*source, numSamples) };
    const float peak = source != nullptr ? lastScan.peak : 0.0f;
    if (peak < 0.0f)
        return false;
    if (entry.passOnMeter != nullptr)
        entry.passOnMeter->pushBlockPeak(peak);
    else
        entry.node->notePassedOn(peak);
    entry.handedOn = source;
    return true;
}
/** The pass's walk over the order, for blocks of Fixed samples (0: count samples). */
template <int Fixed>
void graphRunOrder(const SignalGraph::ProcessingOrder& orderRef, const SignalNode* masterIn, int count,
                   juce::MidiBuffer& midi, float bpm, double ppqPosition, std::uint32_t layout) noexcept
{
    const int numSamples = Fixed > 0 ? Fixed : count;
    const auto* order = &orderRef;
    GraphScannedSource lastScan;
    // Walked by pointer: the pointers stay in registers across the nodes' calls, where an index
    // into the order would have the order's storage loaded again after every call.
    const auto* const end = order->data() + order->size();
    for (const auto* place = order->data(); place != end; ++place)
    {
        const auto& entry = *place;
        // Most running nodes: not passing on, they copy their input in and run.
        if (entry.copiesIn)
        {
            auto* node = entry.node;
            const bool passes = entry.runSwitch != nullptr ? entry.runSwitch->load(std::memory_order_relaxed)
                                                           : node->passesInputOnUnchanged();
            if (! passes
                && (numSamples == 1 ? graphRunsCopyingInOne(entry, layout) : graphRunsCopyingIn(entry, numSamples)))
            {
                node->process(numSamples, midi, bpm, ppqPosition);
                continue;
            }
        }
        // A node naming its switch and found switched on runs: nothing to decide about passing on.
        bool mayHandOn = true;
        if (entry.plainPassOn)
        {
            if (! entry.passOnSwitch->load(std::memory_order_relaxed))
                mayHandOn = false;
            else if (graphPassesOnScanned(entry, numSamples, lastScan))
            {
                place += graphPassesOnAlongRow(entry, numSamples, lastScan, layout);
                continue;
            }
        }
        auto* node = entry.node;
        if (node == nullptr)
            continue;
        auto* own = entry.output != nullptr ? entry.output : node->getOutputBuffer();
        if (mayHandOn && graphPassesOn(entry, own, numSamples, lastScan))
        {
            if (entry.handedOn != nullptr && entry.handedOn == lastScan.buffer)
                place += graphPassesOnAlongRow(entry, numSamples, lastScan, layout);
            continue;
        }
        entry.handedOn = own;
        const bool runs = holds(own, numSamples);

        // master_in keeps the host signal written above. Compared by pointer: several nodes build
        // their ID text on every getId call, which would allocate on the audio thread.
        if (node != masterIn)
        {
            if (runs && graphCopiesOnlyInput(*order, entry, numSamples))
            {
                node->process(numSamples, midi, bpm, ppqPosition);
                continue;
            }
            node->clearInputs();
        }

        if (! runs)
            continue;

        for (const auto& edge : entry.inputs)
        {
            if (edge.source == nullptr)
                continue;
            const auto* sourceBuffer = graphEdgeSource(*order, edge);
            auto* destinationBuffer = graphEdgeDestination(entry, edge);
            if (! holds(sourceBuffer, numSamples) || ! holds(destinationBuffer, numSamples)
                || sourceBuffer->getNumChannels() == 0 || destinationBuffer->getNumChannels() == 0)
                continue;
            if (edge.closesLoop)
                sumSaturatedInto(*destinationBuffer, *sourceBuffer, numSamples);
            else
                sumInto(*destinationBuffer, *sourceBuffer, numSamples);
        }

        node->process(numSamples, midi, bpm, ppqPosition);
    }

}
} // namespace

void SignalGraph::clearNodeBuffers() noexcept
{
    for (const auto& entry : *currentOrder.load())
    {
        auto* node = entry.node;
        if (node == nullptr)
            continue;
        node->clearInputs();
        if (auto* output = entry.output != nullptr ? entry.output : node->getOutputBuffer())
            output->clear();
        entry.handedOn = nullptr;
    }
}

void SignalGraph::process(juce::AudioBuffer<float>& buffer, int numSamples, juce::MidiBuffer& midi,
                          float bpm, double ppqPosition) noexcept
{
    // One load per pass: a rebuild that publishes meanwhile is picked up by the next block, and
    // the order loaded here outlives this block by the deletion queue's grace period.
    const auto* order = currentOrder.load();
    auto* masterIn = getMasterInNode();
    auto* masterOut = getMasterOutNode();

    const int hostChannels = buffer.getNumChannels();

    if (masterIn != nullptr && hostChannels > 0)
    {
        auto* input = cachedMasterInInput.load(std::memory_order_relaxed);
        if (holds(input, numSamples))
        {
            // A silent host block keeps everything downstream flagged clear; otherwise every
            // channel is written over the block's length, which is all any node reads (clearing
            // the whole prepared length first cost single-sample blocks dearly).
            if (buffer.hasBeenCleared())
                input->clear();
            else if (numSamples > 0)
                graphCopyChannels(*input, buffer, input->getNumChannels(), numSamples);
        }
    }

    // No node reads the host buffer: it is cleared where the pass leaves it, unless master_out's
    // samples are about to cover all of it anyway (the same samples and the same clear flag).
    if (order == nullptr || order->empty())
    {
        buffer.clear();
        return;
    }

    // A host splitting at every sample runs the walk built for one sample: its length known, the
    // tests on it fold away and one register fewer is held across the nodes' calls.
    const auto layout = layoutCount.load(std::memory_order_relaxed);
    if (numSamples == 1)
        graphRunOrder<1>(*order, masterIn, 1, midi, bpm, ppqPosition, layout);
    else
        graphRunOrder<0>(*order, masterIn, numSamples, midi, bpm, ppqPosition, layout);
    // The nodes' levels of this pass are out; only this thread writes the count.
    passes.store(passes.load(std::memory_order_relaxed) + 1, std::memory_order_release);

    const auto* output = masterOut != nullptr && hostChannels > 0 ? cachedMasterOutOutput.load(std::memory_order_relaxed)
                                                                  : nullptr;
    if (! holds(output, numSamples) || output->getNumChannels() == 0 || output->hasBeenCleared()
        || numSamples <= 0 || numSamples != buffer.getNumSamples())
    {
        buffer.clear();
        if (holds(output, numSamples) && output->getNumChannels() > 0 && ! output->hasBeenCleared())
            for (int ch = 0; ch < hostChannels; ++ch)
                buffer.copyFrom(ch, 0, *output, ch % output->getNumChannels(), 0, numSamples);
        return;
    }

    graphCopyChannels(buffer, *output, hostChannels, numSamples);
}
} // namespace Kordo::Engine
