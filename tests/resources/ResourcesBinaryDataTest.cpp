// The embedded resource table: its order, its names and the two lookups.
#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// One expected row. The rows are aggregate-initialised, so the field order here must match the
// order inside each brace pair.
struct ExpectedResource
{
    // Key passed to both lookups. It is the file name with hyphens dropped and the dot turned into
    // an underscore: "Boxy-Base-EQ1.wav" gives "BoxyBaseEQ1_wav".
    const char* resourceName;
    const char* fileName;
};

// Impulse responses family by family, byte order of the resource names inside a family, then
// the pictures in their fixed order.
const ExpectedResource expectedTable[] {
    { "BigStadiumBaseEQ1_wav", "BigStadium-Base-EQ1.wav" },
    { "BigStadiumBaseSkew120_wav", "BigStadium-Base-Skew120.wav" },
    { "BigStadiumBase_wav", "BigStadium-Base.wav" },
    { "BigStadiumPhasey3Skew120_wav", "BigStadium-Phasey3-Skew120.wav" },
    { "ModernBaseEQ1_wav", "Modern-Base-EQ1.wav" },
    { "ModernBaseSkew80_wav", "Modern-Base-Skew80.wav" },
    { "ModernBase_wav", "Modern-Base.wav" },
    { "ModernPhasey1Skew120_wav", "Modern-Phasey1-Skew120.wav" },
    { "VintageBrightBaseEQ1_wav", "VintageBright-Base-EQ1.wav" },
    { "VintageBrightBase_wav", "VintageBright-Base.wav" },
    { "VintageBrightPhasey1Skew80_wav", "VintageBright-Phasey1-Skew80.wav" },
    { "VintageBrightPhasey3Skew120_wav", "VintageBright-Phasey3-Skew120.wav" },
    { "VintageMuffledBaseEQ1_wav", "VintageMuffled-Base-EQ1.wav" },
    { "VintageMuffledBase_wav", "VintageMuffled-Base.wav" },
    { "VintageMuffledPhasey1_wav", "VintageMuffled-Phasey1.wav" },
    { "VintageMuffledPhasey3Skew120_wav", "VintageMuffled-Phasey3-Skew120.wav" },
    { "OpenBackBaseEQ1_wav", "OpenBack-Base-EQ1.wav" },
    { "OpenBackBase_wav", "OpenBack-Base.wav" },
    { "OpenBackPhasey1Skew80_wav", "OpenBack-Phasey1-Skew80.wav" },
    { "OpenBackPhasey2Skew120_wav", "OpenBack-Phasey2-Skew120.wav" },
    { "WoolyBaseEQ1_wav", "Wooly-Base-EQ1.wav" },
    { "WoolyBase_wav", "Wooly-Base.wav" },
    { "WoolyPhasey1Skew120_wav", "Wooly-Phasey1-Skew120.wav" },
    { "BoxyBaseEQ1_wav", "Boxy-Base-EQ1.wav" },
    { "BoxyBase_wav", "Boxy-Base.wav" },
    { "BoxyPhasey1Skew80_wav", "Boxy-Phasey1-Skew80.wav" },
    { "GeniusBaseEQ1_wav", "Genius-Base-EQ1.wav" },
    { "GeniusBase_wav", "Genius-Base.wav" },
    { "GeniusPhasey1Skew130_wav", "Genius-Phasey1-Skew130.wav" },
    { "GeniusPhasey3Skew120_wav", "Genius-Phasey3-Skew120.wav" },
    { "jack_socket_png", "jack_socket.png" },
    { "panel_steel_png", "panel_steel.png" },
    { "rack_screw_png", "rack_screw.png" },
    { "front_panel_tolex_png", "front_panel_tolex.png" },
    { "knob_vintage_png", "knob_vintage.png" },
    { "pilot_light_png", "pilot_light.png" },
    { "industrial_mesh_png", "industrial_mesh.png" },
    { "premium_tolex_png", "premium_tolex.png" },
    { "vintage_cloth_png", "vintage_cloth.png" },
    { "carbon_fiber_png", "carbon_fiber.png" },
    { "cab_stadium_png", "cab_stadium.png" },
    { "cab_vintage_bright_png", "cab_vintage_bright.png" },
    { "cab_vintage_muffled_png", "cab_vintage_muffled.png" },
    { "cab_open_back_png", "cab_open_back.png" },
    { "cab_doom_png", "cab_doom.png" },
    { "cab_boxy_png", "cab_boxy.png" },
};
// Taken from the table itself, so the loops follow when a row is added or removed; the signed type
// suits the int index and comparisons below.
constexpr int expectedCount = static_cast<int>(std::size(expectedTable));
} // namespace

