// A* against a plain Dijkstra search on a few hundred random grids: same cost (or both no path),
// a legal path of that cost, and the same path again when the query is repeated.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/pathfinding/path_search.hpp"
#include "tests/unit/pathfinding/path_check.hpp"

namespace {

using namespace pathfinding;
using pathfinding_test::CheckPath;
using pathfinding_test::DijkstraCost;

struct Rule {
    const char* name;
    PathOptions options;
    int grids;
};

PathOptions Make(double diagonal, bool cutting, bool four) {
    PathOptions o;
    o.diagonalCost = diagonal;
    o.cornerCutting = cutting;
    o.fourNeighbours = four;
    return o;
}

Grid RandomGrid(std::mt19937& rng) {
    const int w = 1 + static_cast<int>(rng() % 28);
    const int h = 1 + static_cast<int>(rng() % 28);
    const double density = std::uniform_real_distribution<double>(0.0, 0.5)(rng);
    Grid g(w, h);
    std::bernoulli_distribution blocked(density);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (blocked(rng)) g.Set({x, y}, false);
    return g;
}

Cell RandomWalkable(const Grid& g, std::mt19937& rng) {
    for (int tries = 0; tries < 200; ++tries) {
        const Cell c{static_cast<int>(rng() % g.Width()), static_cast<int>(rng() % g.Height())};
        if (g.Passable(c)) return c;
    }
    return {-1, -1};
}

TEST(FindPathAgainstDijkstra, RandomGrids) {
    const Rule rules[] = {
        {"default costs", Make(1.4, false, false), 300},
        {"default costs, corner cutting", Make(1.4, true, false), 300},
        {"square-root diagonal", Make(std::sqrt(2.0), false, false), 60},
        {"four neighbours", Make(1.4, false, true), 60},
        {"diagonal dearer than two steps", Make(2.5, true, false), 40},
        {"diagonal cheaper than a step", Make(0.7, false, false), 40},
    };
    PathSearcher searcher;  // one searcher for every grid size, so stale entries would show
    std::vector<Cell> again;
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.name);
        std::mt19937 rng(2024);
        int found = 0, none = 0;
        for (int i = 0; i < rule.grids; ++i) {
            const Grid grid = RandomGrid(rng);
            for (int q = 0; q < 4; ++q) {
                const Cell start = RandomWalkable(grid, rng), goal = RandomWalkable(grid, rng);
                if (start.x < 0 || goal.x < 0) continue;
                const PathResult r = searcher.Find(grid, start, goal, rule.options);
                const double want = DijkstraCost(grid, start, goal, rule.options);
                SCOPED_TRACE("grid " + std::to_string(i) + " " + pathfinding_test::Show(start) + " -> " +
                             pathfinding_test::Show(goal));
                if (want < 0) {
                    ++none;
                    EXPECT_EQ(r.status, PathStatus::NoPath);
                    EXPECT_TRUE(r.path.empty());
                    continue;
                }
                ++found;
                ASSERT_EQ(r.status, PathStatus::Found);
                EXPECT_NEAR(r.cost, want, 1e-9);
                EXPECT_EQ(CheckPath(grid, start, goal, rule.options, r.path, r.cost), "");
                // The same query after another one, and on a fresh searcher, gives the same path.
                searcher.Search(grid, goal, start, rule.options, again);
                searcher.Search(grid, start, goal, rule.options, again);
                EXPECT_TRUE(again == r.path);
                EXPECT_TRUE(FindPath(grid, start, goal, rule.options).path == r.path);
            }
        }
        // The random grids must exercise both outcomes.
        EXPECT_GT(found, rule.grids);
        EXPECT_GT(none, rule.grids / 20);
    }
}

}  // namespace
