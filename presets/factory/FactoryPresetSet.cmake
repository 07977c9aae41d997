# The factory preset set is a checked-in JSON file; the build turns it into a byte array inside the
# plug-in, so the installer never depends on a file beside the binary.
set(VARN_FACTORY_SET_JSON "${CMAKE_CURRENT_LIST_DIR}/FactoryPresetSet.json")
set(VARN_FACTORY_SET_CPP "${CMAKE_BINARY_DIR}/generated/FactoryPresetSetData.cpp")

add_custom_command(
    OUTPUT "${VARN_FACTORY_SET_CPP}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${VARN_FACTORY_SET_JSON} -DOUTPUT=${VARN_FACTORY_SET_CPP}
            -P "${CMAKE_CURRENT_LIST_DIR}/EmbedFactoryPresetSet.cmake"
    DEPENDS "${VARN_FACTORY_SET_JSON}" "${CMAKE_CURRENT_LIST_DIR}/EmbedFactoryPresetSet.cmake"
    COMMENT "Embedding the factory preset set"
    VERBATIM)

target_sources(VarnAmp PRIVATE "${VARN_FACTORY_SET_CPP}")
