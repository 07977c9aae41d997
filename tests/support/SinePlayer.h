#pragma once

// A steady sine played through a processor in host blocks of one size, as a listener's test tone:
// the sine's phase follows the sample count, so two players started at the same sample feed the
// same input, whichever blocks came before.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace varn::test
{
class SinePlayer
{
public:
    /** `startAt`: the sample of the sine the first block starts with. */
    SinePlayer(juce::AudioProcessor& processorToPlay, double sampleRateToPlay, int blockSize, long long startAt = 0,
               double frequencyToPlay = 1000.0, float levelToPlay = 0.1f)
        : processor(processorToPlay), rate(sampleRateToPlay), frequency(frequencyToPlay), level(levelToPlay),
          buffer(2, blockSize), position(startAt)
    {
    }

    /** The input at sample `at` of the sine. */
    float inputAt(long long at) const
    {
        return level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency
                                                   * static_cast<double>(at) / rate));
    }

    /** One block; its left output is kept. */
    void playBlock()
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = inputAt(position + i);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        processor.processBlock(buffer, midi);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            output.push_back(buffer.getSample(0, i));
        position += buffer.getNumSamples();
    }

    /** Plays whole blocks for at least `samples` samples. */
    void play(int samples)
    {
        for (int played = 0; played < samples; played += buffer.getNumSamples())
            playBlock();
    }

    /** Where the next block starts, counted in the output kept so far. */
    int mark() const { return static_cast<int>(output.size()); }
    int blockSize() const { return buffer.getNumSamples(); }

    /** Both channels of the last block played, as the processor left them. */
    const juce::AudioBuffer<float>& lastBlock() const { return buffer; }

    std::vector<float> output;

private:
    juce::AudioProcessor& processor;
    const double rate, frequency;
    const float level;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long position = 0;
};
} // namespace varn::test
