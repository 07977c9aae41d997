#pragma once

#include "ResourceTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varngen
{
/** The header declaring the resource namespace: one pointer and size constant per resource, the
    two name lists and the two lookups. */
std::string makeBinaryDataHeader(const std::vector<ResourceEntry>& table,
                                 const std::vector<std::vector<std::uint8_t>>& contents);

/** The source holding the bytes and the lookups. The bytes go in as string literals: compilers
    digest those far faster than brace lists of numbers. */
std::string makeBinaryDataSource(const std::vector<ResourceEntry>& table,
                                 const std::vector<std::vector<std::uint8_t>>& contents);
} // namespace varngen
