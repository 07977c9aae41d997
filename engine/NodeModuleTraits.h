#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

struct ParameterSnapshot;

namespace Kordo::Engine
{
/** How a node wrapper hands a block to its module. The wrappers know modules only through
    these traits, so a module stays a plain class that knows nothing of nodes. */
enum class ModuleCallForm
{
    none,        // no block process the wrappers can call
    mono,        // process(float* samples, int n)
    stereo,      // process(float* left, float* rightOrNull, int n)
    stereoTimed, // process(left, rightOrNull, n, const ParameterSnapshot*, float bpm, double ppq)
    context      // process(const juce::dsp::ProcessContextReplacing<float>&)
};

namespace detail
{
template <typename X, typename = void>
struct HasMonoProcess : std::false_type {};
template <typename X>
struct HasMonoProcess<X, std::void_t<decltype(std::declval<X&>().process(std::declval<float*>(), std::declval<int>()))>>
    : std::true_type {};

template <typename X, typename = void>
struct HasStereoProcess : std::false_type {};
template <typename X>
struct HasStereoProcess<X, std::void_t<decltype(std::declval<X&>().process(
                               std::declval<float*>(), std::declval<float*>(), std::declval<int>()))>>
    : std::true_type {};

template <typename X, typename = void>
struct HasTimedProcess : std::false_type {};
template <typename X>
struct HasTimedProcess<X, std::void_t<decltype(std::declval<X&>().process(
                              std::declval<float*>(), std::declval<float*>(), std::declval<int>(),
                              std::declval<const ParameterSnapshot*>(), std::declval<float>(), std::declval<double>()))>>
    : std::true_type {};

template <typename X, typename = void>
struct HasContextProcess : std::false_type {};
template <typename X>
struct HasContextProcess<X, std::void_t<decltype(std::declval<X&>().process(
                                std::declval<const juce::dsp::ProcessContextReplacing<float>&>()))>>
    : std::true_type {};

template <typename X, typename = void>
struct HasSpecPrepare : std::false_type {};
template <typename X>
struct HasSpecPrepare<X, std::void_t<decltype(std::declval<X&>().prepare(std::declval<const juce::dsp::ProcessSpec&>()))>>
    : std::true_type {};

template <typename X, typename = void>
struct HasRatePrepare : std::false_type {};
template <typename X>
struct HasRatePrepare<X, std::void_t<decltype(std::declval<X&>().prepare(std::declval<double>()))>>
    : std::true_type {};

// A module speaks for itself to the wrappers through two optional constants:
// `reportsGainToNode` (its node publishes the module's gain as the node's gain reduction) and
// `preparedByNodeWithBlockSize` (its node prepares it with prepare(blockSize, rate)).
template <typename X, typename = void>
struct ReportsGainToNode : std::false_type {};
template <typename X>
struct ReportsGainToNode<X, std::void_t<decltype(X::reportsGainToNode)>> : std::bool_constant<X::reportsGainToNode> {};

template <typename X, typename = void>
struct PreparedWithBlockSize : std::false_type {};
template <typename X>
struct PreparedWithBlockSize<X, std::void_t<decltype(X::preparedByNodeWithBlockSize)>>
    : std::bool_constant<X::preparedByNodeWithBlockSize> {};

template <typename X, typename = void>
struct HasGetCurrentGain : std::false_type {};
template <typename X>
struct HasGetCurrentGain<X, std::void_t<decltype(float(std::declval<const X&>().getCurrentGain()))>> : std::true_type {};

template <typename X, typename = void>
struct HasGetGain : std::false_type {};
template <typename X>
struct HasGetGain<X, std::void_t<decltype(float(std::declval<const X&>().getGain()))>> : std::true_type {};

template <typename X, typename = void>
struct HasGainField : std::false_type {};
template <typename X>
struct HasGainField<X, std::void_t<decltype(float(std::declval<const X&>().gain))>> : std::true_type {};
} // namespace detail

/** What the wrappers may do with a module of class X. The call form follows the module's own
    process signature (a module offers exactly one of them); prepare is called by the wrapper for
    modules whose prepare takes a ProcessSpec or the sample rate alone, and with (512, rate) for a
    module that asks for it; modules whose prepare takes other arguments are prepared by the engine. */
template <typename X>
struct ModuleTraits
{
    static constexpr ModuleCallForm callForm =
        detail::HasTimedProcess<X>::value     ? ModuleCallForm::stereoTimed
        : detail::HasContextProcess<X>::value ? ModuleCallForm::context
        : detail::HasStereoProcess<X>::value  ? ModuleCallForm::stereo
        : detail::HasMonoProcess<X>::value    ? ModuleCallForm::mono
                                              : ModuleCallForm::none;

    /** The oversampled wrapper runs a module only through a one-channel form. */
    static constexpr bool runsOversampled = callForm == ModuleCallForm::mono || callForm == ModuleCallForm::context;

    static constexpr bool reportsGateGain = detail::ReportsGainToNode<X>::value;
};

/** The wrapper's share of preparing a module, for the given (possibly oversampled) rate. */
template <typename X>
void prepareModuleForNode(X& module, double sampleRate, int blockSize, int numChannels)
{
    if constexpr (detail::PreparedWithBlockSize<X>::value)
        module.prepare(512, sampleRate);
    else if constexpr (detail::HasSpecPrepare<X>::value)
        module.prepare(juce::dsp::ProcessSpec { sampleRate, static_cast<juce::uint32>(juce::jmax(0, blockSize)),
                                                static_cast<juce::uint32>(juce::jmax(1, numChannels)) });
    else if constexpr (detail::HasRatePrepare<X>::value)
        module.prepare(sampleRate);
    else
        juce::ignoreUnused(module, sampleRate, blockSize, numChannels);
}

/** The gain factor a gain-reporting module (the noise gate) currently applies, 0 .. 1. */
template <typename X>
float readGateGain(const X& gate) noexcept
{
    float gain = 1.0f;
    if constexpr (detail::HasGetCurrentGain<X>::value)
        gain = static_cast<float>(gate.getCurrentGain());
    else if constexpr (detail::HasGetGain<X>::value)
        gain = static_cast<float>(gate.getGain());
    else if constexpr (detail::HasGainField<X>::value)
        gain = static_cast<float>(gate.gain);
    else
        static_assert(detail::HasGainField<X>::value,
                      "A module that reports its gain to its node needs getCurrentGain(), getGain() or a public gain field");
    return std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
}
} // namespace Kordo::Engine
