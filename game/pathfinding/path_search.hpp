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
// flat arrays indexed by framed cell. The arrays grow to the largest grid searched and are kept, so
// once warmed a search allocates nothing. Each cell has one state byte (seen, closed, direction from
// its parent), small enough for the whole array to stay in cache on large grids, and a cost that is
// only read for cells seen and still open; a search clears the state of the cells it saw when it
// ends, so the next one starts clean without touching the rest.
//
// A cost is kept as its counts of straight and diagonal steps and turned into a number as
// straight + diagonal × cost, once per comparison. Two routes with the same counts therefore have
// bit-identical totals, which the open list relies on: a cell whose total equals the total of the
// cell being expanded (a step straight towards the goal usually keeps it) goes on a last-in,
// first-out list that is emptied before the heap is looked at, so most cells on an open stretch
// never pass through the heap. Everything else waits in a radix heap on the bits of the total
// (totals never fall below the one being expanded, which is all a radix heap needs); among equal
// totals the cell pushed last comes out first, which carries the search on along its latest,
// deepest line. A cell whose cost improves is pushed again; its older entry is dropped when it
// comes out after the cell was closed. The order is fixed by the grid and the query alone, so one
// query always gives the same path.
class PathSearcher {
  public:
    // Fills `path` (cleared first, capacity kept) with start … goal when a path exists.
    SearchOutcome Search(const Grid& grid, Cell start, Cell goal, const PathOptions& options,
                         std::vector<Cell>& path);
    PathResult Find(const Grid& grid, Cell start, Cell goal, const PathOptions& options = {});

    std::size_t BytesReserved() const;  // memory the searcher holds, for the memory figures

    struct Cost {
        std::int32_t straight;  // steps from the start on the best route so far
        std::int32_t diagonal;
    };
    struct Entry {            // one heap entry
        std::uint64_t order;  // bits of the total: for non-negative doubles they sort as the values
        std::int32_t cell;    // framed cell index
    };

  private:
    template <int kMoves, int kKind>
    int Run(const Grid& grid, Cell goal, double diagonal);
    void Push(Entry e);
    Entry Pop();
    std::size_t BucketBytes() const;

    std::vector<std::uint8_t> state_;
    std::vector<Cost> cost_;
    std::vector<std::int32_t> seen_;   // cells whose state this search set
    std::vector<Entry> buckets_[65];   // the radix heap
    std::uint64_t last_ = 0;           // order last taken out of it
    std::size_t open_ = 0;             // entries in it
    std::vector<std::int32_t> level_;  // open cells whose total equals the current one
};

PathResult FindPath(const Grid& grid, Cell start, Cell goal, const PathOptions& options = {});

}  // namespace pathfinding
