#pragma once

// One editor window per test suite, opened on one tab: building and showing an editor is the slow
// part of a window test, so the tests of a page share it and each sets the parameters it needs.

#include "EditorTestRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace varn::test
{
template <int tab>
class SharedEditorWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        rig = std::make_unique<EditorTestRig>();
        harness = std::make_unique<WindowHarness>(*rig->editor);
        harness->click(rig->tabButton(tab));
    }

    static void TearDownTestSuite()
    {
        harness.reset();
        rig.reset();
    }

    KordoAudioProcessor& processor() { return *rig->processor; }

    static inline std::unique_ptr<EditorTestRig> rig;
    static inline std::unique_ptr<WindowHarness> harness;
};
} // namespace varn::test
