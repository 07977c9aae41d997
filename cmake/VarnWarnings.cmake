# Strict warnings for our own sources only; the JUCE module sources compile with JUCE's own flags.
function(varn_enable_warnings sources)
    set_source_files_properties(${sources} PROPERTIES
        COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;-Wnon-virtual-dtor;-Woverloaded-virtual;-Wno-unused-parameter")
endfunction()
