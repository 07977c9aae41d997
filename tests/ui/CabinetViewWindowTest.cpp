// The cabinet page in the real editor window: its layout, what it dims for which cabinet, and the
// custom impulse-response file going from the page into the processor's state.
#include "EditorTestRig.h"

#include "ui/pages/CabinetGallery.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varn::test;
using Kordo::UI::CabinetView;

namespace
{
constexpr int pastOneRefresh = 200; // ms: more than two of the editor's 15 Hz refreshes

/** One editor in one window for the whole suite, showing the cabinet tab. */
class CabinetPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        rig = new EditorTestRig();
        harness = new WindowHarness(*rig->editor);
        harness->click(rig->tabButton(5));
        folder = new juce::TemporaryFile();
        folder->getFile().createDirectory();
    }

    static void TearDownTestSuite()
    {
        folder->getFile().deleteRecursively();
        delete folder;
        delete harness;
        delete rig;
    }

    static CabinetView& page() { return rig->child<CabinetView>(); }
    static KordoAudioProcessor& processor() { return *rig->processor; }

    static Kordo::UI::ParameterControl& control(const juce::String& id)
    {
        if (auto* found = page().findControl(id))
            return *found;
        throw std::runtime_error(("no control for " + id).toStdString());
    }

    static void show(float cabType, float dual)
    {
        setParameterValue(processor(), "cabType", cabType);
        setParameterValue(processor(), "dualMicEnabled", dual);
        WindowHarness::pump(pastOneRefresh);
    }

    /** A one-sample impulse response as a real WAV file in the suite's folder. */
    static juce::File writeImpulse(const juce::String& name)
    {
        auto file = folder->getFile().getChildFile(name);
        juce::AudioBuffer<float> impulse(1, 64);
        impulse.clear();
        impulse.setSample(0, 0, 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(impulse, 0, impulse.getNumSamples());
        return file;
    }

    static inline EditorTestRig* rig = nullptr;
    static inline WindowHarness* harness = nullptr;
    static inline juce::TemporaryFile* folder = nullptr;
};

void expectDimmed(const juce::Component& component, bool dimmed, const juce::String& what)
{
    EXPECT_EQ(component.isEnabled(), ! dimmed) << what;
    EXPECT_FLOAT_EQ(component.getAlpha(), dimmed ? 0.4f : 1.0f) << what;
}
} // namespace

TEST_F(CabinetPage, SectionsStackDownTheColumnAndThePictureTakesTheRoomRightOfIt)
{
    auto& cabinet = page();
    cabinet.setSize(1100, 700);
    ASSERT_EQ(cabinet.sectionBounds.size(), 3u);
    EXPECT_EQ(cabinet.sectionBounds[0], juce::Rectangle<int>(15, 15, 440, 134));
    EXPECT_EQ(cabinet.sectionBounds[1], juce::Rectangle<int>(15, 157, 440, 108));
    EXPECT_EQ(cabinet.sectionBounds[2], juce::Rectangle<int>(15, 273, 440, 108));
    EXPECT_EQ(control("cabType").getBounds(), juce::Rectangle<int>(30, 50, 420, 52));
    EXPECT_EQ(cabinet.loadIrButton.getBounds(), juce::Rectangle<int>(30, 110, 150, 24));
    EXPECT_EQ(cabinet.irNameLabel.getBounds(), juce::Rectangle<int>(190, 110, 260, 24));
    EXPECT_EQ(control("cabDistance").getBounds(), juce::Rectangle<int>(115, 192, 75, 64));
    EXPECT_EQ(control("binauralEnabled").getBounds(), juce::Rectangle<int>(370, 308, 75, 64));
    EXPECT_TRUE(cabinet.gallery->isVisible());
    EXPECT_EQ(cabinet.gallery->getBounds(), juce::Rectangle<int>(582, 150, 400, 400));

    // A narrow column wraps its knobs into more rows, and the cards grow with them.
    cabinet.setSize(300, 700);
    EXPECT_EQ(control("cabThump").getBounds(), juce::Rectangle<int>(115, 308, 75, 64));
    EXPECT_EQ(control("cabLowCut").getBounds(), juce::Rectangle<int>(30, 377, 75, 64));
    EXPECT_EQ(cabinet.sectionBounds[2].getBottom(), 519);

    const struct
    {
        int width;
        bool shown;
    } widths[] { { 645, false }, { 646, true }, { 1000, true } };
    for (const auto& row : widths)
    {
        cabinet.setSize(row.width, 700);
        EXPECT_EQ(cabinet.gallery->isVisible(), row.shown) << "width " << row.width;
    }
    cabinet.setSize(646, 700);
    EXPECT_EQ(cabinet.gallery->getBounds(), juce::Rectangle<int>(480, 274, 151, 151));

    // In the editor as it opens: every control inside the page, none over another, the picture
    // clear of the control column.
    rig->editor->resized();
    for (const auto& c : cabinet.controls)
    {
        expectInside(*c, cabinet);
        EXPECT_GE(cabinet.gallery->getX(), c->getRight()) << c->parameterId;
    }
    expectInside(*cabinet.gallery, cabinet);
    expectNoOverlap(cabinet.loadIrButton, cabinet.irNameLabel);
    for (size_t i = 0; i < cabinet.controls.size(); ++i)
        for (size_t j = i + 1; j < cabinet.controls.size(); ++j)
            expectNoOverlap(*cabinet.controls[i], *cabinet.controls[j]);
}

