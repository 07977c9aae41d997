# Much of what each of our translation units compiles is the framework's headers: parsing the
# module headers of a test takes about ten CPU-seconds, at any optimisation, before a line of our
# own code, and a unity batch of the library or the tests saves 2 to 9 seconds by loading them
# precompiled instead. The two targets that compile dozens of batches parse them once each (about
# 30 seconds); the small ones would not earn that back. -DVARN_PRECOMPILED_HEADERS=OFF leaves
# them out, for tools that cannot read GCC's precompiled headers.
option(VARN_PRECOMPILED_HEADERS "Precompile the framework's headers for our own sources" ON)

set(VARN_PRECOMPILED_FRAMEWORK_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_dsp/juce_dsp.h>)

# varn_precompile_framework_headers(target [more headers...])
function(varn_precompile_framework_headers target)
    if(VARN_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${VARN_PRECOMPILED_FRAMEWORK_HEADERS} ${ARGN})
    endif()
endfunction()

# A source compiled with options of its own cannot load a header precompiled with the target's
# (the JUCE module sources besides include their module's header under settings of their own).
function(varn_skip_precompiled_headers)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
