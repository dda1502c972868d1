// Grid A* (PathSearcher, warmed) against a textbook A* in the same run: std::priority_queue open
// list, hash maps for costs and parents, a hash set for the closed cells, everything allocated per
// search. Three query sets: the public arena map's 160 scenarios (benchmark rules: diagonal √2,
// no corner cutting), 64 queries on a generated 512 × 512 maze with loops, and 100 queries on a
// 30 × 30 battlefield (default costs). One iteration is one query, cycling through the set, so the
// time column is the time per query and items_per_second queries per second. Counters:
// allocs_per_query (heap allocations in the timed loop), expansions_per_query, searcher_bytes_per_cell and
// grid_bytes_per_cell (memory held, divided by the grid's cells).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <queue>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/pathfinding/grid_map_files.hpp"
#include "game/pathfinding/path_search.hpp"

#include "counting_allocator.hpp"

namespace {

using namespace pathfinding;

struct QuerySet {
    Grid grid;
    std::vector<std::pair<Cell, Cell>> queries;
    PathOptions options;
    std::string error;  // set when the data could not be loaded
};

// The textbook search: correct, with the same moves, costs and estimate, but built the way a first
// implementation usually is.
double TextbookAStar(const Grid& grid, Cell start, Cell goal, const PathOptions& o, std::vector<Cell>& path) {
    const int w = grid.Width();
    auto key = [w](Cell c) { return c.y * w + c.x; };
    auto estimate = [&](Cell c) {
        const double dx = std::abs(c.x - goal.x), dy = std::abs(c.y - goal.y);
        return std::max(dx, dy) + (o.diagonalCost - 1) * std::min(dx, dy);
    };
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    std::unordered_map<int, double> cost;
    std::unordered_map<int, int> parent;
    std::unordered_set<int> closed;
    cost[key(start)] = 0;
    open.push({estimate(start), key(start)});
    while (!open.empty()) {
        const int k = open.top().second;
        open.pop();
        if (!closed.insert(k).second) continue;
        const Cell c{k % w, k / w};
        if (c == goal) {
            path.clear();
            for (int at = k;; at = parent[at]) {
                path.push_back({at % w, at / w});
                if (at == key(start)) break;
            }
            std::reverse(path.begin(), path.end());
            return cost[k];
        }
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const Cell n{c.x + dx, c.y + dy};
                if (!grid.Passable(n)) continue;
                const bool diagonal = dx != 0 && dy != 0;
                if (diagonal && (!grid.Passable({c.x + dx, c.y}) || !grid.Passable({c.x, c.y + dy})))
                    continue;
                const double g = cost[k] + (diagonal ? o.diagonalCost : 1.0);
                auto it = cost.find(key(n));
                if (it != cost.end() && it->second <= g) continue;
                cost[key(n)] = g;
                parent[key(n)] = k;
                open.push({g + estimate(n), key(n)});
            }
    }
    path.clear();
    return -1;
}

std::vector<std::pair<Cell, Cell>> RandomQueries(const Grid& grid, int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<Cell, Cell>> out;
    PathSearcher check;
    while (static_cast<int>(out.size()) < count) {
        const Cell a{static_cast<int>(rng() % grid.Width()), static_cast<int>(rng() % grid.Height())};
        const Cell b{static_cast<int>(rng() % grid.Width()), static_cast<int>(rng() % grid.Height())};
        if (grid.Passable(a) && grid.Passable(b) && check.Find(grid, a, b).Found()) out.push_back({a, b});
    }
    return out;
}

const QuerySet& Arena() {
    static const QuerySet set = [] {
        QuerySet s;
        s.options.diagonalCost = std::sqrt(2.0);
        const std::string dir = GI_GRID_MAP_DIR;
        const MapFile map = ReadMapFile(dir + "/arena.map");
        const ScenarioFile scen = ReadScenarioFile(dir + "/arena.map.scen");
        if (!map || !scen) {
            s.error = "arena.map or arena.map.scen not found in GI_GRID_MAP_DIR (\"" + dir + "\")";
            return s;
        }
        s.grid = map.grid;
        for (const Scenario& sc : scen.scenarios) s.queries.push_back({sc.start, sc.goal});
        return s;
    }();
    return set;
}

