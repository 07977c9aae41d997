#pragma once

#include "engine/ZeroedStorage.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace Kordo::Engine
{
/** A heap array of values that start at zero, taken zero-filled from the system rather than
    written: its pages are mapped where it is first written or where mapNow maps them, so a
    module that is never switched on never maps its buffers. The owner maps them off the audio
    thread before the module first runs (the engine does, when it is switched on), and clears
    them only where it wrote them. Sized only off the audio thread. */
template <typename T>
class ZeroedBuffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    ZeroedBuffer() = default;
    ZeroedBuffer(ZeroedBuffer&&) noexcept = default;
    ZeroedBuffer& operator=(ZeroedBuffer&&) noexcept = default;
    /** A copy holds the same values in memory of its own (off the audio thread: it allocates). */
    ZeroedBuffer(const ZeroedBuffer& other) { *this = other; }
    ZeroedBuffer& operator=(const ZeroedBuffer& other)
    {
        if (this != &other)
        {
            resize(other.count);
            if (count > 0)
                std::memcpy(values.get(), other.values.get(), count * sizeof(T));
        }
        return *this;
    }

    bool operator==(const ZeroedBuffer& other) const noexcept
    {
        return count == other.count && (count == 0 || std::memcmp(values.get(), other.values.get(), count * sizeof(T)) == 0);
    }
    bool operator!=(const ZeroedBuffer& other) const noexcept { return ! (*this == other); }

    /** Sizes the buffer for n values. True when that took new memory, all zero; false when it
        already held n values, which keep what they hold. */
    bool resize(std::size_t n)
    {
        if (n == count)
            return false;
        values.reset();
        count = 0;
        if (n > 0)
        {
            values.reset(static_cast<T*>(std::calloc(n, sizeof(T))));
            if (values == nullptr)
                throw std::bad_alloc();
            count = n;
        }
        return true;
    }

    /** Every value back to zero (this writes, and so maps, every page). */
    void clear() noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            values.get()[i] = T {};
    }

    /** Maps the buffer's pages now, without changing its values (ZeroedStorage::mapNow). */
    void mapNow() const noexcept { ZeroedStorage::mapNow(values.get(), count * sizeof(T)); }

    T* data() noexcept { return values.get(); }
    const T* data() const noexcept { return values.get(); }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    T& operator[](std::size_t i) noexcept { return values.get()[i]; }
    const T& operator[](std::size_t i) const noexcept { return values.get()[i]; }
    T* begin() noexcept { return values.get(); }
    T* end() noexcept { return values.get() + count; }

private:
    struct Release
    {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<T, Release> values;
    std::size_t count = 0;
};
} // namespace Kordo::Engine
