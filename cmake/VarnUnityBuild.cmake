# Unity builds (-DCMAKE_UNITY_BUILD=ON, as scripts/test.sh builds every tree): CMake compiles our
# sources in batches of CMAKE_UNITY_BUILD_BATCH_SIZE files, one translation unit per batch, so the
# JUCE and GoogleTest headers each file includes are parsed and instantiated once per batch rather
# than once per file. Files with compile options or definitions of their own, JUCE's module sources
# among them, always compile alone.
#
# A file whose file-local names (anonymous namespace, static functions, macros) meet the same name
# in another file of its batch would not compile in one; such files stay out of the batches by name.
# Paths from the project root; a file that clashes in a later batch is added here (not renamed).
set(VARN_UNITY_EXCLUDED_SOURCES
    assistant/ChatMessageComponent.cpp
    assistant/RigStateTranslatorApply.cpp
    bench/AssistantAnswerBench.cpp
    bench/EditorIdleBench.cpp
    bench/FactoryPresetLoudnessBench.cpp
    bench/ModulationEffectsBench.cpp
    bench/NodesResamplerBench.cpp
    bench/PitchBench.cpp
    bench/PresetBrowserSearchBench.cpp
    bench/ProcessorBench.cpp
    bench/SynthBench.cpp
    bench/TunerBench.cpp
    dsp/amp/CabinetNode.cpp
    dsp/amp/DualCabinetNode.cpp
    dsp/amp/SourceProfiler.cpp
    dsp/effects/DelayVoices.cpp
    dsp/effects/OctaveShifter.cpp
    dsp/effects/StereoDelay.cpp
    dsp/effects/StereoReverb.cpp
    dsp/effects/StereoWidener.cpp
    dsp/effects/SubOctavePedal.cpp
    dsp/effects/SynthOscillator.cpp
    dsp/effects/TurboSynth.cpp
    dsp/effects/TurboSynthModulation.cpp
    presets/PresetBrowserModalInspector.cpp
    presets/PresetManagerLibrary.cpp
    processor/AmpEngineSnapshot.cpp
    processor/ParameterLayout.cpp
    tests/assistant/NetworkClientLifetimeTest.cpp
    tests/assistant/NetworkClientRequestTest.cpp
    tests/dsp/DualCabinetNodeTest.cpp
    tests/dsp/DynamicEqNodeTest.cpp
    tests/dsp/DynamicsRobustnessTest.cpp
    tests/dsp/MicroPitchDoublerTest.cpp
    tests/dsp/ModulationEffectsInEngineTest.cpp
    tests/dsp/ModulationPedalsTest.cpp
    tests/dsp/MuteTamerTest.cpp
    tests/dsp/OctaveAndDoublerInEngineTest.cpp
    tests/dsp/SpliceVoiceTest.cpp
    tests/dsp/StereoDelayTest.cpp
    tests/dsp/StereoReverbTest.cpp
    tests/dsp/SubOctavePedalTest.cpp
    tests/dsp/SynthOscillatorTest.cpp
    tests/dsp/TurboSynthFilterTest.cpp
    tests/dsp/TurboSynthModulationTest.cpp
    tests/dsp/TurboSynthTest.cpp
    tests/dsp/TurboSynthVoicesTest.cpp
    tests/engine/NodesSvfTest.cpp
    tests/engine/NodesWrapperTest.cpp
    tests/engine/PartitionedConvolutionTest.cpp
    tests/host/Vst3HostTest.cpp
    tests/processor/AmpEngineProcessTest.cpp
    tests/processor/AmpEngineSnapshotTest.cpp
    tests/processor/ParamsParameterLayoutTest.cpp
    tests/processor/ProcessorSessionTimingTest.cpp
    tests/processor/TunerAnalyzerTest.cpp
    tests/routing/RoutingPresetsTest.cpp
    tests/support/WindowTests.cpp
    tests/support/XlibQueue.cpp
    tests/ui/CabinetGalleryWindowTest.cpp
    tests/ui/EditorFitWindowTest.cpp
    tests/ui/LookAndFeelTest.cpp
    tests/ui/LookAndFeelWindowTest.cpp
    tests/ui/ParameterControlTest.cpp
    tests/ui/PostFxPageWindowTest.cpp
    tests/ui/ProfilerPageWindowTest.cpp
    tests/ui/RigViewWindowTest.cpp
    tests/ui/SynthAndModPagesWindowTest.cpp
    tests/ui/SynthPanelTest.cpp
    tests/ui/UpdateCheckerTest.cpp
    ui/pages/DualMicPanel.cpp
    ui/pages/GraphicEqPanel.cpp
    ui/pages/ModMatrixPanel.cpp
    ui/pages/ModulePageKit.cpp
    ui/pages/PostFxView.cpp
    ui/pages/ProfilerView.cpp
    ui/pages/RigView.cpp
    ui/pages/SynthPanel.cpp
    ui/routing/PatchController.cpp
    ui/shell/AudioSettingsModal.cpp
    ui/shell/HeaderComponent.cpp
    ui/shell/QueuedXEventWake.cpp
    ui/shell/WindowStateEvents.cpp
)

# Applies the list and quiets a warning only batching causes (a gtest fixture in an anonymous
# namespace counts as "a header's" once its file is included into the batch). Called once every
# target exists.
function(varn_finish_unity_build)
    list(TRANSFORM VARN_UNITY_EXCLUDED_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE excluded)
    foreach(target IN ITEMS VarnAmp varn_test_support varn_tests varn_realtime_tests varn_host_tests varn_bench)
        if(TARGET ${target})
            set_source_files_properties(${excluded} TARGET_DIRECTORY ${target}
                                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${target} PRIVATE
                    $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
            endif()
        endif()
    endforeach()
endfunction()
