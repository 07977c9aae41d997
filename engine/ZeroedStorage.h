#pragma once

#include <array>
#include <cstddef>

namespace Kordo::Engine
{
/** The storage of the large objects that hold the rig's sample lines by value (the processor and
    the engine, about 57 MB). It comes from the C library's zero-filled allocation: a block that
    large arrives as fresh pages the system hands out already reading zero and maps only when they
    are first touched. Writing zeros over it at construction would touch, and so map, every page
    of every delay line and reverb tank, also those of effects the player never switches on; that
    was most of what opening an instance cost.

    ZeroedArray below relies on it: while an object allocated here is being constructed on a
    thread, an array inside it leaves its zeros as they are. */
namespace ZeroedStorage
{
/** Zero-filled storage of `size` bytes aligned to `alignment` (a power of two); throws
    std::bad_alloc when there is none. The caller's constructor runs next, on this thread. */
void* allocate(std::size_t size, std::size_t alignment);

/** Gives back storage from allocate. */
void release(void* storage) noexcept;

/** True when [begin, begin + size) lies in the storage whose object this thread is constructing. */
bool isFreshlyZeroed(const void* begin, std::size_t size) noexcept;

/** The constructor of the object in that storage has done its part: from now on nothing in it is
    taken to be zero (an object made there later, in place, must clear itself). */
void endConstruction() noexcept;

/** Maps every page that [begin, begin + size) reaches now, writable, without changing what the
    range holds: lines about to be used then do not take a page fault on every page they first
    write on the audio thread. Where the system maps a range on request (Linux 5.14 on) it is
    asked to; where it refuses or has no such request, each page is written once from here.
    Off the audio thread, before whatever uses the range is handed to it; another thread may
    write the range meanwhile without losing a sample. */
void mapNow(const void* begin, std::size_t size) noexcept;

template <typename Samples>
void mapNow(const Samples& samples) noexcept
{
    mapNow(samples.data(), sizeof(samples));
}
} // namespace ZeroedStorage

/** Gives each field its starting zero, unless the object lies in zero-filled storage that this
    thread is constructing, where the fields hold zero already: a line's own small fields sit on
    the page the line ends on, and writing zeros there would map one page for every line of
    every space and character, used or not. For the constructors of such objects. */
template <typename Object, typename... Fields>
void zeroUnlessFreshlyZeroed(const Object* object, Fields&... fields) noexcept
{
    if (! ZeroedStorage::isFreshlyZeroed(object, sizeof(Object)))
        ((fields = Fields {}), ...);
}

/** A fixed array of samples that starts silent: zeroed by its constructor, unless it is being made
    inside zero-filled storage (see ZeroedStorage), where its pages are left unmapped until used. */
template <typename T, std::size_t N>
struct ZeroedArray : std::array<T, N>
{
    ZeroedArray() noexcept
    {
        if (! ZeroedStorage::isFreshlyZeroed(this, sizeof(*this)))
            this->fill(T {});
    }
};
} // namespace Kordo::Engine
