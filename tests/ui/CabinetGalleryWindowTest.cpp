// The cabinet picture on screen over a real processor: which picture each cabinet shows, the
// plain box without the editor's look, where the microphones land, and the level glow.
#include "support/ProcessorTestSupport.h"
#include "support/WindowHarness.h"
#include "ui/pages/CabinetGallery.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace varn::test;
using Gallery = Kordo::UI::CabinetView::CabinetGallery;

namespace
{
// The marker rings' colours: amber for microphone A, cyan for B. The tests accept nearby colours,
// as smoothed edges blend with the picture.
const juce::Colour amber(0xffffb040);
const juce::Colour cyan(0xff00d4ff);

/** Mean colour of a square patch of an image, so a stretched, resampled picture can be compared
    with its source. */
juce::Colour patchMean(const juce::Image& image, juce::Point<int> centre, int half)
{
    // Averages (2 * half + 1) squared pixels, 169 for a half of 6. Nothing is clipped, so the
    // whole patch must lie inside the image; transparency is ignored and the result is opaque.
    float r = 0.0f, g = 0.0f, b = 0.0f;
    int n = 0;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = centre.y - half; y <= centre.y + half; ++y)
        for (int x = centre.x - half; x <= centre.x + half; ++x, ++n)
        {
            const auto c = pixels.getPixelColour(x, y);
            r += c.getFloatRed();
            g += c.getFloatGreen();
            b += c.getFloatBlue();
        }
    return juce::Colour::fromFloatRGBA(r / float(n), g / float(n), b / float(n), 1.0f);
}

/** One processor and one picture in a window for the whole suite: a processor is expensive. */
class CabinetPicture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Plain pointers, because these objects outlive the single tests; TearDownTestSuite
        // deletes them. The processor comes first, since the picture is built on it.
        processor = makeProcessor().release();
        lookAndFeel = new KelvarisLookAndFeel();
        gallery = new Gallery(processor->apvts, *processor);
        gallery->setLookAndFeel(lookAndFeel);
        gallery->setSize(400, 400);
        harness = new WindowHarness(*gallery);
    }

    static void TearDownTestSuite()
    {
        // Taken down from the outside in: the window before the picture it shows, the look
        // detached before either it or the picture is deleted, and the processor last because the
        // picture refers to it.
        delete harness;
        gallery->setLookAndFeel(nullptr);
        delete gallery;
        delete lookAndFeel;
        delete processor;
    }

    void SetUp() override
    {
        // The tests share one picture, so each starts by putting back what another may have
        // changed. The separate microphone A and B settings are not reset; the test that uses dual
        // mode sets them itself.
        gallery->setLookAndFeel(lookAndFeel);
        gallery->cabType = 1;
        for (const auto& [id, value] : { std::pair { "dualMicEnabled", 0.0f }, { "cabTilt", 0.5f }, { "cabDistance", 0.0f } })
            setParameterValue(*processor, id, value);
        setMeters(0.0f);
        // A glow left over from an earlier test would tint the pixels compared here.
        gallery->glow = 0.0f;
    }

    static void setMeters(float level)
    {
        processor->engine.meters.outputLevelLeft.store(level);
        processor->engine.meters.outputLevelRight.store(level);
    }

    /** One tick of the picture's timer (the glow's step), then its frame painted off screen. */
    static void paintFrame()
    {
        // Calling the timer by hand makes one call exactly one step of the glow, with no waiting.
        // The painted image is thrown away; the tests read the picture's fields afterwards.
        gallery->timerCallback();
        juce::Image frame(juce::Image::ARGB, gallery->getWidth(), gallery->getHeight(), true);
        juce::Graphics g(frame);
        gallery->paint(g);
    }

    // Depends on the current cabType, so a test must set the type before asking where the cabinet
    // is.
    static juce::Rectangle<float> cabinet() { return Gallery::cabinetArea(gallery->getLocalBounds().toFloat(), gallery->cabType); }

    static Gallery::MarkerGeometry markerAt(float tilt, float distance)
    {
        // Uses the picture's own geometry, so the pixel tests check that the drawing follows it;
        // the numbers themselves are checked against a table of their own.
        return Gallery::markerGeometry(Gallery::markerArea(cabinet()), tilt, distance);
    }

    /** The point of a marker's ring at three o'clock, where nothing else is drawn over it. */
    static juce::Point<int> ringPoint(const Gallery::MarkerGeometry& marker)
    {
        // The ring is met at 0.35 of the diameter from the centre: about 12 pixels to the right
        // for a marker of 34.5.
        return { juce::roundToInt(marker.centre.x + 0.35f * marker.diameter), juce::roundToInt(marker.centre.y) };
    }

    static int cyanPixels()
    {
        return harness->countPixels(harness->boundsInWindow(*gallery),
                                    [](juce::Colour c) { return colourDistance(c, cyan) < 40; });
    }

    static inline KordoAudioProcessor* processor = nullptr;
    static inline KelvarisLookAndFeel* lookAndFeel = nullptr;
    static inline Gallery* gallery = nullptr;
    static inline WindowHarness* harness = nullptr;
};
} // namespace

