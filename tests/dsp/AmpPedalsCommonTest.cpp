// Checks every pedal module must pass, whatever it does to the sound: silence stays silence, a NaN
// does not poison what follows, the block size does not change the result, and extreme settings
// stay finite.

#include "dsp/amp/BoostPedal.h"
#include "dsp/amp/FuzzPedal.h"
#include "dsp/amp/OverdrivePedal.h"
#include "dsp/amp/WahPedal.h"
#include "core/ParameterSnapshot.h"
#include "tests/dsp/PedalSignalKit.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using Process = std::function<void(float*, int)>;

// The two ends stand for the extreme values each maker below picks for its own pedal, not for a
// common number.
enum class Setting
{
    defaults,
    lowest,
    highest
};

// Each call of make builds a new pedal, so no filter state or ramp leaks from one run into the
// next.
struct PedalCase
{
    const char* name;
    std::function<Process(double sampleRate, Setting)> make;
};

// The returned function holds the shared pointer, which keeps the pedal alive after the maker
// returns. std::function needs a copyable callable, and copies of it drive the same pedal.
Process makeWah(double sr, Setting setting)
{
    auto wah = std::make_shared<Kordo::DSP::WahPedal>();
    // No test here passes a block above 4096 samples, the size given to prepare.
    wah->prepare({ sr, 4096, 1 });
    if (setting == Setting::lowest)
        wah->updateParameters(0.0f, 0.0f, 100.0f);
    else if (setting == Setting::highest)
        wah->updateParameters(1.0f, 1.0f, 3000.0f);
    else
        wah->updateParameters(0.5f, 0.5f, 1000.0f);
    return [wah](float* x, int n) { wah->process(x, nullptr, n); };
}

// Setting the gain after prepare makes it fade in from 0 over 20 ms. The highest setting, 20 dB,
// ends at a factor of 10, while the lowest, -100 dB, is silence.
Process makeBoost(double sr, Setting setting)
{
    auto boost = std::make_shared<Kordo::DSP::BoostPedal>();
    boost->prepare(sr);
    boost->updateParameters(setting == Setting::highest ? 20.0f : (setting == Setting::lowest ? -100.0f : 0.0f));
    return [boost](float* x, int n) { boost->process(x, n); };
}

Process makeFuzz(double sr, Setting setting)
{
    auto fuzz = std::make_shared<Kordo::DSP::FuzzPedal>();
    fuzz->prepare(sr);
    const float v = setting == Setting::highest ? 1.0f : (setting == Setting::lowest ? 0.0f : 0.5f);
    fuzz->updateParameters(v, v);
    return [fuzz](float* x, int n) { fuzz->process(x, n); };
}

// There is no separate prepare: the sample rate arrives together with the parameters. With the
// defaults setting only the enable flag and the type are written, and the rest keeps the
// snapshot's own initial values.
Process makeOverdrive(double sr, Setting setting, int type)
{
    auto drive = std::make_shared<Kordo::DSP::OverdrivePedal>();
    ParameterSnapshot s;
    s.driveEnabled = true;
    s.driveType = type;
    if (setting == Setting::highest)
    {
        s.driveGain = 1.0f;
        s.driveTone = 1.0f;
        s.driveHpf = 2000.0f;
        s.driveMidFreq = 3000.0f;
        s.driveMidGain = 24.0f;
        s.driveMidQ = 4.0f;
    }
    else if (setting == Setting::lowest)
    {
        s.driveGain = 0.0f;
        s.driveTone = 0.0f;
        s.driveHpf = 100.0f;
        s.driveMidFreq = 400.0f;
        s.driveMidGain = -12.0f;
        s.driveMidQ = 0.1f;
    }
    drive->updateParameters(s, sr);
    return [drive](float* x, int n) { drive->process(x, n); };
}

const std::vector<PedalCase>& pedalCases()
{
    // Built on the first call and shared by all tests. The lambdas fix the drive type, because
    // make takes only a rate and a setting.
    static const std::vector<PedalCase> cases {
        { "wah", makeWah },
        { "boost", makeBoost },
        { "fuzz", makeFuzz },
        { "overdrive standard", [](double sr, Setting s) { return makeOverdrive(sr, s, 0); } },
        { "overdrive green", [](double sr, Setting s) { return makeOverdrive(sr, s, 1); } },
        { "overdrive hard", [](double sr, Setting s) { return makeOverdrive(sr, s, 2); } },
    };
    return cases;
}

