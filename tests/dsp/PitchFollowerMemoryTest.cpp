// The modules that follow the player's pitch take their large buffers zero-filled from the system
// and leave them unmapped until the engine maps them, when the module is switched on; they clear
// them only where they wrote them. So whatever a module played, a reset or a new preparation
// leaves its history and its tracker's ring silent, whether or not its memory was mapped first,
// and mapping memory changes nothing in it.
#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/SubOctavePedal.h"
#include "PedalSignalKit.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Kordo::Engine::ZeroedBuffer;

/** One module behind the calls the engine makes on it, and the buffers it writes. */
struct Follower
{
    std::function<void(float*, int)> process;
    std::function<void(double)> prepare;
    std::function<void()> reset;
    std::function<void()> mapMemory;
    const ZeroedBuffer<float>* history;
    const ZeroedBuffer<float>* ring;
};

template <typename Pedal>
Follower followerOf(const std::shared_ptr<Pedal>& pedal, std::function<void(double)> prepare)
{
    return { [pedal](float* s, int n) { pedal->process(s, n); },
             std::move(prepare),
             [pedal] { pedal->reset(); },
             [pedal] { pedal->mapMemory(); },
             &pedal->delayBuffer,
             &pedal->tracker.ring };
}

struct FollowerKind
{
    const char* name;
    std::function<Follower(double rate)> make;
};

const std::vector<FollowerKind>& followerKinds()
{
    static const std::vector<FollowerKind> kinds {
        { "pitch shifter",
          [](double rate) {
              auto pedal = std::make_shared<Kordo::DSP::PitchShifterPedal>();
              auto prepare = [pedal](double r) {
                  pedal->prepare(r);
                  pedal->updateParameters(0, -12, 0.7f);
              };
              prepare(rate);
              return followerOf(pedal, prepare);
          } },
        { "sub-octave",
          [](double rate) {
              auto pedal = std::make_shared<Kordo::DSP::SubOctavePedal>();
              auto prepare = [pedal](double r) {
                  pedal->prepare(512, r);
                  pedal->updateParameters(true, 0.7f, 0.4f, 0.2f, 800.0f);
              };
              prepare(rate);
              return followerOf(pedal, prepare);
          } },
    };
    return kinds;
}

bool silent(const ZeroedBuffer<float>& buffer)
{
    return ! buffer.empty() && std::all_of(buffer.data(), buffer.data() + buffer.size(), [](float x) { return x == 0.0f; });
}
} // namespace

TEST(PitchFollowerMemory, ResetAndPrepareLeaveWhatTheModuleWroteSilentMappedOrNot)
{
    constexpr double rate = 48000.0;
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, 2.5);
    struct Way
    {
        const char* name;
        std::function<void(Follower&)> apply;
    };
    const Way ways[] = {
        { "reset", [](Follower& f) { f.reset(); } },
        { "prepared again at the same rate", [](Follower& f) { f.prepare(rate); } },
        { "prepared at another rate", [](Follower& f) { f.prepare(44100.0); } },
    };
    for (const auto& kind : followerKinds())
        for (const bool mapped : { false, true })
            for (const auto& way : ways)
            {
                SCOPED_TRACE(testing::Message() << kind.name << (mapped ? ", mapped first, " : ", never mapped, ") << way.name);
                auto follower = kind.make(rate);
                ASSERT_TRUE(silent(*follower.history) && silent(*follower.ring)) << "a new module starts silent";
                if (mapped)
                    follower.mapMemory();
                const auto played = pedal_kit::runMono(follower.process, guitar, 256);
                ASSERT_NE(played, guitar);
                ASSERT_FALSE(silent(*follower.history) || silent(*follower.ring)) << "it must have written both";

                // Mapping again (the engine does, when the module is switched on after a
                // preparation) keeps every sample.
                const std::vector<float> before(follower.history->data(), follower.history->data() + follower.history->size());
                follower.mapMemory();
                EXPECT_TRUE(std::equal(before.begin(), before.end(), follower.history->data()));

                way.apply(follower);
                EXPECT_TRUE(silent(*follower.history));
                EXPECT_TRUE(silent(*follower.ring));
            }
}