TEST_F(CabinetPage, BypassDimsAllButTheCabinetChoiceAndDualModeDimsTheSingleMicrophone)
{
    const char* const shaping[] { "cabModernShaping", "cabThump", "cabLowCut", "cabHighCut", "binauralEnabled" };
    const struct
    {
        const char* name;
        float cabType, dual;
        bool cabinetDimmed, singleMicDimmed;
    } cases[] { { "bypass", 0.0f, 0.0f, true, true },
                { "bypass_dual_on", 0.0f, 1.0f, true, true },
                { "factory", 9.0f, 0.0f, false, false },
                { "factory_dual", 9.0f, 1.0f, false, true } };
    auto& cabinet = page();
    for (const auto& row : cases)
    {
        show(row.cabType, row.dual);
        expectDimmed(control("cabType"), false, juce::String(row.name) + " cabType");
        for (const char* id : shaping)
            expectDimmed(control(id), row.cabinetDimmed, juce::String(row.name) + " " + id);
        for (const char* id : { "cabTilt", "cabDistance" })
            expectDimmed(control(id), row.singleMicDimmed, juce::String(row.name) + " " + id);
        expectDimmed(cabinet.loadIrButton, row.cabinetDimmed, juce::String(row.name) + " load button");
        expectDimmed(cabinet.irNameLabel, row.cabinetDimmed, juce::String(row.name) + " file label");
        EXPECT_EQ(cabinet.gallery->cabType, static_cast<int>(row.cabType)) << row.name;
        if (row.dual == 0.0f)
        {
            harness->waitUntilPainted();
            harness->snapshot(row.name);
        }
    }
    show(1.0f, 0.0f);
}

TEST_F(CabinetPage, ACustomFileBecomesTheCabinetAndTheLabelNamesIt)
{
    auto& cabinet = page();
    const auto file = writeImpulse("Room 4x12.wav");
    const auto path = file.getFullPathName();

    // Cancelled, or a file that has gone: nothing changes.
    const auto labelBefore = cabinet.irNameLabel.getText();
    const auto typeBefore = getParameterValue(processor(), "cabType");
    cabinet.customFileChosen(juce::File());
    cabinet.customFileChosen(folder->getFile().getChildFile("gone.wav"));
    EXPECT_EQ(cabinet.irNameLabel.getText(), labelBefore);
    EXPECT_EQ(getParameterValue(processor(), "cabType"), typeBefore);
    EXPECT_FALSE(processor().apvts.state.hasProperty("cabFilePath"));

    cabinet.customFileChosen(file);
    EXPECT_EQ(processor().apvts.state["cabFilePath"].toString(), path);
    EXPECT_EQ(getParameterValue(processor(), "cabType"), 31.0f);
    EXPECT_EQ(cabinet.irNameLabel.getText(), "Room 4x12.wav");
    EXPECT_TRUE(readSessionLog().contains("valueTreePropertyChanged: cabFilePath changed to: " + path));

    // A page starts with the name of the file in use, or says there is none.
    const struct
    {
        const char* path;
        const char* shown;
    } starts[] { { "", "No custom IR loaded" }, { "/home/me/irs/V30 Mix.wav", "V30 Mix.wav" }, { "bare.wav", "bare.wav" } };
    for (const auto& row : starts)
    {
        CabinetView fresh(processor().apvts, processor(), row.path, {});
        EXPECT_EQ(fresh.irNameLabel.getText(), row.shown) << row.path;
    }
    processor().apvts.state.removeProperty("cabFilePath", nullptr);
    show(1.0f, 0.0f);
}
