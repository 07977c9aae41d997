// The editor refreshes its module pages 15 times a second while the host plays: the refresh of the
// profiler and effects pages looks parameters and controls up by name and must not touch the heap.
#include "realtime/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"
#include "ui/pages/PostFxView.h"
#include "ui/pages/ProfilerView.h"

#include <gtest/gtest.h>

#include <utility>

using namespace varn::test;

TEST(ModulePagesRealtime, RefreshingTheProfilerAndEffectsPagesAllocatesNothing)
{
    auto processor = makeProcessor();
    auto& state = processor->apvts;
    Kordo::UI::ProfilerView profiler(state);
    Kordo::UI::PostFxView effects(state);
    profiler.setSize(1070, 1000);
    effects.setSize(1070, 1000);

    // Every pass flips the switches and types that govern the most controls, so the pages change
    // enablement and alpha each time, not only at the first pass.
    const std::pair<const char*, float> flipped[] { { "targetProfile", 7.0f }, { "delayEnabled", 1.0f },
                                                    { "delay2Type", 4.0f },    { "reverbType", 5.0f },
                                                    { "stereoEnabled", 1.0f }, { "chorusEnabled", 1.0f },
                                                    { "chorusSync", 1.0f } };
    for (int pass = 0; pass < 4; ++pass)
    {
        for (const auto& [id, onValue] : flipped)
            setParameterValue(*processor, id, pass % 2 == 0 ? onValue : 0.0f);
        ScopedAllocationCounter counter;
        profiler.updateControlStates(state);
        effects.updateControlStates(state);
        EXPECT_EQ(counter.getCount(), 0) << "pass " << pass;
    }
}