TEST_F(CabinetPicture, EachCabinetFamilyShowsItsPictureAndTheBoxyOnesSitDeeper)
{
    auto& laf = *lookAndFeel;
    // Both ends of a range belong to it, and together the rows cover types 0 to 40 without a gap.
    // Several ranges share the stadium picture.
    const struct
    {
        int first, last;
        const juce::Image* picture;
    } families[] { { 0, 8, &laf.cabStadiumImage },        { 9, 12, &laf.cabVintageBrightImage },
                   { 13, 16, &laf.cabVintageMuffledImage }, { 17, 20, &laf.cabOpenBackImage },
                   { 21, 23, &laf.cabDoomImage },         { 24, 26, &laf.cabBoxyImage },
                   { 27, 31, &laf.cabStadiumImage },      { 32, 40, &laf.cabStadiumImage } };
    const juce::Rectangle<float> bounds(0.0f, 0.0f, 400.0f, 400.0f);
    const auto usual = Gallery::cabinetArea(bounds, 1);
    // In a 400 pixel square this leaves 35 pixels at the left, top and right, and 95 at the
    // bottom.
    EXPECT_EQ(usual, juce::Rectangle<float>(35.0f, 35.0f, 330.0f, 270.0f));
    for (const auto& family : families)
        for (int type = family.first; type <= family.last; ++type)
        {
            // Compares addresses, so it must be the very same image object and not just one that
            // looks alike.
            EXPECT_EQ(&Gallery::imageFor(laf, type), family.picture) << "cabType " << type;
            const auto area = Gallery::cabinetArea(bounds, type);
            // The boxy types lose 25 pixels at each side and 12 at top and bottom: 280 by 246
            // instead of 330 by 270.
            if (type >= 24 && type <= 26)
                EXPECT_EQ(area, usual.withTrimmedLeft(25.0f).withTrimmedRight(25.0f).withTrimmedTop(12.0f)
                                    .withTrimmedBottom(12.0f)) << "cabType " << type;
            else
                EXPECT_EQ(area, usual) << "cabType " << type;
        }

    // On screen each family's picture fills its rectangle: a patch a quarter in matches the same
    // patch of the source picture, stretched.
    for (const int type : { 1, 9, 13, 17, 21, 24 })
    {
        gallery->cabType = type;
        harness->waitUntilPainted();
        const auto& picture = Gallery::imageFor(laf, type);
        ASSERT_TRUE(picture.isValid()) << "cabType " << type;
        const auto area = cabinet();
        const juce::Point<int> onScreen { juce::roundToInt(area.getX() + area.getWidth() * 0.25f),
                                          juce::roundToInt(area.getY() + area.getHeight() * 0.3f) };
        const juce::Point<int> inPicture { picture.getWidth() / 4, juce::roundToInt(picture.getHeight() * 0.3f) };
        const auto shown = patchMean(harness->lastCapture(), harness->boundsInWindow(*gallery).getPosition() + onScreen, 6);
        // The patch grows with the picture so that both cover the same part: a picture 660 wide,
        // shown 330 wide, is averaged with a half of 12 against 6 on screen.
        const auto expected = patchMean(picture, inPicture, 6 * picture.getWidth() / juce::roundToInt(area.getWidth()));
        EXPECT_LT(colourDistance(shown, expected), 24) << "cabType " << type << " shows " << shown.toDisplayString(false)
                                                        << ", its picture " << expected.toDisplayString(false);
        if (type == 24)
            harness->snapshot("boxy");
    }
}

