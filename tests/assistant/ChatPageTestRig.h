#pragma once

// The chat page over one shared processor's parameter state and assistant controller; each test
// starts from a fresh settings file, an empty conversation and no reference snapshot.
#include "AiControllerTestRig.h"
#include "assistant/ExpertView.h"

#include <gtest/gtest.h>

#include <memory>

namespace varn::test
{
class ChatPageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sharedProcessor = makeProcessor().release(); }
    static void TearDownTestSuite()
    {
        delete sharedProcessor;
        sharedProcessor = nullptr;
    }

    void SetUp() override
    {
        Kordo::AI::SettingsFile::location().deleteFile();
        controller().loadProviderSettings();
        controller().clearHistory();
    }

    static KordoAudioProcessor& processor() { return *sharedProcessor; }
    static Kordo::AI::AiController& controller() { return *sharedProcessor->aiController; }

    static std::unique_ptr<Kordo::UI::ExpertView> makePage()
    {
        auto page = std::make_unique<Kordo::UI::ExpertView>(sharedProcessor->apvts, controller());
        page->setSize(1060, 717); // the page area of a 1100 x 880 editor
        return page;
    }

    static juce::StringArray bubbleTexts(const Kordo::UI::ExpertView& page)
    {
        juce::StringArray texts;
        for (const auto& bubble : page.historyView.bubbles)
            texts.add(bubble->messageText);
        return texts;
    }

    static inline KordoAudioProcessor* sharedProcessor = nullptr;
};
} // namespace varn::test
