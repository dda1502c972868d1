// FindPath and PathSearcher on hand-made grids: the error values, the options, the extremes (1 × 1,
// 1000 × 1000), a battlefield-sized grid, and two searchers sharing one grid.
#include "game/pathfinding/path_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "tests/unit/pathfinding/path_check.hpp"

namespace {

using namespace pathfinding;
using pathfinding_test::CheckPath;
using pathfinding_test::DijkstraCost;

// Runs path searches on small drawn grids, on large generated ones and from two threads, and
// judges each result by status, cost and the path itself. Expected costs are worked out by hand,
// taken from DijkstraCost, or taken from another searcher; CheckPath then examines the returned
// cells and gives an empty string when it has no complaint. FindPath is the one-off call, while a
// PathSearcher is kept from query to query, so the tests reuse one on purpose to show that earlier
// searches leave no trace in later results.
PathOptions With(double diagonal, bool cutting = false, bool four = false) {
    PathOptions o;
    o.diagonalCost = diagonal;
    o.cornerCutting = cutting;
    o.fourNeighbours = four;
    return o;
}

// The rows run from top to bottom, so cell {x, y} is character x of row y and y grows downward.
// For a status other than Found the cost is 0, which is also what the result must hold.
struct Case {
    const char* name;
    std::vector<std::string> rows;
    Cell start, goal;
    PathOptions options;
    PathStatus status;
    double cost;  // when found
};

TEST(FindPath, CasesByTable) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    const std::vector<std::string> open3 = {"...", "...", "..."};
    // A straight step costs 1 and a diagonal one 1.4 by default, so the knight move costs 2.4. At
    // 2.5 a diagonal is dearer than two straight steps and four of those win; at 0.5 two diagonals
    // reach {2, 0} for 1, cheaper than the straight line's 2. The detour takes 1 + 4 + 1 = 6
    // steps, or 2 × 1.4 + 2 = 4.8 when corners may be cut. A diagonal cost must be finite and
    // above zero.
    const Case cases[] = {
        {"start equals goal", open3, {1, 1}, {1, 1}, {}, PathStatus::Found, 0},
        {"1 x 1 grid", {"."}, {0, 0}, {0, 0}, {}, PathStatus::Found, 0},
        {"1 x 1 blocked", {"#"}, {0, 0}, {0, 0}, {}, PathStatus::StartBlocked, 0},
        {"0 x 0 grid", {}, {0, 0}, {0, 0}, {}, PathStatus::StartOutside, 0},
        {"start left of the grid", open3, {-1, 0}, {2, 2}, {}, PathStatus::StartOutside, 0},
        {"start below the grid", open3, {0, 3}, {2, 2}, {}, PathStatus::StartOutside, 0},
        {"goal right of the grid", open3, {0, 0}, {3, 0}, {}, PathStatus::GoalOutside, 0},
        {"goal above the grid", open3, {0, 0}, {0, -1}, {}, PathStatus::GoalOutside, 0},
        {"start blocked", {"#..", "...", "..."}, {0, 0}, {2, 2}, {}, PathStatus::StartBlocked, 0},
        {"goal blocked", {"...", "...", "..#"}, {0, 0}, {2, 2}, {}, PathStatus::GoalBlocked, 0},
        {"start checked before goal", {"...", "...", "..#"}, {5, 5}, {2, 2}, {}, PathStatus::StartOutside, 0},
        {"wall between", {"..#..", "..#..", "..#.."}, {0, 1}, {4, 1}, {}, PathStatus::NoPath, 0},
        {"closed room", {".....", ".###.", ".#.#.", ".###."}, {0, 0}, {2, 2}, {}, PathStatus::NoPath, 0},
        {"open diagonal", open3, {0, 0}, {2, 2}, {}, PathStatus::Found, 2.8},
        {"open knight move", open3, {0, 0}, {2, 1}, {}, PathStatus::Found, 2.4},
        {"square-root diagonal",
         open3,
         {0, 0},
         {2, 2},
         With(std::sqrt(2.0)),
         PathStatus::Found,
         2 * std::sqrt(2.0)},
        {"four neighbours", open3, {0, 0}, {2, 2}, With(1.4, false, true), PathStatus::Found, 4},
        {"costly diagonal is avoided", open3, {0, 0}, {2, 2}, With(2.5), PathStatus::Found, 4},
        {"cheap diagonal zigzags", open3, {0, 0}, {2, 0}, With(0.5), PathStatus::Found, 1},
        {"corner not cut", {"..", "#."}, {0, 0}, {1, 1}, {}, PathStatus::Found, 2},
        {"corner cut", {"..", "#."}, {0, 0}, {1, 1}, With(1.4, true), PathStatus::Found, 1.4},
        {"diagonal gap closed", {".#", "#."}, {0, 0}, {1, 1}, {}, PathStatus::NoPath, 0},
        {"diagonal gap cut", {".#", "#."}, {0, 0}, {1, 1}, With(1.4, true), PathStatus::Found, 1.4},
        {"four neighbours ignore cutting",
         {".#", "#."},
         {0, 0},
         {1, 1},
         With(1.4, true, true),
         PathStatus::NoPath,
         0},
        {"detour round a wall", {".....", ".###.", "....."}, {0, 1}, {4, 1}, {}, PathStatus::Found, 6},
        {"detour cutting its corners",
         {".....", ".###.", "....."},
         {0, 1},
         {4, 1},
         With(1.4, true),
         PathStatus::Found,
         2 * 1.4 + 2},
        {"zero diagonal", open3, {0, 0}, {2, 2}, With(0), PathStatus::BadOptions, 0},
        {"negative diagonal", open3, {0, 0}, {2, 2}, With(-1.4), PathStatus::BadOptions, 0},
        {"NaN diagonal", open3, {0, 0}, {2, 2}, With(kNaN), PathStatus::BadOptions, 0},
        {"infinite diagonal", open3, {0, 0}, {2, 2}, With(kInf), PathStatus::BadOptions, 0},
    };
    // Shared by the whole table, so it meets grids of changing size and searches that failed
    // before it; its answers must still meet the same expectations as a fresh FindPath.
    PathSearcher searcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridOrError built = Grid::FromRows(c.rows, ".");
        // Stops here if the rows were refused, since there would be no grid worth searching.
        ASSERT_TRUE(built) << built.error;
        for (const PathResult& r : {FindPath(built.grid, c.start, c.goal, c.options),
                                    searcher.Find(built.grid, c.start, c.goal, c.options)}) {
            EXPECT_EQ(r.status, c.status) << ToString(r.status);
            if (c.status == PathStatus::Found) {
                EXPECT_NEAR(r.cost, c.cost, 1e-12);
                EXPECT_EQ(CheckPath(built.grid, c.start, c.goal, c.options, r.path, r.cost), "");
            } else {
                // A failed search must hand back no partial path and no cost.
                EXPECT_TRUE(r.path.empty());
                EXPECT_EQ(r.cost, 0);
            }
        }
    }
}

