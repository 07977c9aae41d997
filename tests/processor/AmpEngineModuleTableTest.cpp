// The engine's module table is the one place that says which snapshot fields reach which module.
// These checks run over the whole table and the whole record, so a field or a module added
// without its entry fails here instead of staying silent in the rig.

#include "ParamsTestProcessor.h"

#include "processor/AmpEngine.h"
#include "processor/ModulationDestinations.h"
#include "processor/ParameterPush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace
{
using varn::SnapshotField;

std::vector<SnapshotField> everyListedField()
{
    std::vector<SnapshotField> listed = AmpEngine::getEngineLevelFields();
    for (const auto& module : AmpEngine::getModules())
        for (const auto* list : { &module.fields, &module.switchFields })
            listed.insert(listed.end(), list->begin(), list->end());
    return listed;
}

bool isListed(const std::vector<SnapshotField>& listed, std::size_t byte)
{
    return std::any_of(listed.begin(), listed.end(),
                       [byte](const SnapshotField& f) { return byte >= f.offset && byte < f.offset + f.size; });
}

std::size_t alignmentOf(const SnapshotField& f)
{
    if (f.kind == SnapshotField::Kind::flag)
        return alignof(bool);
    return f.kind == SnapshotField::Kind::record ? alignof(ModulationSlot) : alignof(float);
}

/** A snapshot read from the parameters into storage whose padding is zero, so two reads compare
    byte by byte. */
struct ZeroPaddedSnapshot
{
    ZeroPaddedSnapshot()
    {
        std::memset(storage, 0, sizeof(storage));
        snapshot = new (storage) ParameterSnapshot;
    }
    alignas(ParameterSnapshot) unsigned char storage[sizeof(ParameterSnapshot)];
    ParameterSnapshot* snapshot;
};
} // namespace

TEST(AmpEngineModuleTable, EveryParameterFieldIsReadByAGroupOrByTheEngine)
{
    // Each parameter is moved from one end of its range to the other; the bytes of the record
    // that change are its field, wherever it sits.
    const auto listed = everyListedField();
    auto processor = std::make_unique<ParamsTestProcessor>();
    int fieldsFound = 0;
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        const float original = ranged->getValue();
        auto low = std::make_unique<ZeroPaddedSnapshot>();
        auto high = std::make_unique<ZeroPaddedSnapshot>();
        ranged->setValueNotifyingHost(0.0f);
        varn::readParameterSnapshot(processor->state, *low->snapshot);
        ranged->setValueNotifyingHost(1.0f);
        varn::readParameterSnapshot(processor->state, *high->snapshot);
        ranged->setValueNotifyingHost(original);

        for (std::size_t byte = 0; byte < sizeof(ParameterSnapshot); ++byte)
        {
            if (low->storage[byte] == high->storage[byte])
                continue;
            ++fieldsFound;
            EXPECT_TRUE(isListed(listed, byte))
                << ranged->getParameterID() << " fills a snapshot field that no module group reads and that is not "
                << "listed as engine-level";
            break;
        }
    }
    EXPECT_GT(fieldsFound, 300) << "the parameters did not reach the record";
}

TEST(AmpEngineModuleTable, EveryFieldOfTheRecordIsListed)
{
    // Fields without a parameter (the crossover, the modulation slots) are found by the layout:
    // between two listed fields there may be nothing but alignment padding.
    auto listed = everyListedField();
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::size_t end = 0;
    const char* previous = "the start";
    for (const auto& field : listed)
    {
        if (field.offset + field.size <= end)
            continue; // listed twice (read by several modules)
        const std::size_t alignment = alignmentOf(field);
        const std::size_t expected = (end + alignment - 1) / alignment * alignment;
        EXPECT_EQ(field.offset, expected) << "an unlisted field lies between " << previous << " and " << field.name;
        end = field.offset + field.size;
        previous = field.name;
    }
    const std::size_t recordAlignment = alignof(ParameterSnapshot);
    EXPECT_EQ((end + recordAlignment - 1) / recordAlignment * recordAlignment, sizeof(ParameterSnapshot))
        << "an unlisted field follows " << previous;
}

TEST(AmpEngineModuleTable, EveryModulationDestinationMapsToAGroupWhoseApplierReadsIt)
{
    using Apply = EngineModule::Apply;
    const auto& destinations = varn::getModulationDestinations();
    for (int index = 1; index < varn::numModulationDestinations; ++index)
    {
        const auto& d = destinations[static_cast<size_t>(index)];
        const juce::String id(d.parameterId);
        if (id == "aiTemperature" || d.rule == varn::ModulationDestination::Rule::noEffect)
            continue;
        SCOPED_TRACE(id.toStdString());
        const auto* module = AmpEngine::findModuleForDestination(index);
        ASSERT_NE(module, nullptr) << "no group reads this destination";
        // Configuration-only settings would ignore modulation, which acts per block.
        EXPECT_NE(module->applyWhen, Apply::inConfigureOnly);
        EXPECT_TRUE(module->apply != nullptr || module->applyWhen == Apply::readByModule) << module->name;
    }
    EXPECT_EQ(AmpEngine::findModuleForDestination(0), nullptr);
    EXPECT_EQ(AmpEngine::findModuleForDestination(varn::getModulationDestinationIndex("aiTemperature")), nullptr);
}

TEST(AmpEngineModuleTable, EveryFixedModuleNodeComesFromItsEntry)
{
    auto engine = std::make_unique<AmpEngine>();
    engine->createCoreNodes();
    std::set<juce::String> fromTable;
    for (const auto& module : AmpEngine::getModules())
    {
        SCOPED_TRACE(module.name);
        if (module.nodeMaker != nullptr)
        {
            EXPECT_TRUE(fromTable.insert(module.name).second) << "two entries make the same node";
            const auto& nodes = engine->getFixedNodes();
            const auto it = nodes.find(module.name);
            ASSERT_NE(it, nodes.end());
            EXPECT_EQ(it->second->isBypassed(), module.startsBypassed);
        }
        // A group that is applied must have an applier, and one that reacts to changes, fields.
        using Apply = EngineModule::Apply;
        if (module.applyWhen != Apply::readByModule && ! module.fields.empty())
        {
            EXPECT_NE(module.apply, nullptr);
        }
        if (module.applyWhen == Apply::whenChanged || module.applyWhen == Apply::whenChangedOrTempo)
        {
            EXPECT_FALSE(module.fields.empty());
        }
    }
    // Only the engine's three pass-through points are made outside the table.
    EXPECT_EQ(fromTable.size() + 3, engine->getFixedNodes().size());
}
