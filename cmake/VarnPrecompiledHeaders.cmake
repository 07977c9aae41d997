# Precompiled headers: every translation unit of ours, a unity batch or a file compiled alone,
# starts by parsing the JUCE module headers (and the tests the GoogleTest ones), which costs more
# than most of our files themselves. Each tree parses them once per target into a precompiled
# header and every compile of that target loads it. -DVARN_PRECOMPILED_HEADERS=OFF compiles
# without.
option(VARN_PRECOMPILED_HEADERS "Precompile the JUCE and GoogleTest headers once per target" ON)

set(VARN_PRECOMPILED_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>)

# Called once every target exists. The JUCE module sources set their own module options before
# including the headers, so they compile without.
function(varn_precompile_headers)
    if(NOT VARN_PRECOMPILED_HEADERS)
        return()
    endif()
    # ccache caches the compiles that load a precompiled header only with these allowances (the
    # header itself is part of each such compile's hash).
    set(launcher)
    if(CCACHE_PROGRAM)
        set(launcher "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
    endif()
    set(targets)

    target_precompile_headers(VarnAmp PRIVATE ${VARN_PRECOMPILED_JUCE_HEADERS})
    list(APPEND targets VarnAmp)
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    set_source_files_properties(${juce_module_sources} TARGET_DIRECTORY VarnAmp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

    # The test binaries share one precompiled header (same definitions, same flags). The support
    # code compiles without: it is a library, built position-independent (-fPIC) where the
    # executables are built -fPIE, and GCC refuses a precompiled header made with the other.
    if(TARGET varn_tests)
        target_precompile_headers(varn_tests PRIVATE ${VARN_PRECOMPILED_JUCE_HEADERS} <gtest/gtest.h>)
        list(APPEND targets varn_tests)
        foreach(target IN ITEMS varn_realtime_tests varn_host_tests)
            if(TARGET ${target})
                target_precompile_headers(${target} REUSE_FROM varn_tests)
                list(APPEND targets ${target})
            endif()
        endforeach()
    endif()
    if(TARGET varn_bench)
        target_precompile_headers(varn_bench PRIVATE ${VARN_PRECOMPILED_JUCE_HEADERS} <benchmark/benchmark.h>)
        list(APPEND targets varn_bench)
    endif()
    if(launcher)
        set_target_properties(${targets} PROPERTIES C_COMPILER_LAUNCHER "${launcher}" CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
endfunction()
