#pragma once

#include "core/ParameterSnapshot.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace varn
{
/** One field of the parameter snapshot, named and placed, so that tables (the engine's module
    groups, checks over the whole record) can list fields and compare two snapshots field by field
    without a hand-written comparison per group. */
struct SnapshotField
{
    enum class Kind : unsigned char
    {
        real,  // float
        whole, // int
        flag,  // bool
        record // anything else (the modulation slots)
    };

    const char* name;
    Kind kind;
    std::size_t offset;
    std::size_t size;

    template <typename T>
    static constexpr Kind kindOf() noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return Kind::real;
        else if constexpr (std::is_same_v<T, int>)
            return Kind::whole;
        else if constexpr (std::is_same_v<T, bool>)
            return Kind::flag;
        else
            return Kind::record;
    }

    /** A float differs when not equal, so a NaN on either side always differs; other kinds
        differ when their bytes do. */
    bool differs(const ParameterSnapshot& a, const ParameterSnapshot& b) const noexcept
    {
        const auto* left = reinterpret_cast<const unsigned char*>(&a) + offset;
        const auto* right = reinterpret_cast<const unsigned char*>(&b) + offset;
        if (kind == Kind::real)
        {
            float x, y;
            std::memcpy(&x, left, sizeof(float));
            std::memcpy(&y, right, sizeof(float));
            return ! (x == y);
        }
        return std::memcmp(left, right, size) != 0;
    }

    bool isSameFieldAs(const SnapshotField& other) const noexcept { return offset == other.offset; }
};
} // namespace varn

/** The descriptor of the snapshot field `name`; the name is spelt once, so it cannot drift. */
#define VARN_SNAPSHOT_FIELD(name)                                                                                  \
    ::varn::SnapshotField                                                                                          \
    {                                                                                                              \
        #name, ::varn::SnapshotField::kindOf<decltype(ParameterSnapshot::name)>(), offsetof(ParameterSnapshot, name), \
            sizeof(ParameterSnapshot::name)                                                                        \
    }
