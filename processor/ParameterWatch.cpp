#include "processor/ParameterWatch.h"

#include "processor/EngineWorker.h"

#include <algorithm>

namespace varn
{
/** The listener of one parameter: it knows its place, so marking costs no lookup. The parameter
    state calls it after storing the value it reports. */
struct ParameterWatch::Watcher final : juce::AudioProcessorValueTreeState::Listener
{
    Watcher(ParameterWatch& watchToTell, std::size_t place) : watch(watchToTell), index(place) {}
    void parameterChanged(const juce::String&, float) override { watch.mark(index); }

    ParameterWatch& watch;
    const std::size_t index;
};

namespace
{
bool listed(const std::vector<SnapshotField>& fields, std::size_t offset) noexcept
{
    return std::any_of(fields.begin(), fields.end(), [offset](const auto& field) { return field.offset == offset; });
}
} // namespace

ParameterWatch::ParameterWatch(juce::AudioProcessorValueTreeState& stateToWatch,
                               const std::vector<SnapshotField>& structural, const std::vector<SnapshotField>& lines)
    : state(stateToWatch)
{
    for (const auto& binding : getParameterBindings())
    {
        const auto* value = state.getRawParameterValue(binding.id);
        jassert(value != nullptr); // every field name must be a parameter ID of the layout
        if (value == nullptr)
            continue;
        const auto work = static_cast<unsigned char>((listed(structural, binding.offset) ? structureBit : 0)
                                                     | (listed(lines, binding.offset) ? linesBit : 0));
        entries.push_back({ binding, value, work });
    }
    jassert(entries.size() <= numWords * 64);
    entries.resize(std::min(entries.size(), numWords * 64));

    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        watchers.push_back(std::make_unique<Watcher>(*this, i));
        state.addParameterListener(entries[i].binding.id, watchers.back().get());
    }
}

ParameterWatch::~ParameterWatch()
{
    for (std::size_t i = 0; i < watchers.size(); ++i)
        state.removeParameterListener(entries[i].binding.id, watchers[i].get());
}

void ParameterWatch::mark(std::size_t index) noexcept
{
    const auto word = index / 64;
    const auto bit = std::uint64_t { 1 } << (index % 64);

    // Finding a hold and joining it are one step: a hold cannot end between them, so its values
    // are never declared ready while a mark made for it is still on its way.
    auto hold = holdState.load(std::memory_order_acquire);
    while ((hold & holdMask) != 0
           && ! holdState.compare_exchange_weak(hold, hold + oneHeldMark, std::memory_order_acq_rel))
    {
    }
    if ((hold & holdMask) != 0)
    {
        if (onMarkJoinedHold)
            onMarkJoinedHold();
        held[word].fetch_or(bit, std::memory_order_release);
        // The last one out of a hold that has ended declares its values ready.
        if (holdState.fetch_sub(oneHeldMark, std::memory_order_acq_rel) == oneHeldMark)
            news.fetch_or(heldReadyBit, std::memory_order_release);
    }
    else
    {
        // The mark first, then the word's bit: a take that sees the bit finds the mark.
        live[word].fetch_or(bit, std::memory_order_release);
        news.fetch_or(1u << word, std::memory_order_release);
    }

    if (const auto work = entries[index].work; work != 0)
        markWork(work);
}

void ParameterWatch::markWork(unsigned char work) noexcept
{
    workMarks.fetch_or(work, std::memory_order_acq_rel);
    if (auto* worker = workerToWake.load(std::memory_order_acquire))
        worker->wake();
}

ParameterSource::Work ParameterWatch::takeWork() noexcept
{
    const auto work = workMarks.exchange(0, std::memory_order_acq_rel);
    return { (work & structureBit) != 0, (work & linesBit) != 0 };
}

void ParameterWatch::endHeldChange() noexcept
{
    // The last hold to end, with no mark for it on its way, declares its values ready; otherwise
    // the last such mark does.
    if (holdState.fetch_sub(1, std::memory_order_acq_rel) == 1)
        news.fetch_or(heldReadyBit, std::memory_order_release);
}

