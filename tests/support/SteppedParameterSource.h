#pragma once

// A processor's own parameter watch with stops at the steps where the engine takes values or
// work from it: a test runs something at a chosen step (sets a value from another thread, waits
// for another thread to get somewhere) and so meets the engine there however the threads are
// scheduled. Everything else is the watch's. The blocks never read it: it is the engine's source
// only while no block runs (a preparation, the worker's passes).

#include "processor/ParameterWatch.h"

#include <functional>
#include <string>
#include <utility>

namespace varn::test
{
class SteppedParameterSource final : public ParameterSource
{
public:
    /** `atStep` runs at every stop with its name, on the thread that reached it. */
    SteppedParameterSource(varn::ParameterWatch& watchToWrap, std::function<void(const std::string&)> atStep)
        : watch(watchToWrap), stop(std::move(atStep))
    {
    }

    Work takeWork() noexcept override
    {
        stop("before the work is taken");
        const auto work = watch.takeWork();
        stop("after the work is taken");
        return work;
    }
    void takeEverything(ParameterSnapshot& snapshot) noexcept override
    {
        stop("before the values are taken");
        watch.takeEverything(snapshot);
        stop("after the values are taken");
    }
    void readNewest(ParameterSnapshot& snapshot) const noexcept override
    {
        watch.readNewest(snapshot);
        stop("after the newest values are read");
    }
    bool hasWorkPending() const noexcept override { return watch.hasWorkPending(); }
    bool isChangeHeld() const noexcept override { return watch.isChangeHeld(); }
    Taken takeChanged(ParameterSnapshot& snapshot) noexcept override { return watch.takeChanged(snapshot); }
    Taken takeHeld(ParameterSnapshot& snapshot) noexcept override { return watch.takeHeld(snapshot); }

private:
    varn::ParameterWatch& watch;
    std::function<void(const std::string&)> stop;
};
} // namespace varn::test