TEST_F(CabinetPicture, WithoutTheEditorsLookTheCabinetIsAPlainBoxStillWithBadgeAndMicrophone)
{
    harness->waitUntilPainted();
    const auto area = cabinet();
    const juce::Point<int> quarter { juce::roundToInt(area.getX() + area.getWidth() * 0.25f),
                                     juce::roundToInt(area.getY() + area.getHeight() * 0.3f) };
    // Kept from the frame with the picture, to prove at the end that the plain box really replaced
    // something of a different colour.
    const auto pictured = patchMean(harness->lastCapture(), harness->boundsInWindow(*gallery).getPosition() + quarter, 4);

    juce::LookAndFeel_V4 plain;
    gallery->setLookAndFeel(&plain);
    harness->waitUntilPainted();
    harness->snapshot("plain");
    // For this cabinet, ending at y = 305, the point is (57, 265), in the lower left corner.
    const auto badgeCorner = juce::Point<int>(juce::roundToInt(area.getX()) + 22,
                                              juce::roundToInt(area.getBottom()) - 40);
    harness->expectPixel(*gallery, { "plain box", quarter, juce::Colour(0xff555555), 3 });
    harness->expectPixel(*gallery, { "badge plate", badgeCorner, juce::Colour(0xff141414), 10 });
    harness->expectPixel(*gallery, { "microphone A ring", ringPoint(markerAt(0.5f, 0.0f)), amber, 30 });
    EXPECT_GT(colourDistance(pictured, juce::Colour(0xff555555)), 12) << "the picture looked like the plain box";
    // The plain look is a local object, so the picture must let go of it before the test returns.
    gallery->setLookAndFeel(lookAndFeel);
}