// Lets the 20 ms gain ramps of boost and fuzz settle so that block partitioning is the only
// difference between two runs.
void settle(const Process& process)
{
    // At 44100 Hz, 20 ms is 882 samples, so one block of 4096 (about 93 ms) outlasts the ramp.
    std::vector<float> silence(4096, 0.0f);
    process(silence.data(), static_cast<int>(silence.size()));
}
} // namespace

TEST(AmpPedalsCommon, SilenceInGivesSilenceOut)
{
    for (const auto& pedal : pedalCases())
    {
        for (auto setting : { Setting::defaults, Setting::lowest, Setting::highest })
        {
            auto process = pedal.make(44100.0, setting);
            // The pedals are not settled first, so the gain ramps run during this check, and the
            // output must still be exactly zero.
            const auto out = pedal_kit::runMono(process, std::vector<float>(8192, 0.0f), 512);
            EXPECT_EQ(pedal_kit::peak(out), 0.0f) << pedal.name;
        }
    }
}

TEST(AmpPedalsCommon, ExtremeSettingsAndHugeInputStayFinite)
{
    for (const auto& pedal : pedalCases())
    {
        for (auto setting : { Setting::lowest, Setting::highest })
        {
            // At 8000 Hz the Nyquist limit is 4000 Hz, so the highest wah and mid frequencies of
            // 3000 Hz lie close under it.
            for (double sr : { 8000.0, 44100.0, 192000.0 })
            {
                auto process = pedal.make(sr, setting);
                // The noise is scaled by a million, 120 dB above an amplitude of 1.
                const auto in = pedal_kit::noise(16384, 1.0e6f);
                const auto out = pedal_kit::runMono(process, in, 512);
                EXPECT_TRUE(pedal_kit::allFinite(out)) << pedal.name << " at " << sr;
            }
        }
    }
}

TEST(AmpPedalsCommon, RecoversAfterNaNInput)
{
    for (const auto& pedal : pedalCases())
    {
        auto process = pedal.make(44100.0, Setting::defaults);
        settle(process);

        auto poisoned = pedal_kit::sine(440.0, 44100.0, 512, 0.3f);
        // Only two neighbouring samples are bad; the 500 ordinary ones after them already pass
        // through whatever state those two left.
        poisoned[10] = std::numeric_limits<float>::quiet_NaN();
        poisoned[11] = std::numeric_limits<float>::infinity();
        // The block is processed in place and its own output is not checked, only what the same
        // pedal makes of the next second.
        process(poisoned.data(), static_cast<int>(poisoned.size()));

        // After the poisoned block the pedal must be back to making finite, audible output.
        const auto out = pedal_kit::runMono(process, pedal_kit::sine(440.0, 44100.0, 44100, 0.3f), 512);
        EXPECT_TRUE(pedal_kit::allFinite(out)) << pedal.name;
        // An output stuck at zero would count as finite, so some level is required as well. The
        // threshold is low: a 0.3 sine has an RMS of about 0.21.
        EXPECT_GT(pedal_kit::rms(out, 22050), 1.0e-3) << pedal.name;
    }
}

TEST(AmpPedalsCommon, BlockSizeDoesNotChangeTheResult)
{
    const auto input = pedal_kit::noise(20000, 0.5f, 7);
    for (const auto& pedal : pedalCases())
    {
        // The reference runs through the same settling as the pedals compared with it, so both
        // meet the noise in the same state.
        auto reference = pedal.make(44100.0, Setting::highest);
        settle(reference);
        const auto expected = pedal_kit::runMono(reference, input, 4096);

        // Sizes 7 and 333 do not divide 20000, which leaves a short last block of 1 and 20
        // samples. Size 4096 repeats the reference's own split and so compares two separate
        // instances.
        for (int blockSize : { 1, 7, 64, 333, 4096 })
        {
            auto process = pedal.make(44100.0, Setting::highest);
            settle(process);
            const auto out = pedal_kit::runMono(process, input, blockSize);
            // The loop below indexes both vectors by the size of out, so the test must stop here
            // if they differ.
            ASSERT_EQ(out.size(), expected.size());
            // Filters run whole groups of samples the fast way and the rest one by one, which
            // rounds differently, and the highest drive magnifies that before it clips: equal far
            // below anything audible (-80 dB), not to the last bit.
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out[i], expected[i], 1.0e-4f) << pedal.name << ", block " << blockSize << ", sample " << i;
        }
    }
}
