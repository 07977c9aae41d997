#pragma once

#include <string>
#include <vector>

namespace varngen
{
/** One embedded resource: the file name it is written under and the identifier the C++ side
    reaches it by. */
struct ResourceEntry
{
    std::string fileName;
    std::string resourceName;
};

/** Turns a file name into the identifier the resource table uses: characters that cannot stand
    in an identifier are dropped and the extension's dot becomes an underscore. */
std::string makeResourceName(const std::string& fileName);

/** The hash the lookup switch is keyed on: 31x over the name's bytes read as signed chars. */
unsigned int hashResourceName(const std::string& name);

/** The cabinet impulse-response files grouped by family, in catalogue order. */
const std::vector<std::vector<std::string>>& cabinetFamilies();

/** The picture files in their fixed table order. */
const std::vector<std::string>& pictureFiles();

/** Every resource in table order: impulse responses family by family (byte order of the
    resource names inside a family), then the pictures. */
std::vector<ResourceEntry> buildResourceTable();
} // namespace varngen