std::vector<float> ParameterWatch::readValues() const
{
    std::vector<float> values;
    values.reserve(entries.size());
    for (const auto& entry : entries)
        values.push_back(entry.value->load(std::memory_order_acquire));
    return values;
}

int ParameterWatch::countChangedSince(const std::vector<float>& before) const noexcept
{
    int count = 0;
    for (std::size_t i = 0; i < entries.size() && i < before.size(); ++i)
        if (! (entries[i].value->load(std::memory_order_acquire) == before[i]))
            ++count;
    return count;
}

bool ParameterWatch::releaseHeldChange() noexcept
{
    if ((news.load(std::memory_order_acquire) & heldReadyBit) != 0)
        return false;
    // Ended in one step with the look that it is the only one: a mark that joins a hold joins it
    // in the step that finds it, so none can join this one after the look.
    auto only = std::uint32_t { 1 };
    if (! holdState.compare_exchange_strong(only, 0, std::memory_order_acq_rel))
        return false;
    // A take meanwhile leaves out what is still held, and takes it once it is live.
    for (std::size_t word = 0; word < numWords; ++word)
        if (const auto bits = held[word].exchange(0, std::memory_order_acq_rel); bits != 0)
        {
            live[word].fetch_or(bits, std::memory_order_release);
            news.fetch_or(1u << word, std::memory_order_release);
        }
    return true;
}

void ParameterWatch::holdEverything() noexcept
{
    for (std::size_t index = 0; index < entries.size(); index += 64)
    {
        const auto count = std::min<std::size_t>(64, entries.size() - index);
        held[index / 64].fetch_or(count == 64 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << count) - 1,
                                  std::memory_order_release);
    }
}

ParameterSource::Taken ParameterWatch::storeMarked(ParameterSnapshot& snapshot, std::size_t word,
                                                    std::uint64_t bits) const noexcept
{
    Taken taken;
    while (bits != 0)
    {
        const auto index = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        const auto& entry = entries[index];
        entry.binding.store(snapshot, entry.value->load(std::memory_order_relaxed));
        taken.values = true;
        taken.structure = taken.structure || (entry.work & structureBit) != 0;
        taken.lines = taken.lines || (entry.work & linesBit) != 0;
    }
    return taken;
}

ParameterSource::Taken ParameterWatch::takeChanged(ParameterSnapshot& snapshot) noexcept
{
    if ((news.load(std::memory_order_relaxed) & liveWordBits) == 0)
        return {};
    const auto words = news.fetch_and(~liveWordBits, std::memory_order_acq_rel) & liveWordBits;

    Taken taken;
    for (std::size_t word = 0; word < numWords; ++word)
    {
        if ((words & (1u << word)) == 0)
            continue;
        // A value also held for a fade waits there: taken now it could be the held rig change's
        // own value, heard before the fade. The fade takes whatever it holds by then.
        const auto bits = live[word].exchange(0, std::memory_order_acq_rel)
                        & ~held[word].load(std::memory_order_relaxed);
        taken |= storeMarked(snapshot, word, bits);
    }
    return taken;
}

ParameterSource::Taken ParameterWatch::takeHeld(ParameterSnapshot& snapshot) noexcept
{
    news.fetch_and(~heldReadyBit, std::memory_order_acq_rel);
    Taken taken;
    for (std::size_t word = 0; word < numWords; ++word)
        if (held[word].load(std::memory_order_relaxed) != 0)
            taken |= storeMarked(snapshot, word, held[word].exchange(0, std::memory_order_acq_rel));
    return taken;
}

void ParameterWatch::takeEverything(ParameterSnapshot& snapshot) noexcept
{
    // The marks go first: a value set while the values are read marks its parameter again.
    news.store(0, std::memory_order_release);
    for (std::size_t word = 0; word < numWords; ++word)
    {
        live[word].store(0, std::memory_order_release);
        held[word].store(0, std::memory_order_release);
    }
    readAll(snapshot);
}

void ParameterWatch::readAll(ParameterSnapshot& snapshot) const noexcept
{
    for (const auto& entry : entries)
        entry.binding.store(snapshot, entry.value->load(std::memory_order_acquire));
}
} // namespace varn
