# An address-sanitizer tree may link the JUCE modules' objects of a built Release tree instead of
# compiling the modules once more with instrumentation (-DVARN_PREBUILT_JUCE_TREE=<Release tree>,
# as scripts/test.sh does). The address and undefined-behaviour checks cost the modules three
# times their plain compile; without them JUCE's own code runs unchecked, as a system library
# would, while every source of ours, and every JUCE template and inline function our code uses,
# is still compiled with the checks, and the sanitizer's allocator still guards every allocation.
# The thread sanitizer has to see every access to shared memory, so its tree always compiles
# everything itself.
set(VARN_PREBUILT_JUCE_TREE "" CACHE PATH
    "Release build tree whose JUCE module objects an address-sanitizer tree links")

function(varn_link_prebuilt_juce_modules)
    if(NOT VARN_PREBUILT_JUCE_TREE)
        return()
    endif()
    if(NOT VARN_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "VARN_PREBUILT_JUCE_TREE is for -DVARN_SANITIZER=address trees only")
    endif()
    # The Release tree compiles the modules into VarnAmp, each object named after its source's
    # full path.
    set(object_dir "${VARN_PREBUILT_JUCE_TREE}/CMakeFiles/VarnAmp.dir")
    file(GLOB_RECURSE objects "${object_dir}${JUCE_MODULES_DIR}/*.o")
    if(NOT objects)
        message(FATAL_ERROR "No JUCE module objects under ${object_dir}: build the Release tree "
                            "${VARN_PREBUILT_JUCE_TREE} first")
    endif()
    foreach(object IN LISTS objects)
        file(RELATIVE_PATH source "${object_dir}" "${object}")
        string(REGEX REPLACE "\\.o$" "" source "/${source}")
        set_source_files_properties("${source}" TARGET_DIRECTORY VarnAmp PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(VarnAmp PRIVATE "${object}")
    endforeach()
endfunction()
