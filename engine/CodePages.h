#pragma once

namespace Kordo::Engine
{
/** Maps every page of this program's machine code (the plug-in's module, or the application)
    now, once per process: the system loads code page by page as it first runs, so without this
    the first block after a delay or reverb is switched on would wait for the pages of code it
    runs for the first time. Off the audio thread (the engine's prepare calls it); every later
    call returns at once. Where the system maps a range on request (Linux 5.14 on) it is asked
    to; otherwise each page is read once from here. */
void mapThisProgramsCode() noexcept;
} // namespace Kordo::Engine
