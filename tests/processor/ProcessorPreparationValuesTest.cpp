// A value another thread sets while the host prepares the processor is heard afterwards, whatever
// step of the preparation it lands in: a delay switched on plays (its lines mapped), a new
// oversampling factor or cabinet is built, a plain value sounds. The preparation is held at each
// step where it takes values or work from the parameters, and the value is set there.
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"
#include "support/SteppedParameterSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace preparation_values_test
{
using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const char* const steps[] = { "before the work is taken", "after the work is taken", "before the values are taken",
                              "after the values are taken" };

struct Setting
{
    const char* what;
    const char* id;
    float value;
};

void dialBase(KordoAudioProcessor& p)
{
    // A delay ready to be switched on: it repeats, so it is heard all through the render.
    setParameterValue(p, "delayMix", 0.5f);
    setParameterValue(p, "delayTime", 110.0f);
    setParameterValue(p, "delayFeedback", 0.5f);
}

std::vector<float> render(KordoAudioProcessor& p)
{
    const auto input = PluckedGuitarSignal::make(rate, 0.6);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        buffer.clear();
        for (size_t i = 0; i < blockSize && start + i < input.size(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, static_cast<int>(i), input[start + i]);
        p.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            out.push_back(buffer.getSample(0, i));
    }
    return out;
}

std::vector<float> renderPrepared(const std::function<void(KordoAudioProcessor&)>& dial)
{
    auto p = makeProcessor();
    dialBase(*p);
    dial(*p);
    p->setRateAndBufferSizeDetails(rate, blockSize);
    p->prepareToPlay(rate, blockSize);
    EXPECT_TRUE(p->engine.waitForWorker());
    return render(*p);
}

/** The RMS difference over the render's second half. */
double distance(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    const size_t from = a.size() / 2;
    for (size_t i = from; i < a.size(); ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size() - from));
}
} // namespace

TEST(ProcessorPreparationValues, AValueSetFromAnotherThreadAtAnyStepOfAPreparationIsHeard)
{
    const Setting settings[] = {
        { "a delay switched on", "delayEnabled", 1.0f },
        { "oversampling 4x to 1x", "oversampleFactor", 0.0f },
        { "another cabinet", "cabType", 12.0f },
        { "a quieter rig", "masterVol", 0.3f },
    };
    for (const auto& setting : settings)
    {
        const auto without = renderPrepared([](KordoAudioProcessor&) {});
        const auto with = renderPrepared([&](KordoAudioProcessor& p) { setParameterValue(p, setting.id, setting.value); });
        const double apart = distance(without, with);
        ASSERT_GT(apart, 1.0e-4) << setting.what << " changes nothing one can hear";

        for (const char* step : steps)
        {
            SCOPED_TRACE(std::string(setting.what) + ", set " + step);
            auto p = makeProcessor();
            dialBase(*p);
            p->setRateAndBufferSizeDetails(rate, blockSize);
            ASSERT_TRUE(p->engine.waitForWorker());
            // The host's preparation runs on this thread; the value comes from another one.
            SteppedParameterSource stepped(p->parameterWatch, [&](const std::string& here) {
                if (here == step)
                    std::thread([&] { setParameterValue(*p, setting.id, setting.value); }).join();
            });
            p->engine.setParameterSource(&stepped);
            p->prepareToPlay(rate, blockSize);
            ASSERT_TRUE(p->engine.waitForWorker());
            p->engine.setParameterSource(&p->parameterWatch);

            const auto played = render(*p);
            EXPECT_LT(distance(played, with), 0.1 * apart)
                << "the value was lost: the render is " << distance(played, with) << " from the rig with it and "
                << distance(played, without) << " from the rig without it";
        }
    }
}
} // namespace preparation_values_test