TEST(FindPath, StartEqualsGoalIsOneCell) {
    const PathResult r = FindPath(Grid(4, 4), {2, 3}, {2, 3});
    // The path includes both the start and the goal, so staying in place gives one cell, not none.
    // It is an ASSERT because the next line reads r.path[0].
    ASSERT_EQ(r.path.size(), 1u);
    EXPECT_EQ(r.path[0], (Cell{2, 3}));
}

TEST(FindPath, ThousandByThousandOpenGrid) {
    const Grid grid(1000, 1000);
    PathSearcher searcher;
    struct Query {
        Cell start, goal;
        double cost;
        std::size_t cells;
    };
    // The longer side sets the number of steps and the shorter side how many are diagonal. From
    // {0, 999} to {999, 499} that is 999 steps, 500 of them diagonal and 499 straight. Each query
    // has 999 steps and so 1000 cells.
    for (const Query& q :
         {Query{{0, 0}, {999, 999}, 999 * 1.4, 1000}, Query{{0, 999}, {999, 499}, 500 * 1.4 + 499, 1000},
          Query{{500, 0}, {500, 999}, 999, 1000}}) {
        const PathResult r = searcher.Find(grid, q.start, q.goal);
        ASSERT_TRUE(r.Found());
        // Wider than in the table above, because adding 1.4 up to 999 times gathers rounding
        // error.
        EXPECT_NEAR(r.cost, q.cost, 1e-9);
        EXPECT_EQ(r.path.size(), q.cells);
        EXPECT_EQ(CheckPath(grid, q.start, q.goal, {}, r.path, r.cost), "");
    }
}

