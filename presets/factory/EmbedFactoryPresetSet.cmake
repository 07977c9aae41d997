# cmake -DINPUT=<json> -DOUTPUT=<cpp> -P EmbedFactoryPresetSet.cmake
# Writes the file's bytes as the array the factory set reader parses (see FactoryPresetSet.h).
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from FactoryPresetSet.json at build time; edit the JSON file, not this one.
#include <cstddef>

namespace Kordo::AI::FactoryPresetSetData
{
extern const unsigned char bytes[];
extern const std::size_t size;
const unsigned char bytes[] = {
${bytes}0x00 };
const std::size_t size = ${byteCount};
} // namespace Kordo::AI::FactoryPresetSetData
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