TEST_F(CabinetPicture, MarkersFollowTiltAndDistanceAndTheSecondMicrophoneOnlyInDualMode)
{
    const juce::Rectangle<float> area(10.0f, 20.0f, 200.0f, 100.0f);
    // Centres run from 25 to 195, 15 pixels inside the area at either end: 25 + 170 * tilt.
    // Distance gives a diameter of 34.5 + 11.5 * distance and a shadow offset of 8 + 25 *
    // distance, so 0.5 gives 40.25 and 20.5.
    const struct
    {
        float tilt, distance, centreX, diameter, shadowOffset;
    } geometry[] { { 0.5f, 1.0f, 110.0f, 46.0f, 33.0f },
                   { 0.5f, 0.0f, 110.0f, 34.5f, 8.0f },
                   { 0.0f, 0.5f, 25.0f, 40.25f, 20.5f },
                   { 1.0f, 0.5f, 195.0f, 40.25f, 20.5f } };
    for (const auto& row : geometry)
    {
        const auto marker = Gallery::markerGeometry(area, row.tilt, row.distance);
        EXPECT_FLOAT_EQ(marker.centre.x, row.centreX) << "tilt " << row.tilt;
        EXPECT_FLOAT_EQ(marker.centre.y, 70.0f) << "tilt " << row.tilt;
        EXPECT_FLOAT_EQ(marker.diameter, row.diameter) << "distance " << row.distance;
        EXPECT_FLOAT_EQ(marker.shadowOffset, row.shadowOffset) << "distance " << row.distance;
    }

    // Single microphone: only amber, where cabTilt and cabDistance put it.
    setParameterValue(*processor, "cabTilt", 0.1f);
    setParameterValue(*processor, "cabDistance", 1.0f);
    // The dual mode settings point far from cabTilt, so a marker reading the wrong parameters
    // would show up in the wrong place. A and B share one position, which lets the later step see
    // which is drawn on top.
    setParameterValue(*processor, "micATilt", 0.9f);
    setParameterValue(*processor, "micBTilt", 0.9f);
    setParameterValue(*processor, "micADist", 0.0f);
    setParameterValue(*processor, "micBDist", 0.0f);
    harness->waitUntilPainted();
    harness->expectPixel(*gallery, { "A at cabTilt 0.1", ringPoint(markerAt(0.1f, 1.0f)), amber, 30 });
    EXPECT_EQ(cyanPixels(), 0);

    // Dual mode: A moves to the microphone A settings, and B is drawn over it.
    setParameterValue(*processor, "dualMicEnabled", 1.0f);
    harness->waitUntilPainted();
    harness->snapshot("dual");
    EXPECT_GT(cyanPixels(), 50);
    harness->expectPixel(*gallery, { "B over A at tilt 0.9", ringPoint(markerAt(0.9f, 0.0f)), cyan, 30 });
    // The spot where A stood in single mode; it must no longer be amber once A follows its own
    // settings.
    const auto left = harness->boundsInWindow(*gallery).getPosition() + ringPoint(markerAt(0.1f, 1.0f));
    EXPECT_GT(colourDistance(harness->lastCapture().getPixelAt(left.x, left.y), amber), 60)
        << "A still drawn at cabTilt in dual mode";
}

TEST_F(CabinetPicture, TheGlowFollowsTheOutputAndFallsBySevenTenthsPerTickUntilItStopsDrawing)
{
    // The steps below must come from paintFrame alone: one extra tick between frames would take
    // another 0.7 off the glow and upset the exact values.
    gallery->ticking.hold();
    setMeters(0.8f);
    paintFrame();
    // From a dark start, one tick at level 0.8 gives 0.3 * 0.8 = 0.24.
    EXPECT_FLOAT_EQ(gallery->glow, 0.24f);
    EXPECT_TRUE(gallery->glowDrawn);

    setMeters(0.0f);
    float expected = gallery->glow;
    int frames = 0;
    // The limit of 100 frames ends the loop should the glow never stop being drawn.
    while (gallery->glowDrawn && frames < 100)
    {
        paintFrame();
        expected *= 0.7f;
        ++frames;
        EXPECT_NEAR(gallery->glow, expected, 1.0e-6f);
        // After 8 ticks 1.5 times the glow is about 0.0208 and still drawn; after 9 it is about
        // 0.0145 and no longer is.
        EXPECT_EQ(gallery->glowDrawn, 1.5f * gallery->glow > 0.02f) << "frame " << frames;
    }
    // 1.5 × 0.24 × 0.7^n first falls to 0.02 at n = 9.
    EXPECT_EQ(frames, 9);

    // Left alone, the timer keeps stepping and repainting it, so a glow falls without anyone asking.
    gallery->glow = 1.0f;
    // With the meters still at zero, five ticks are enough: 0.7^4 is 0.24 and 0.7^5 is 0.17, below
    // the 0.2 waited for.
    gallery->startTimerHz(30);
    for (int wait = 0; wait < 100 && gallery->glow >= 0.2f; ++wait) // a slow machine paints fewer frames
        WindowHarness::pump(50);
    EXPECT_LT(gallery->glow, 0.2f);
}