// A field the size of the territory war's, 30 × 30 tiles: a river down the middle crossed by two
// fords, and scattered rocks. Every tile of the left edge reaches every tile of the right edge by
// the cheapest route through a ford.
TEST(FindPath, BattlefieldSizedGrid) {
    Grid field(30, 30);
    for (int y = 0; y < 30; ++y)
        if (y != 6 && y != 22) {
            // The river is two tiles wide, columns 14 and 15, and is left open only in rows 6 and
            // 22.
            field.Set({14, y}, false);
            field.Set({15, y}, false);
        }
    // The output of mt19937 for a given seed is fixed by the standard, and % is used instead of a
    // library distribution, so the field is the same on each platform. That matters because
    // nothing in the code below forces random rocks to leave a route open.
    std::mt19937 rng(30);
    for (int i = 0; i < 60; ++i) {
        // Braces evaluate from left to right, so x takes the first number and y the second.
        const Cell rock{static_cast<int>(rng() % 30), static_cast<int>(rng() % 30)};
        // Rocks stay off both edges, where the queries start and end, and off columns 13 to 16, so
        // neither the fords nor the tiles beside them are blocked.
        if (rock.x != 0 && rock.x != 29 && (rock.x < 13 || rock.x > 16)) field.Set(rock, false);
    }
    PathSearcher searcher;
    int fordCrossings[2] = {0, 0};
    for (int from = 0; from < 30; ++from)
        for (int to = 0; to < 30; to += 7) {
            const Cell start{0, from}, goal{29, to};
            const PathResult r = searcher.Find(field, start, goal);
            ASSERT_TRUE(r.Found()) << from << " -> " << to;
            // No cost can be written down by hand for a random field, so the reference is
            // DijkstraCost on the same grid and options.
            EXPECT_NEAR(r.cost, DijkstraCost(field, start, goal, {}), 1e-9);
            EXPECT_EQ(CheckPath(field, start, goal, {}, r.path, r.cost), "");
            for (const Cell c : r.path)
                if (c.x == 14) ++fordCrossings[c.y == 6 ? 0 : 1];
        }
    // Both fords have to be used; otherwise the choice between them would go untested.
    EXPECT_GT(fordCrossings[0], 0);
    EXPECT_GT(fordCrossings[1], 0);
}

// The grid is only read: two searchers on two threads give the paths one searcher gives alone.
TEST(PathSearcher, TwoSearchersShareOneGrid) {
    std::mt19937 rng(7);
    Grid grid(120, 120);
    // There are 3600 draws and some hit the same cell twice, so at most a quarter of the grid is
    // blocked.
    for (int i = 0; i < 120 * 120 / 4; ++i)
        grid.Set({static_cast<int>(rng() % 120), static_cast<int>(rng() % 120)}, false);
    std::vector<std::pair<Cell, Cell>> queries;
    while (queries.size() < 40) {
        const Cell a{static_cast<int>(rng() % 120), static_cast<int>(rng() % 120)};
        const Cell b{static_cast<int>(rng() % 120), static_cast<int>(rng() % 120)};
        // Both ends are passable but need not be connected, so a query without a path may be among
        // them and is compared like the others.
        if (grid.Passable(a) && grid.Passable(b)) queries.push_back({a, b});
    }
    PathSearcher alone;
    std::vector<PathResult> expected;
    for (const auto& [a, b] : queries) expected.push_back(alone.Find(grid, a, b));

    std::vector<PathResult> results[2];
    // Each thread has its own searcher and appends only to its own vector; the grid and the
    // queries are shared and only read, so no lock is needed. Three rounds also compare a searcher
    // that is already used with a fresh one.
    auto run = [&](int which) {
        PathSearcher mine;
        for (int round = 0; round < 3; ++round)
            for (const auto& [a, b] : queries) results[which].push_back(mine.Find(grid, a, b));
    };
    std::thread first(run, 0), second(run, 1);
    // Both joins must come before the results are read, and before the locals that the lambda
    // holds by reference go away.
    first.join();
    second.join();
    for (const auto& got : results) {
        ASSERT_EQ(got.size(), 3 * queries.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The rounds follow one another in query order, so with 40 queries entry 85 is query 5
            // of the third round.
            const PathResult& want = expected[i % queries.size()];
            EXPECT_EQ(got[i].status, want.status);
            // Exact equality is right here: the same search on the same grid adds the same numbers
            // in the same order.
            EXPECT_EQ(got[i].cost, want.cost);
            EXPECT_TRUE(got[i].path == want.path) << "query " << i % queries.size();
        }
    }
}

// Once warmed on a grid by a set of queries, repeating them reuses the searcher's memory and the
// caller's path storage.
TEST(PathSearcher, WarmSearcherKeepsItsMemory) {
    Grid grid(64, 64);
    // The wall leaves only rows 60 to 63 open, and each query starts left of it and ends to its
    // right, so the searches have to go down and round it.
    for (int y = 0; y < 60; ++y) grid.Set({32, y}, false);
    PathSearcher searcher;
    std::vector<Cell> path;
    auto queries = [&] {
        for (int i = 0; i < 20; ++i) searcher.Search(grid, {i, 0}, {63 - i, 63 - 2 * i}, {}, path);
    };
    queries();
    // Read after the first round, when the buffers have grown to what these queries need; a
    // reading taken earlier would differ for good reason.
    const std::size_t reserved = searcher.BytesReserved();
    const Cell* storage = path.data();
    EXPECT_GE(reserved, grid.FramedSize());
    queries();
    EXPECT_EQ(searcher.BytesReserved(), reserved);
    // The same address shows that the vector kept its storage: Search refilled it without needing
    // a new allocation.
    EXPECT_EQ(path.data(), storage);
}

}  // namespace
