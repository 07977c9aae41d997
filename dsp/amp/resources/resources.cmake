# Embedded resources: a small program of ours draws the pictures and designs the cabinet impulse
# responses, then writes them with the BinaryData sources that carry them into the plug-in.
# Nothing here is checked in as binary; every build makes the same bytes again.

file(GLOB VARN_RESOURCE_GENERATOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/generator/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/generator/*.h")

find_package(Threads REQUIRED)
add_executable(varn_resource_generator ${VARN_RESOURCE_GENERATOR_SOURCES})
target_compile_features(varn_resource_generator PRIVATE cxx_std_17)
# Optimised even in debug builds: it runs before every library build that follows a change to it.
target_compile_options(varn_resource_generator PRIVATE -O2)
target_link_libraries(varn_resource_generator PRIVATE Threads::Threads)
varn_enable_warnings(varn_resource_generator)

set(VARN_BINARY_DATA_DIR "${CMAKE_BINARY_DIR}/generated/BinaryData")
file(MAKE_DIRECTORY "${VARN_BINARY_DATA_DIR}")

add_custom_command(
    OUTPUT "${VARN_BINARY_DATA_DIR}/BinaryData.h" "${VARN_BINARY_DATA_DIR}/BinaryData.cpp"
    COMMAND varn_resource_generator "${VARN_BINARY_DATA_DIR}"
    DEPENDS varn_resource_generator
    COMMENT "Generating cabinet impulse responses, pictures and BinaryData"
    VERBATIM)
add_custom_target(varn_binary_data
    DEPENDS "${VARN_BINARY_DATA_DIR}/BinaryData.h" "${VARN_BINARY_DATA_DIR}/BinaryData.cpp")

target_sources(VarnAmp PRIVATE "${VARN_BINARY_DATA_DIR}/BinaryData.cpp")
target_include_directories(VarnAmp PUBLIC "${VARN_BINARY_DATA_DIR}")
add_dependencies(VarnAmp varn_binary_data)

# Lets the tests run the generator again and check that it repeats itself byte for byte.
file(GENERATE OUTPUT "${VARN_BINARY_DATA_DIR}/ResourceGeneratorLocation.h"
    CONTENT "#pragma once\n#define VARN_RESOURCE_GENERATOR_PATH \"$<TARGET_FILE:varn_resource_generator>\"\n#define VARN_BINARY_DATA_FOLDER \"${VARN_BINARY_DATA_DIR}\"\n")
