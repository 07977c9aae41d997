#pragma once

namespace VarnAmp
{
/** Keeps the module that holds this program's code (the plug-in's shared library) loaded until the
    process ends, even after the host lets go of it. Called before a helper thread is left running
    past the object that started it: a host may unload a plug-in right after destroying it, and
    the thread must still have code to return into. Any thread; repeated calls cost nothing. */
void keepThisCodeLoaded();

/** Whether keepThisCodeLoaded has been called in this process. */
bool isThisCodeKeptLoaded();
} // namespace VarnAmp
