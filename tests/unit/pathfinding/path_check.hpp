// Helpers the pathfinding tests share: a checker that a returned path is a legal path of the
// claimed cost, and a plain Dijkstra search to compare costs with.
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <vector>

#include "game/pathfinding/grid.hpp"
#include "game/pathfinding/path_search.hpp"

namespace pathfinding_test {

using pathfinding::Cell;
using pathfinding::Grid;
using pathfinding::PathOptions;

inline std::string Show(Cell c) {
    return "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
}

// Whether one step from `a` to `b` is a legal move under `o`, and its cost (NaN when illegal).
inline double StepCost(const Grid& g, Cell a, Cell b, const PathOptions& o) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0) || !g.Passable(b))
        return std::numeric_limits<double>::quiet_NaN();
    if (dx == 0 || dy == 0) return 1.0;
    if (o.fourNeighbours) return std::numeric_limits<double>::quiet_NaN();
    if (!o.cornerCutting && (!g.Passable({a.x + dx, a.y}) || !g.Passable({a.x, a.y + dy})))
        return std::numeric_limits<double>::quiet_NaN();
    return o.diagonalCost;
}

// Empty when `path` runs from start to goal through walkable cells by legal steps whose costs
// add up to `cost`; otherwise what is wrong.
inline std::string CheckPath(const Grid& g, Cell start, Cell goal, const PathOptions& o,
                             const std::vector<Cell>& path, double cost) {
    if (path.empty()) return "empty path";
    if (path.front() != start) return "starts at " + Show(path.front());
    if (path.back() != goal) return "ends at " + Show(path.back());
    if (!g.Passable(start)) return "start not walkable";
    double sum = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double step = StepCost(g, path[i - 1], path[i], o);
        if (std::isnan(step)) return "illegal step " + Show(path[i - 1]) + " -> " + Show(path[i]);
        sum += step;
    }
    if (std::fabs(sum - cost) > 1e-9 * (1 + cost))
        return "steps add up to " + std::to_string(sum) + ", cost says " + std::to_string(cost);
    return {};
}

// Cheapest cost from start to goal by plain Dijkstra over every cell, or -1 when unreachable.
inline double DijkstraCost(const Grid& g, Cell start, Cell goal, const PathOptions& o) {
    const int w = g.Width(), h = g.Height();
    std::vector<double> best(static_cast<std::size_t>(w) * h, std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    best[start.y * w + start.x] = 0;
    open.push({0, start.y * w + start.x});
    while (!open.empty()) {
        const auto [d, i] = open.top();
        open.pop();
        if (d > best[i]) continue;
        const Cell a{i % w, i / w};
        if (a == goal) return d;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Cell b{a.x + dx, a.y + dy};
                const double step = StepCost(g, a, b, o);
                if (std::isnan(step)) continue;
                const int j = b.y * w + b.x;
                if (d + step < best[j]) {
                    best[j] = d + step;
                    open.push({best[j], j});
                }
            }
    }
    return -1;
}

}  // namespace pathfinding_test
