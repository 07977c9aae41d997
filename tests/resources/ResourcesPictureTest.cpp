// The 16 pictures: colour baseline JPEG files at their fixed sizes that the framework decodes.
#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct Picture
{
    const char* resourceName;
    int bytes;
};

const Picture pictures[] {
    { "jack_socket_png", 731566 },        { "panel_steel_png", 1035820 },
    { "rack_screw_png", 665148 },         { "front_panel_tolex_png", 1140203 },
    { "knob_vintage_png", 580436 },       { "pilot_light_png", 781435 },
    { "industrial_mesh_png", 931724 },    { "premium_tolex_png", 1292668 },
    { "vintage_cloth_png", 1399802 },     { "carbon_fiber_png", 1040456 },
    { "cab_stadium_png", 950915 },        { "cab_vintage_bright_png", 1049858 },
    { "cab_vintage_muffled_png", 1237949 }, { "cab_open_back_png", 939886 },
    { "cab_doom_png", 992040 },           { "cab_boxy_png", 1234133 },
};

/** Walks the marker segments up to the first frame header; returns its marker and fills in the
    frame's component count, or returns 0 when the segment chain is broken. */
int firstFrameMarker(const unsigned char* data, int size, int& components)
{
    int at = 2;
    while (at + 4 <= size && data[at] == 0xff)
    {
        const int marker = data[at + 1];
        const int length = (data[at + 2] << 8) | data[at + 3];
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
        {
            components = data[at + 9];
            return marker;
        }
        at += 2 + length;
    }
    return 0;
}
} // namespace

TEST(ResourcesPicture, EveryPictureIsAColourBaselineJpegOfItsSize)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.resourceName);
        int size = 0;
        const auto* data = reinterpret_cast<const unsigned char*>(BinaryData::getNamedResource(picture.resourceName, size));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, picture.bytes);
        ASSERT_GT(size, 4);
        EXPECT_TRUE(data[0] == 0xff && data[1] == 0xd8);
        EXPECT_TRUE(data[size - 2] == 0xff && data[size - 1] == 0xd9);

        int components = 0;
        EXPECT_EQ(firstFrameMarker(data, size, components), 0xc0);  // baseline sequential
        EXPECT_EQ(components, 3);
    }
}

TEST(ResourcesPicture, EveryPictureDecodesAt1024Square)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.resourceName);
        int size = 0;
        const char* data = BinaryData::getNamedResource(picture.resourceName, size);
        ASSERT_NE(data, nullptr);

        // Decoded by content: the names end in png but the bytes are JPEG.
        const auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), 1024);
        EXPECT_EQ(image.getHeight(), 1024);

        // Drawn, not blank: the picture is not one flat colour.
        const auto first = image.getPixelAt(0, 0);
        bool varies = false;
        for (int y = 0; y < 1024 && !varies; y += 37)
            for (int x = 0; x < 1024 && !varies; x += 41)
                varies = image.getPixelAt(x, y) != first;
        EXPECT_TRUE(varies);
    }
}
