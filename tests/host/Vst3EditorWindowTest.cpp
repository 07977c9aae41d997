// Opens the built bundle's editor the way a DAW does: through JUCE's VST3 hosting, embedded in a
// window of ours on the X display, while another thread plays audio through the instance. The
// pixels come back from the X server, so they are what the plug-in's own drawing put there.
#include "support/WindowHarness.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

using varn::test::over;
using varn::test::WindowHarness;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
const juce::Colour background(0xff121215);

/** Plays noise through the instance in real-time-sized steps until destroyed. */
class AudioThread
{
public:
    explicit AudioThread(juce::AudioPluginInstance& plugin)
        : thread([this, &plugin] {
              std::mt19937 random(3);
              std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
              juce::AudioBuffer<float> buffer(2, blockSize);
              juce::MidiBuffer midi;
              while (running.load())
              {
                  for (int ch = 0; ch < 2; ++ch)
                      for (int i = 0; i < blockSize; ++i)
                          buffer.setSample(ch, i, noise(random));
                  plugin.processBlock(buffer, midi);
                  ++blocks;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }

    ~AudioThread()
    {
        running.store(false);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Runs the loop until the embedded editor's pixels show `probe`'s colour at its place. */
bool waitForPixel(WindowHarness& harness, juce::Point<int> at, juce::Colour expected)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < 60000)
    {
        const auto image = harness.capture();
        if (image.isValid() && image.getBounds().contains(at)
            && varn::test::colourDistance(image.getPixelAt(at.x, at.y), expected) <= 4)
            return true;
        WindowHarness::pump(50);
    }
    return false;
}
} // namespace

TEST(Vst3HostEditor, OpensDrawsAndClosesThreeTimesWhileAudioRuns)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, VARN_VST3_BUNDLE);
    ASSERT_FALSE(types.isEmpty()) << "no plug-in found in " << VARN_VST3_BUNDLE;

    const auto shadow = over(juce::Colours::black.withAlpha(0.6f), background);
    const auto glow = over(juce::Colour(0xffffb040).withAlpha(0.12f), background);
    const auto strip = over(juce::Colours::black.withAlpha(0.5f), background);

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
        ASSERT_NE(instance, nullptr) << error;
        instance->prepareToPlay(sampleRate, blockSize);
        {
            AudioThread audio(*instance);
            std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->getWidth(), 1100);
            EXPECT_EQ(editor->getHeight(), 880);
            {
                WindowHarness harness(*editor);
                const int bottom = editor->getHeight();
                ASSERT_TRUE(waitForPixel(harness, { 5, bottom - 15 }, strip)) << "the editor never drew its status strip";
                harness.snapshot("round" + juce::String(round));
                harness.expectPixels({ { "row 85 left", { 5, 85 }, shadow, 4 },
                                       { "row 85 right", { 1090, 85 }, shadow, 4 },
                                       { "row 86 left", { 5, 86 }, glow, 4 },
                                       { "row 86 right", { 1090, 86 }, glow, 4 },
                                       { "status strip", { 5, bottom - 15 }, strip, 4 },
                                       { "status strip right", { 1070, bottom - 15 }, strip, 4 } });
                // The status line's default text is drawn in the strip.
                EXPECT_GT(harness.countPixels({ 15, bottom - 28, 300, 26 },
                                              [&strip](juce::Colour c) { return varn::test::colourDistance(c, strip) > 60; }),
                          20);
            }
            editor.reset();
            EXPECT_GT(audio.blocks.load(), 0);
        }
        instance->releaseResources();
        instance.reset();
    }
}
