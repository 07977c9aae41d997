#include "processor/AmpEngine.h"

void AmpEngine::serveWork()
{
    const std::lock_guard<std::mutex> serving(workLock);
    ParameterSource::Work work;
    if (parameterSource != nullptr)
        work = parameterSource->takeWork();
    const bool reportAsked = reportDue.exchange(false, std::memory_order_acq_rel);
    const bool structureCheck = structureCheckDue.exchange(false, std::memory_order_acq_rel);
    if (parameterSource != nullptr && (work || structureCheck))
    {
        // Memory first: a delay switched on plays as soon as its lines are mapped, whatever else
        // the same values ask for.
        if (work.lines)
        {
            parameterSource->readNewest(newestValues);
            mapLinesInUse(newestValues);
        }
        // Offline the blocks make the structure match what they play, in the block that carries
        // a change; setNonRealtime asks for a look once real time is back.
        if ((work.structure || structureCheck) && ! isRenderingOffline())
            applyStructure();
    }
    if (reportAsked && hostReport)
        hostReport();
}

void AmpEngine::serveWorkNow()
{
    if (parameterSource == nullptr)
        return;
    const std::lock_guard<std::mutex> serving(workLock);
    // What was asked for so far is done here; work asked for from now on wakes the worker.
    parameterSource->takeWork();
    parameterSource->readNewest(newestValues);
    mapLinesInUse(newestValues);
    if (! isRenderingOffline())
        applyStructure();
}
