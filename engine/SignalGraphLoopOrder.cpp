// The processing order of a routing with feedback loops. Each loop (a strongly connected group of
// nodes) runs as one step of the sort: everything that feeds it runs before it and everything it
// feeds after it, and inside it only the cables that close the loop read the previous block.
#include "engine/SignalGraph.h"

#include <algorithm>
#include <deque>
#include <functional>

namespace Kordo::Engine
{
namespace
{
/** Tarjan's strongly connected components; returns each node's component number. */
std::vector<int> loopGroups(const std::vector<std::vector<size_t>>& successors)
{
    const auto count = successors.size();
    std::vector<int> group(count, -1), index(count, -1), low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<size_t> stack;
    int nextIndex = 0, nextGroup = 0;

    std::function<void(size_t)> visit = [&](size_t v) {
        index[v] = low[v] = nextIndex++;
        stack.push_back(v);
        onStack[v] = true;
        for (const auto w : successors[v])
        {
            if (index[w] < 0)
            {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            }
            else if (onStack[w])
            {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v])
            return;
        for (;;)
        {
            const auto w = stack.back();
            stack.pop_back();
            onStack[w] = false;
            group[w] = nextGroup;
            if (w == v)
                break;
        }
        ++nextGroup;
    };
    for (size_t v = 0; v < count; ++v)
        if (index[v] < 0)
            visit(v);
    return group;
}
} // namespace

std::vector<SignalNode*> SignalGraph::loopAwareSort(const std::vector<SignalNode*>& nodesToSort,
                                                    const std::vector<Connection>& links)
{
    const auto count = nodesToSort.size();
    const auto successors = successorLists(nodesToSort, links);
    std::vector<std::vector<size_t>> predecessors(count);
    for (size_t i = 0; i < count; ++i)
        for (const auto next : successors[i])
            predecessors[next].push_back(i);

    const auto group = loopGroups(successors);
    const int groups = count == 0 ? 0 : *std::max_element(group.begin(), group.end()) + 1;
    std::vector<std::vector<size_t>> members(static_cast<size_t>(groups));
    for (size_t i = 0; i < count; ++i)
        members[static_cast<size_t>(group[i])].push_back(i); // in the order given

    // Kahn's sort over the groups, as topologicalSort runs it over single nodes: a routing
    // without loops is ordered exactly as it sorts it.
    std::vector<int> incoming(static_cast<size_t>(groups), 0);
    for (size_t i = 0; i < count; ++i)
        for (const auto next : successors[i])
            if (group[next] != group[i])
                ++incoming[static_cast<size_t>(group[next])];

    std::deque<int> ready;
    std::vector<bool> queued(static_cast<size_t>(groups), false);
    for (size_t i = 0; i < count; ++i)
    {
        const auto g = static_cast<size_t>(group[i]);
        if (nodesToSort[i] != nullptr && incoming[g] == 0 && ! queued[g])
        {
            queued[g] = true;
            ready.push_back(group[i]);
        }
    }

    std::vector<SignalNode*> sorted;
    sorted.reserve(count);
    std::vector<bool> placed(count, false);
    while (! ready.empty())
    {
        const auto g = static_cast<size_t>(ready.front());
        ready.pop_front();

        // Inside a loop: a node runs once every node feeding it from inside has run; when none
        // can, the loop is entered at the first node fed from outside it (or fed by a node that
        // has run), whose cables from inside it then read the previous block.
        auto& inside = members[g];
        std::vector<int> pending(count, 0);
        for (const auto m : inside)
            for (const auto p : predecessors[m])
                if (group[p] == group[m])
                    ++pending[m];
        std::deque<size_t> runnable;
        size_t left = inside.size();
        while (left > 0)
        {
            if (runnable.empty())
            {
                auto entry = inside.end();
                for (auto it = inside.begin(); it != inside.end() && entry == inside.end(); ++it)
                    if (! placed[*it])
                        for (const auto p : predecessors[*it])
                            if (placed[p] || group[p] != group[*it])
                            {
                                entry = it;
                                break;
                            }
                if (entry == inside.end())
                    entry = std::find_if(inside.begin(), inside.end(), [&](size_t m) { return ! placed[m]; });
                pending[*entry] = 0;
                runnable.push_back(*entry);
            }
            const auto m = runnable.front();
            runnable.pop_front();
            if (placed[m])
                continue;
            placed[m] = true;
            --left;
            if (nodesToSort[m] != nullptr)
                sorted.push_back(nodesToSort[m]);
            for (const auto next : successors[m])
                if (group[next] == group[m] && ! placed[next] && --pending[next] == 0)
                    runnable.push_back(next);
        }

        for (const auto m : inside)
            for (const auto next : successors[m])
            {
                const auto h = static_cast<size_t>(group[next]);
                if (h != g && --incoming[h] == 0)
                    ready.push_back(group[next]);
            }
    }
    return sorted;
}
} // namespace Kordo::Engine
