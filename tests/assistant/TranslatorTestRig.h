#pragma once

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace varn::test
{
/** A real processor (on the heap, temporary HOME) and the translator its assistant owns. */
class TranslatorTest : public ::testing::Test
{
protected:
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    Kordo::AI::RigStateTranslator& translator = processor->aiController->getTranslator();
    juce::ValueTree& tree = processor->apvts.state;

    float value(const juce::String& id) { return getParameterValue(*processor, id); }
    void set(const juce::String& id, float plain) { setParameterValue(*processor, id, plain); }

    /** Every parameter value and tree property, for "nothing changed" checks. */
    juce::String stateXml() { return processor->apvts.copyState().toXmlString(); }

    /** Normalised values compared; a choice with a single entry normalises to NaN everywhere. */
    static bool sameNormalised(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-6f; }

    Kordo::AI::ApplyResult apply(const juce::String& text) { return translator.applyJsonResponse(text); }
};
} // namespace varn::test
