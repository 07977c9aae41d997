// Whose a preset is: the player's own wherever they saved it, a factory category's folder included,
// while the factory set (its protected names, and every file its installer writes) stays as it is.
#include "PresetTestRig.h"

#include "presets/browser/LibraryRules.h"

namespace varn::test
{
namespace
{
using Kordo::AI::PresetIdentity;
using Kordo::AI::PresetInfo;

class PresetOwnership : public PresetTest
{
protected:
    PresetInfo listed(const juce::String& name)
    {
        for (const auto& info : presets.refreshPresetList())
            if (info.name == name)
                return info;
        ADD_FAILURE() << "not listed: " << name;
        return {};
    }

    int countOf(const char* rowId)
    {
        const auto rows = Kordo::UI::LibraryRules::buildLibraryRows(presets.refreshPresetList(), {});
        for (const auto& row : rows)
            if (row.id == rowId)
                return row.count;
        return -1;
    }
};

TEST_F(PresetOwnership, APresetSavedInATypedCategoryIsThePlayersAndTheFactorySetStaysProtected)
{
    // Two factory files: one of a protected name, and one the installer writes under a name the
    // protected list leaves out. The library holds nothing else of the factory set.
    const auto defaultClean = presets.writeFactoryPreset("Default Clean", "Clean", { { "preampGain", 0.3f } });
    const auto synth = presets.writeFactoryPreset("80s Synthwave Chaser", "Synth", { { "preampGain", 0.4f } });
    ASSERT_FALSE(defaultClean.isEmpty() || synth.isEmpty());
    ASSERT_FALSE(Kordo::AI::PresetManager::isFactoryPreset("80s Synthwave Chaser"));

    set("preampGain", 0.6f);
    ASSERT_TRUE(presets.savePreset("My Clean Tone", "Gigs"));    // a category the player typed
    ASSERT_TRUE(presets.savePreset("Glass Verse", "Clean"));     // beside the factory presets
    ASSERT_TRUE(presets.savePreset("Mine", "User"));
    ASSERT_EQ(presets.getCurrentCategory(), "User");

    const struct
    {
        const char *name, *category;
        bool players;
    } library[] = {
        { "My Clean Tone", "Gigs", true },   { "Glass Verse", "Clean", true },          { "Mine", "User", true },
        { "Default Clean", "Clean", false }, { "80s Synthwave Chaser", "Synth", false },
    };
    for (const auto& p : library)
    {
        SCOPED_TRACE(p.name);
        const auto info = listed(p.name);
        EXPECT_EQ(info.category, p.category);
        EXPECT_EQ(info.isFactory, ! p.players);
        EXPECT_EQ(info.author, p.players ? "User Rig" : "Varn Amp Architect");
        // Every preset is rated and favourited as itself.
        EXPECT_TRUE(presets.setPresetRating(PresetIdentity::of(info), 4)) << presets.getLastError();
        EXPECT_TRUE(presets.setPresetFavorite(PresetIdentity::of(info), true)) << presets.getLastError();
        EXPECT_EQ(listed(p.name).rating, 4);
        EXPECT_TRUE(listed(p.name).isFavorite);
    }
    // Counted where they are listed: the player's three under User Presets, the factory's two alone
    // under Factory Presets.
    EXPECT_EQ(countOf("USER"), 3);
    EXPECT_EQ(countOf("FACTORY"), 2);
    EXPECT_EQ(countOf("ALL"), 5);

    // The player's are renamed and deleted with their stars.
    for (const auto& p : library)
    {
        if (! p.players)
            continue;
        SCOPED_TRACE(p.name);
        const auto renamed = juce::String(p.name) + " II";
        ASSERT_TRUE(presets.renamePreset(PresetIdentity::of(listed(p.name)), renamed)) << presets.getLastError();
        EXPECT_TRUE(presetFile(p.category, renamed).existsAsFile());
        EXPECT_FALSE(presetFile(p.category, p.name).exists());
        EXPECT_EQ(listed(renamed).rating, 4);
        ASSERT_TRUE(presets.deletePreset(PresetIdentity::of(listed(renamed)))) << presets.getLastError();
        EXPECT_FALSE(presetFile(p.category, renamed).exists());
    }
    EXPECT_EQ(countOf("USER"), 0);

    // The factory's stay: not renamed, not deleted, no metadata edited, and a SAVE onto the
    // installed file goes to a copy in "User", as onto a protected name's.
    for (const auto& p : library)
    {
        if (p.players)
            continue;
        SCOPED_TRACE(p.name);
        const auto file = presetFile(p.category, p.name);
        const auto bytes = file.loadFileAsString();
        auto info = listed(p.name);
        EXPECT_FALSE(presets.renamePreset(PresetIdentity::of(info), "Taken Over"));
        EXPECT_EQ(presets.getLastErrorCause(), "Factory preset");
        EXPECT_FALSE(presets.deletePreset(PresetIdentity::of(info)));
        EXPECT_EQ(presets.getLastErrorCause(), "Factory preset");
        info.description = "mine now";
        EXPECT_FALSE(presets.savePresetWithMetadata(PresetIdentity::of(info), info));

        ASSERT_TRUE(presets.loadPreset(PresetIdentity::of(info)));
        set("preampGain", 0.9f);
        ASSERT_TRUE(presets.savePreset(presets.getCurrentPresetName(), presets.getCurrentCategory()));
        EXPECT_EQ(presets.getCurrentPreset().file, presetFile("User", juce::String(p.name) + "_Copy"));
        EXPECT_EQ(file.loadFileAsString(), bytes);
        EXPECT_FALSE(presetFile(p.category, "Taken Over").exists());
    }
}

// A player's preset that bears a factory preset's name is the player's all the same: saved into
// "User", into a category they typed and into a factory category other than the factory preset's,
// it gets a file of its own beside the factory one, is listed and counted once (the sidebar's rows
// add up to All Presets), shows the player's author, takes its metadata, stars, a new name and a
// delete; the factory file of that name keeps its protection. Protected names the set never writes
// ("Nu Metal Wall") give the player's file no protection either.
TEST_F(PresetOwnership, APlayersPresetUnderAFactoryNameIsThePlayers)
{
    ASSERT_FALSE(presets.writeFactoryPreset("Stargaze", "Ambient", { { "preampGain", 0.3f } }).isEmpty());
    ASSERT_FALSE(presets.writeFactoryPreset("Brown Sound", "Crunch", { { "preampGain", 0.4f } }).isEmpty());
    ASSERT_TRUE(Kordo::AI::PresetManager::isFactoryPreset("Stargaze") && Kordo::AI::PresetManager::isFactoryPreset("Brown Sound"));

    const struct
    {
        const char *name, *category;
    } players[] = { { "Stargaze", "User" }, { "Brown Sound", "Gigs" }, { "Stargaze", "Clean" }, { "Nu Metal Wall", "Heavy" } };
    for (const auto& p : players)
    {
        SCOPED_TRACE(juce::String(p.category) + "/" + p.name);
        set("preampGain", 0.6f);
        ASSERT_TRUE(presets.savePreset(p.name, p.category)) << presets.getLastError();
        EXPECT_EQ(presets.getCurrentPreset().file, presetFile(p.category, p.name)) << "its own file, not a copy";
        EXPECT_TRUE(heard.copies.isEmpty()) << heard.copies.joinIntoString("; ");
    }
    EXPECT_EQ(countOf("USER"), 4);
    EXPECT_EQ(countOf("FACTORY"), 2);
    EXPECT_EQ(countOf("ALL"), 6) << "each preset counted once";

    const auto find = [this](const juce::String& name, const juce::String& category) {
        for (const auto& info : presets.refreshPresetList())
            if (info.name == name && info.category == category)
                return info;
        ADD_FAILURE() << "not listed: " << category << "/" << name;
        return PresetInfo {};
    };
    for (const auto& p : players)
    {
        SCOPED_TRACE(juce::String(p.category) + "/" + p.name);
        auto info = find(p.name, p.category);
        EXPECT_FALSE(info.isFactory);
        EXPECT_EQ(info.author, "User Rig");
        ASSERT_TRUE(presets.setPresetRating(PresetIdentity::of(info), 4)) << presets.getLastError();
        ASSERT_TRUE(presets.setPresetFavorite(PresetIdentity::of(info), true)) << presets.getLastError();
        info = find(p.name, p.category);
        EXPECT_EQ(info.rating, 4);
        EXPECT_TRUE(info.isFavorite);
        auto edited = info;
        edited.description = "my own";
        ASSERT_TRUE(presets.savePresetWithMetadata(PresetIdentity::of(info), edited)) << presets.getLastError();
        EXPECT_EQ(find(p.name, p.category).description, "my own");

        const auto renamed = juce::String(p.name) + " Live";
        ASSERT_TRUE(presets.renamePreset(PresetIdentity::of(find(p.name, p.category)), renamed)) << presets.getLastError();
        EXPECT_FALSE(presetFile(p.category, p.name).exists());
        EXPECT_EQ(find(renamed, p.category).rating, 4) << "its stars went with it";
        ASSERT_TRUE(presets.renamePreset(PresetIdentity::of(find(renamed, p.category)), p.name)) << presets.getLastError();
        ASSERT_TRUE(presets.deletePreset(PresetIdentity::of(find(p.name, p.category)))) << presets.getLastError();
        EXPECT_FALSE(presetFile(p.category, p.name).exists());
    }
    EXPECT_EQ(countOf("USER"), 0);

    // The factory files of those names stay as the set wrote them.
    for (const auto& [name, category] : { std::pair { "Stargaze", "Ambient" }, std::pair { "Brown Sound", "Crunch" } })
    {
        SCOPED_TRACE(name);
        const auto file = presetFile(category, name);
        const auto bytes = file.loadFileAsString();
        auto info = find(name, category);
        EXPECT_TRUE(info.isFactory);
        EXPECT_EQ(info.author, "Varn Amp Architect");
        EXPECT_FALSE(presets.deletePreset(PresetIdentity::of(info)));
        EXPECT_EQ(presets.getLastErrorCause(), "Factory preset");
        EXPECT_FALSE(presets.renamePreset(PresetIdentity::of(info), "Mine Now"));
        EXPECT_EQ(presets.getLastErrorCause(), "Factory preset");
        info.description = "mine now";
        EXPECT_FALSE(presets.savePresetWithMetadata(PresetIdentity::of(info), info));
        // SAVE AS of that name into its own folder, in any case, goes to a copy in "User".
        heard.reset();
        ASSERT_TRUE(presets.savePreset(juce::String(name).toLowerCase(), category));
        EXPECT_EQ(heard.copies.size(), 1);
        EXPECT_EQ(presets.getCurrentPreset().file.getParentDirectory(), presetsFolder().getChildFile("User"));
        EXPECT_EQ(file.loadFileAsString(), bytes);
    }
    EXPECT_EQ(countOf("FACTORY"), 2);
}
} // namespace
} // namespace varn::test
