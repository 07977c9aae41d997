#include "services/KeepCodeLoaded.h"

#include <juce_core/juce_core.h>

#include <atomic>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

namespace VarnAmp
{
namespace
{
std::atomic<bool> codeKeptLoaded { false };
} // namespace

bool isThisCodeKeptLoaded()
{
    return codeKeptLoaded.load();
}

void keepThisCodeLoaded()
{
    if (codeKeptLoaded.exchange(true))
        return;

    const auto* anyAddressInThisModule = reinterpret_cast<const void*>(&keepThisCodeLoaded);
#if JUCE_WINDOWS
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCWSTR>(anyAddressInThisModule), &module);
#else
    // A library opened again with RTLD_NODELETE is never unmapped; in a program (rather than a
    // library) the lookup finds nothing to open, and nothing needs to be kept.
    Dl_info where {};
    if (dladdr(anyAddressInThisModule, &where) != 0 && where.dli_fname != nullptr)
        dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
} // namespace VarnAmp
