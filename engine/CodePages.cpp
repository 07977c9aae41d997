/*
 * Finds the executable memory of the module this code was linked into and has the system map it
 * ahead of use. The entry point passes a process-wide flag, then the platform's range finder
 * starts from the address of a function in the module, walks the loaded headers and hands what it
 * finds to the mapper. On Linux the mapper asks the kernel for the range and reads it page by page
 * if refused; elsewhere it reads straight away. A failed module lookup ends quietly with nothing
 * mapped.
 */
#include "engine/CodePages.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
 #include <windows.h>
#elif defined(__APPLE__)
 #include <dlfcn.h>
 #include <mach-o/getsect.h>
 #include <mach-o/loader.h>
#else
 #include <link.h>
 #include <sys/mman.h>
#endif

namespace Kordo::Engine
{
namespace
{
/** Reads one byte of every page of [begin, end): a page of code is mapped by a read. */
void touchByReading(std::uintptr_t begin, std::uintptr_t end) noexcept
{
    constexpr std::uintptr_t step = 4096; // the smallest page of every system we run on
    unsigned char sum = 0;
    // The volatile read keeps the compiler from dropping a load whose value nobody uses.
    for (auto address = begin; address < end; address += step)
        sum = static_cast<unsigned char>(sum + *reinterpret_cast<const volatile unsigned char*>(address));
    (void) sum;
}

void mapCode(std::uintptr_t begin, std::uintptr_t end) noexcept
{
#if defined(__linux__)
 #if ! defined(MADV_POPULATE_READ)
  // For system headers that lack the name; a kernel that does not know the request returns an
  // error, and the reads take over.
  #define MADV_POPULATE_READ 22
 #endif
    constexpr std::uintptr_t page = 4096;
    // madvise refuses a start that is not page-aligned: 0x401234 becomes 0x401000.
    const auto first = begin & ~(page - 1);
    if (end > first && madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_READ) == 0)
        return;
#endif
    touchByReading(begin, end);
}

const void* anAddressInThisProgram() noexcept { return reinterpret_cast<const void*>(&mapThisProgramsCode); }

#if defined(_WIN32)
void mapEveryCodeRange() noexcept
{
    HMODULE module = nullptr;
    // Looked up by address, so a plug-in finds its own module and not the host's; the reference
    // count stays as it was, so there is no handle to free.
    if (! GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(anAddressInThisProgram()), &module))
        return;
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
    const auto* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0)
            mapCode(base + section->VirtualAddress, base + section->VirtualAddress + section->Misc.VirtualSize);
}
#elif defined(__APPLE__)
void mapEveryCodeRange() noexcept
{
    Dl_info where {};
    if (dladdr(anAddressInThisProgram(), &where) == 0 || where.dli_fbase == nullptr)
        return;
    unsigned long size = 0;
    const auto* header = static_cast<const struct mach_header_64*>(where.dli_fbase);
    if (const auto* text = getsegmentdata(header, "__TEXT", &size))
        mapCode(reinterpret_cast<std::uintptr_t>(text), reinterpret_cast<std::uintptr_t>(text) + size);
}
#else
void mapEveryCodeRange() noexcept
{
    // The loaded object holding this function: its executable segments.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            const auto wanted = reinterpret_cast<std::uintptr_t>(anAddressInThisProgram());
            bool ours = false;
            for (int i = 0; i < info->dlpi_phnum && ! ours; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                const auto begin = info->dlpi_addr + segment.p_vaddr;
                ours = segment.p_type == PT_LOAD && wanted >= begin && wanted < begin + segment.p_memsz;
            }
            // 0 moves on to the next loaded object, the 1 below ends the walk.
            if (! ours)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                    mapCode(info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
            }
            return 1;
        },
        nullptr);
}
#endif
} // namespace

void mapThisProgramsCode() noexcept
{
    static std::atomic<bool> mapped { false };
    // The flag is set before the mapping starts, so a second thread may return while the first is
    // still at work.
    if (mapped.exchange(true))
        return;
    mapEveryCodeRange();
}
} // namespace Kordo::Engine
