/*
 * Turns the JSON text built into the binary into the ordered list of writes that the installer
 * goes through, parsing it on the first call and handing out the same list afterwards.
 */
#include "presets/factory/FactoryPresetSet.h"

#include <cstddef>

namespace Kordo::AI
{
namespace FactoryPresetSetData
{
extern const unsigned char bytes[];
extern const std::size_t size;
} // namespace FactoryPresetSetData

juce::String factoryPresetSetText()
{
    // The length goes along because the bytes need not end in a zero; it counts bytes, not
    // characters.
    return juce::String::fromUTF8(reinterpret_cast<const char*>(FactoryPresetSetData::bytes),
                                  static_cast<int>(FactoryPresetSetData::size));
}

const std::vector<FactoryPresetWrite>& factoryPresetSet()
{
    static const std::vector<FactoryPresetWrite> writes = [] {
        std::vector<FactoryPresetWrite> parsed;
        const auto set = juce::JSON::parse(factoryPresetSetText());
        // Text that does not parse to an array leaves the list empty, so the installer then writes
        // nothing.
        if (const auto* entries = set.getArray())
            for (const auto& entry : *entries)
            {
                FactoryPresetWrite write { entry["name"].toString(), entry["category"].toString(), {} };
                if (auto* values = entry["values"].getDynamicObject())
                    for (const auto& value : values->getProperties())
                        write.values.emplace_back(value.name.toString(), static_cast<float>(static_cast<double>(value.value)));
                parsed.push_back(std::move(write));
            }
        return parsed;
    }();
    return writes;
}
} // namespace Kordo::AI
