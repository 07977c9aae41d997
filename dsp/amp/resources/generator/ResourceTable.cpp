/*
 * Builds the ordered list of resources that the generator makes and embeds. buildResourceTable()
 * walks the cabinet families and then the pictures, pairing each file name with the identifier
 * that makeResourceName() derives from it. An entry's position is also the index by which the
 * caller matches contents to entries, so changing a list changes the order of the output.
 */
#include "ResourceTable.h"

#include <algorithm>
#include <cctype>

namespace varngen
{
std::string makeResourceName(const std::string& fileName)
{
    // BigStadium-Base-EQ1.wav becomes BigStadiumBaseEQ1_wav. Without a dot, substr takes the whole
    // name and no suffix is added. Names that differ only in dropped characters come out equal,
    // and nothing here detects that.
    const auto dot = fileName.find_last_of('.');
    const auto stem = fileName.substr(0, dot);
    std::string name;
    for (unsigned char c : stem)
        if (std::isalnum(c) != 0 || c == '_')
            name += static_cast<char>(c);

    // An identifier cannot start with a digit. The empty test must come first, because front() on
    // an empty string is undefined.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0)
        name.insert(name.begin(), '_');

    if (dot != std::string::npos)
    {
        name += '_';
        for (unsigned char c : fileName.substr(dot + 1))
            if (std::isalnum(c) != 0 || c == '_')
                name += static_cast<char>(c);
    }
    return name;
}

unsigned int hashResourceName(const std::string& name)
{
    // Unsigned arithmetic wraps modulo 2^32. "ab" gives 31 * 97 + 98 = 3105. The signed char cast
    // makes bytes from 128 up count as negative even where plain char is unsigned.
    unsigned int hash = 0;
    for (char c : name)
        hash = 31u * hash + static_cast<unsigned int>(static_cast<signed char>(c));
    return hash;
}

const std::vector<std::vector<std::string>>& cabinetFamilies()
{
    static const std::vector<std::vector<std::string>> families {
        { "BigStadium-Base.wav", "BigStadium-Base-EQ1.wav", "BigStadium-Base-Skew120.wav",
          "BigStadium-Phasey3-Skew120.wav" },
        { "Modern-Base.wav", "Modern-Base-EQ1.wav", "Modern-Base-Skew80.wav",
          "Modern-Phasey1-Skew120.wav" },
        { "VintageBright-Base.wav", "VintageBright-Base-EQ1.wav",
          "VintageBright-Phasey1-Skew80.wav", "VintageBright-Phasey3-Skew120.wav" },
        { "VintageMuffled-Base.wav", "VintageMuffled-Base-EQ1.wav", "VintageMuffled-Phasey1.wav",
          "VintageMuffled-Phasey3-Skew120.wav" },
        { "OpenBack-Base.wav", "OpenBack-Base-EQ1.wav", "OpenBack-Phasey1-Skew80.wav",
          "OpenBack-Phasey2-Skew120.wav" },
        { "Wooly-Base.wav", "Wooly-Base-EQ1.wav", "Wooly-Phasey1-Skew120.wav" },
        { "Boxy-Base.wav", "Boxy-Base-EQ1.wav", "Boxy-Phasey1-Skew80.wav" },
        { "Genius-Base.wav", "Genius-Base-EQ1.wav", "Genius-Phasey1-Skew130.wav",
          "Genius-Phasey3-Skew120.wav" },
    };
    return families;
}

const std::vector<std::string>& pictureFiles()
{
    static const std::vector<std::string> files {
        "jack_socket.png",       "panel_steel.png",     "rack_screw.png",
        "front_panel_tolex.png", "knob_vintage.png",    "pilot_light.png",
        "industrial_mesh.png",   "premium_tolex.png",   "vintage_cloth.png",
        "carbon_fiber.png",      "cab_stadium.png",     "cab_vintage_bright.png",
        "cab_vintage_muffled.png", "cab_open_back.png", "cab_doom.png",
        "cab_boxy.png",
    };
    return files;
}

std::vector<ResourceEntry> buildResourceTable()
{
    std::vector<ResourceEntry> table;
    for (const auto& family : cabinetFamilies())
    {
        std::vector<ResourceEntry> members;
        for (const auto& file : family)
            members.push_back({ file, makeResourceName(file) });
        // The underscore sorts after capital letters, so the base file does not lead:
        // BigStadiumBaseEQ1_wav and BigStadiumBaseSkew120_wav come before BigStadiumBase_wav.
        std::sort(members.begin(), members.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
            return a.resourceName < b.resourceName;  // std::string compares bytes
        });
        table.insert(table.end(), members.begin(), members.end());
    }
    for (const auto& file : pictureFiles())
        table.push_back({ file, makeResourceName(file) });
    return table;
}
} // namespace varngen
