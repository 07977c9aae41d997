# A test binary runs the library's code as the library compiles it, so its objects compile with the
# library's optimisation and code-generation flags. An inline function or a template instance of
# ours or the framework's is compiled into every object that uses it, and code the library inlines
# everywhere has no copy of the library's at all: compiled otherwise, a test would run its own
# version of product code. The flags are taken from the library target, so they stay one setting:
# the framework's recommended optimisation (-O3 in Release; a sanitizer tree's build type sets -O1
# for every target), hidden visibility, and position-independent code as the library compiles it
# (-fPIC, where an executable's -fPIE reaches our own symbols by other instructions).
function(varn_compile_like_library target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
    foreach(property IN ITEMS CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
        get_target_property(value VarnAmp ${property})
        if(value)
            set_target_properties(${target} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
    # The library's interface asks for position-independent code, which an executable compiles as
    # -fPIE; the compiler takes the last of -fPIE and -fPIC given.
    get_target_property(library_pic VarnAmp POSITION_INDEPENDENT_CODE)
    if(library_pic)
        target_compile_options(${target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
    endif()
endfunction()

# The linker keeps the first copy it meets of a function several objects define, for every caller:
# an executable's own objects come first on its link line, so their copies would replace the
# library's. Reading the whole library archive before them makes every function the library
# defines its own copy; only what the library never compiles is the executable's own code.
function(varn_link_library_first target)
    target_link_options(${target} PRIVATE
        "SHELL:-Wl,--whole-archive \"$<TARGET_FILE:VarnAmp>\" -Wl,--no-whole-archive")
endfunction()