// A perfect maze carved on the even cells by a depth-first walk, then one wall in ten between
// neighbouring passages opened, so that routes have alternatives as in a real level.
const QuerySet& Maze() {
    static const QuerySet set = [] {
        QuerySet s;
        s.options.diagonalCost = std::sqrt(2.0);
        constexpr int kSide = 512, kCells = kSide / 2;
        s.grid = Grid(kSide, kSide, false);
        std::mt19937 rng(512);
        std::vector<char> seen(kCells * kCells, 0);
        std::vector<std::pair<int, int>> stack = {{0, 0}};
        seen[0] = 1;
        s.grid.Set({0, 0}, true);
        const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            int options[4], n = 0;
            for (int d = 0; d < 4; ++d) {
                const int nx = x + dirs[d][0], ny = y + dirs[d][1];
                if (nx >= 0 && ny >= 0 && nx < kCells && ny < kCells && !seen[ny * kCells + nx])
                    options[n++] = d;
            }
            if (n == 0) {
                stack.pop_back();
                continue;
            }
            const int d = options[rng() % n];
            const int nx = x + dirs[d][0], ny = y + dirs[d][1];
            seen[ny * kCells + nx] = 1;
            s.grid.Set({2 * x + dirs[d][0], 2 * y + dirs[d][1]}, true);
            s.grid.Set({2 * nx, 2 * ny}, true);
            stack.push_back({nx, ny});
        }
        for (int y = 0; y < kSide - 1; ++y)
            for (int x = (y + 1) % 2; x < kSide - 1; x += 2)
                if (!s.grid.Passable({x, y}) && rng() % 10 == 0) s.grid.Set({x, y}, true);
        s.queries = RandomQueries(s.grid, 64, 64);
        return s;
    }();
    return set;
}

// The territory war's field: 30 × 30 tiles, a river with two fords and scattered rocks.
const QuerySet& Battlefield() {
    static const QuerySet set = [] {
        QuerySet s;
        s.grid = Grid(30, 30);
        for (int y = 0; y < 30; ++y)
            if (y != 6 && y != 22) {
                s.grid.Set({14, y}, false);
                s.grid.Set({15, y}, false);
            }
        std::mt19937 rng(30);
        for (int i = 0; i < 60; ++i)
            s.grid.Set({static_cast<int>(rng() % 30), static_cast<int>(rng() % 30)}, false);
        s.queries = RandomQueries(s.grid, 100, 100);
        return s;
    }();
    return set;
}

using SetFn = const QuerySet& (*)();

void Report(benchmark::State& state, const QuerySet& s, long allocations) {
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_query"] = double(allocations) / double(state.iterations());
    state.counters["grid_bytes_per_cell"] =
        double(s.grid.FramedSize()) / double(std::max(1, s.grid.Width() * s.grid.Height()));
}

void BM_PathSearcher(benchmark::State& state, SetFn which) {
    const QuerySet& s = which();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    PathSearcher searcher;
    std::vector<Cell> path;
    for (const auto& [a, b] : s.queries) searcher.Search(s.grid, a, b, s.options, path);  // warm up
    std::size_t i = 0;
    long expansions = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        const auto& [a, b] = s.queries[i];
        expansions += searcher.Search(s.grid, a, b, s.options, path).expansions;
        if (++i == s.queries.size()) i = 0;
    }
    Report(state, s, g_allocations.load() - before);
    state.counters["expansions_per_query"] = double(expansions) / double(state.iterations());
    state.counters["searcher_bytes_per_cell"] =
        double(searcher.BytesReserved()) / double(s.grid.Width() * s.grid.Height());
}

void BM_TextbookAStar(benchmark::State& state, SetFn which) {
    const QuerySet& s = which();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    std::size_t i = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        const auto& [a, b] = s.queries[i];
        std::vector<Cell> path;
        benchmark::DoNotOptimize(TextbookAStar(s.grid, a, b, s.options, path));
        if (++i == s.queries.size()) i = 0;
    }
    Report(state, s, g_allocations.load() - before);
}

// Both searches must agree before their speeds mean anything.
void BM_CostsAgree(benchmark::State& state, SetFn which) {
    const QuerySet& s = which();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    PathSearcher searcher;
    std::vector<Cell> path;
    for (auto _ : state)
        for (const auto& [a, b] : s.queries) {
            const double ours = searcher.Search(s.grid, a, b, s.options, path).cost;
            if (std::fabs(ours - TextbookAStar(s.grid, a, b, s.options, path)) > 1e-9)
                return state.SkipWithError("the two searches disagree on a cost");
        }
}

BENCHMARK_CAPTURE(BM_CostsAgree, arena, &Arena)->Iterations(1);
BENCHMARK_CAPTURE(BM_CostsAgree, maze512, &Maze)->Iterations(1);
BENCHMARK_CAPTURE(BM_CostsAgree, battlefield30, &Battlefield)->Iterations(1);
BENCHMARK_CAPTURE(BM_PathSearcher, arena, &Arena);
BENCHMARK_CAPTURE(BM_TextbookAStar, arena, &Arena);
BENCHMARK_CAPTURE(BM_PathSearcher, maze512, &Maze);
BENCHMARK_CAPTURE(BM_TextbookAStar, maze512, &Maze);
BENCHMARK_CAPTURE(BM_PathSearcher, battlefield30, &Battlefield);
BENCHMARK_CAPTURE(BM_TextbookAStar, battlefield30, &Battlefield);

}  // namespace