TEST(ResourcesBinaryData, NameListsHoldEveryResourceInTableOrder)
{
    // 30 impulse responses plus 16 pictures. The literal makes a change in the table's length a
    // deliberate one, since the derived count alone would adjust silently.
    ASSERT_EQ(expectedCount, 46);
    // Fatal on purpose: the loop indexes both generated lists up to expectedCount, and a shorter
    // list would be read past its end.
    ASSERT_EQ(BinaryData::namedResourceListSize, expectedCount);
    for (int i = 0; i < expectedCount; ++i)
    {
        SCOPED_TRACE(i);
        // Compares text, not addresses. Position matters too: byte order puts 'E' (69) and 'S'
        // (83) before '_' (95), which is why BaseEQ1 and BaseSkew120 precede Base_wav.
        EXPECT_STREQ(BinaryData::namedResourceList[i], expectedTable[i].resourceName);
        EXPECT_STREQ(BinaryData::originalFilenames[i], expectedTable[i].fileName);
    }
}

TEST(ResourcesBinaryData, EveryListedNameFindsItsBytesAndFileName)
{
    for (const auto& expected : expectedTable)
    {
        SCOPED_TRACE(expected.resourceName);
        // Starts at a value no resource can have, so the check for a positive size passes only if
        // the lookup wrote one.
        int size = -1;
        const char* data = BinaryData::getNamedResource(expected.resourceName, size);
        ASSERT_NE(data, nullptr);
        EXPECT_GT(size, 0);
        EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(expected.resourceName), expected.fileName);
    }

    // The lookup hands out the same bytes as the named pointer and size constant.
    int size = 0;
    // On char pointers this macro compares addresses, so a copy with equal contents would fail.
    EXPECT_EQ(BinaryData::getNamedResource("knob_vintage_png", size), BinaryData::knob_vintage_png);
    // Ties the lookup to a literal byte count, and the next line ties the constant to it as well;
    // replacing this picture means updating both.
    EXPECT_EQ(size, 580436);
    EXPECT_EQ(BinaryData::knob_vintage_pngSize, 580436);
    EXPECT_EQ(BinaryData::getNamedResource("BigStadiumBaseEQ1_wav", size), BinaryData::BigStadiumBaseEQ1_wav);
    EXPECT_EQ(size, BinaryData::BigStadiumBaseEQ1_wavSize);
}

TEST(ResourcesBinaryData, UnknownNamesFindNothingAndClearTheSize)
{
    // Near misses: null, empty, a missing suffix, changed case, a trailing space or underscore,
    // and original file names used in place of resource names.
    const char* const misses[] {
        nullptr, "", "cab_doom", "Cab_doom_png", "CAB_DOOM_PNG", "cab_doom_png ", "cab_doom.png",
        "BigStadium-Base-EQ1.wav", "knob_vintage_png_", "x",
    };
    for (const char* name : misses)
    {
        // The trace message streams its argument, so the null entry needs printable text.
        SCOPED_TRACE(name == nullptr ? "(null)" : name);
        // A non-zero start shows that a failed lookup really resets the size instead of leaving it
        // alone.
        int size = 12345;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(name), nullptr);
    }
}

TEST(ResourcesBinaryData, LookupGoesByTheThirtyOneTimesHashAlone)
{
    // Unsigned arithmetic makes overflow wrap modulo 2^32. Going through signed char gives the
    // same result whether plain char is signed or not.
    auto hash = [](const char* name) {
        unsigned int h = 0;
        for (; *name != 0; ++name)
            h = 31u * h + static_cast<unsigned int>(static_cast<signed char>(*name));
        return h;
    };
    // Pins the helper to a known value first, because the twins below are built on its arithmetic.
    EXPECT_EQ(hash("cab_doom_png"), 893204142u);

    // Raising one byte by 1 and lowering the next by 31 keeps the hash: such a twin of every
    // resource name reaches that resource, though the name lookup knows no such file.
    for (const auto& expected : expectedTable)
    {
        std::string twin = expected.resourceName;
        // For "cab_doom_png", 'c' becomes 'd' and 'a' (97) becomes 'B' (66): 31 * 100 + 66 equals
        // 31 * 99 + 97, so every later step of the hash agrees.
        twin[0] = static_cast<char>(twin[0] + 1);
        twin[1] = static_cast<char>(twin[1] - 31);
        ASSERT_EQ(hash(twin.c_str()), hash(expected.resourceName));

        // Separate sizes, because both lookups run within one expression and each writes its own.
        int twinSize = 0, size = 0;
        EXPECT_EQ(BinaryData::getNamedResource(twin.c_str(), twinSize),
                  BinaryData::getNamedResource(expected.resourceName, size)) << twin;
        EXPECT_EQ(twinSize, size);
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(twin.c_str()), nullptr);
    }
}
