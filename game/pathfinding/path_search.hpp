// Grid A*: the cheapest path between two cells of a Grid, by eight or four neighbours.
//
//   PathOptions    costs and moves: diagonal cost, corner cutting, four-neighbour mode
//   PathStatus     what a search found, including the clear errors for bad queries
//   PathSearcher   the reusable search state; keep one per thread for repeated queries
//   FindPath       one query with a fresh searcher, for callers that search rarely
//
// Nothing here throws. The grid is only read, so any number of searchers may search one grid at
// the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/pathfinding/grid.hpp"

namespace pathfinding {

struct PathOptions {
    // A straight step costs 1. The default 1.4 is the game's own rule; pass std::sqrt(2.0) for true
    // Euclidean diagonals. Any finite positive cost works (the estimate adapts to it).
    double diagonalCost = 1.4;
    // Off by default: a diagonal step then needs both orthogonal cells beside it walkable. Something
    // that occupies its whole cell cannot slip past the corner of a blocked cell without overlapping
    // it, and two blocked cells touching at a corner form a wall rather than a gap. On, a diagonal
    // step needs only its target cell walkable.
    bool cornerCutting = false;
    bool fourNeighbours = false;  // straight steps only; diagonalCost and cornerCutting are unused
};

enum class PathStatus : std::uint8_t {
    Found,         // path runs from start to goal inclusive, cost is its summed step cost
    NoPath,        // both ends are fine but no path joins them; path is empty
    StartOutside,  // the start is not a cell of the grid
    StartBlocked,  // the start is a blocked cell
    GoalOutside,   // the goal is not a cell of the grid
    GoalBlocked,   // the goal is a blocked cell
    BadOptions,    // diagonalCost is not a finite positive number
};
const char* ToString(PathStatus status);  // "found", "no path", "start outside the grid", ...

struct PathResult {
    PathStatus status = PathStatus::NoPath;
    std::vector<Cell> path;  // empty unless Found
    double cost = 0;         // 0 unless Found
    int expansions = 0;      // cells whose neighbours the search looked at
    bool Found() const { return status == PathStatus::Found; }
};

struct SearchOutcome {  // PathResult without the path, for PathSearcher::Search
    PathStatus status = PathStatus::NoPath;
    double cost = 0;
    int expansions = 0;
};

// A* with the octile estimate (the exact cost on an open grid, so admissible and consistent) over
// flat arrays indexed by framed cell, with an indexed binary heap as the open list. Its arrays grow
// to the largest grid searched and are kept, so once warmed a search allocates nothing; an array
// is not cleared between searches either, each entry carries the number of the search that last
// wrote it. Ties between equal estimates go to the cell already farther from the start (it is
// usually on a cheapest path, so fewer cells are expanded), then to the lower cell index, so one
// query always gives the same path.
class PathSearcher {
  public:
    // Fills `path` (cleared first, capacity kept) with start … goal when a path exists.
    SearchOutcome Search(const Grid& grid, Cell start, Cell goal, const PathOptions& options,
                         std::vector<Cell>& path);
    PathResult Find(const Grid& grid, Cell start, Cell goal, const PathOptions& options = {});

    std::size_t BytesReserved() const;  // memory the searcher holds, for the memory figures

  private:
    struct Node {
        double g;             // cost from the start
        std::uint32_t stamp;  // search number that wrote g and link; older means unvisited
        std::uint32_t link;   // (heap slot + 1, 0 once closed) << 4 | direction from the parent
    };
    struct HeapEntry {
        double f;  // g + estimate
        double g;
        std::int32_t node;
    };

    static bool Before(const HeapEntry& a, const HeapEntry& b);
    void Place(std::size_t slot, const HeapEntry& e);
    void SiftUp(std::size_t slot, HeapEntry e);
    void SiftDown(std::size_t slot, HeapEntry e);
    std::int32_t PopMin();

    std::vector<Node> nodes_;
    std::vector<HeapEntry> heap_;
    std::uint32_t stamp_ = 0;
};

PathResult FindPath(const Grid& grid, Cell start, Cell goal, const PathOptions& options = {});

}  // namespace pathfinding
