// Host automation through the built VST3, as a host delivers it: set on the host's parameters
// from the thread that runs the blocks, between two blocks, so the wrapper hands it to the plug-in
// with the next block, the transport running as it does while a host plays automation. Only the
// bounces serve this process's message loop meanwhile, as a host bouncing a project does (the
// plug-in keeps its own message thread, as it does in a host). The cases are those of
// tests/processor/ProcessorAutomationTest.cpp.
#include "host/Vst3Bundle.h"
#include "support/AutomationScenarios.h"

namespace automation = varn::test::automation;
using varn::test::BlockPattern;

namespace
{
/** A host plays automation only while its transport runs, and says so with every block. The
    wrapper then takes values from the blocks alone; with the transport stopped it also applies
    the copy that this host's edit controller is sent later from its message thread, which a busy
    machine can deliver after a newer value reached a block, setting it back mid-render. */
class RunningTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        return info;
    }
};

class Vst3Automation : public varn::test::Vst3BundleTest
{
protected:
    automation::MakeInstance maker()
    {
        return [this](bool offline, int blocksPrepared) -> std::unique_ptr<juce::AudioProcessor> {
            auto instance = makeInstance(automation::sampleRate, blocksPrepared, offline);
            if (instance != nullptr)
                instance->setPlayHead(&transport);
            return instance;
        };
    }

    RunningTransport transport;
};
} // namespace

TEST_F(Vst3Automation, AStepIsHeardFromTheBlockThatCarriesItAfterAnIdleSpell)
{
    const auto input = automation::guitar(3.0);
    for (const bool offline : { false, true })
        for (const int hostBlock : { 32, 512 })
        {
            SCOPED_TRACE(std::string(offline ? "offline" : "real time") + ", blocks of " + std::to_string(hostBlock));
            automation::expectAStepHeardFromItsBlock(maker(), offline, hostBlock, input);
        }
}

TEST_F(Vst3Automation, AnOfflineRenderFollowsAStaircaseOfTwelveSteps)
{
    automation::expectAStaircaseFollowed(maker(), BlockPattern::fixed(512), automation::guitar(3.5));
}

TEST_F(Vst3Automation, StructuralChangesLandInTheirBlockInEveryOfflineRender)
{
    const auto input = automation::guitar(2.0);
    std::vector<varn::test::AutomationPoint> changes;
    const auto rendered = automation::expectStructuralChangesInTheirBlocks(maker(), 256, input, changes);

    // Two more bounces of the whole automation: the same to the bit.
    for (int run = 0; run < 2; ++run)
    {
        auto again = maker()(true, 256);
        ASSERT_NE(again, nullptr);
        const auto repeated = automation::renderBesideTheMessageThread(*again, input, BlockPattern::fixed(256), changes);
        EXPECT_EQ(varn::test::firstDifferenceBetween(rendered, repeated), static_cast<int>(input.size())) << "run " << run;
    }
}
