# Strict warnings for our own code only. They go on whole targets rather than on each source file:
# a file with compile options of its own never shares a unity batch (see VarnUnityBuild.cmake).
set(VARN_WARNING_OPTIONS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter)

function(varn_enable_warnings target)
    target_compile_options(${target} PRIVATE ${VARN_WARNING_OPTIONS})
endfunction()

# The JUCE module sources compile into VarnAmp beside ours; they keep JUCE's own quiet flags.
file(GLOB VARN_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp")
set_source_files_properties(${VARN_JUCE_MODULE_SOURCES} PROPERTIES COMPILE_OPTIONS
    "-Wno-all;-Wno-extra;-Wno-shadow;-Wno-non-virtual-dtor;-Wno-overloaded-virtual")
