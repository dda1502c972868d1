// The A* search loop, its indexed binary heap and the path walk back from the goal.
#include "game/pathfinding/path_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pathfinding {

namespace {

constexpr std::uint32_t kNoParent = 15;
constexpr std::uint32_t kDirectionMask = 15;
constexpr int kSlotShift = 4;

// Directions 0-3 are straight (north, east, south, west), 4-7 diagonal (north-east, south-east,
// south-west, north-west); y grows downwards.
constexpr int kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

// The estimate is a × the longer and b × the shorter of the two axis distances. For a diagonal
// cost d in [1, 2) that is the octile distance; from 2 up a diagonal never beats two straight
// steps and the Manhattan distance is the tight bound; below 1 no step shortens the longer axis
// distance by more than 1 at a cost below d.
struct Estimate {
    double a = 1;
    double b = 1;
    double operator()(int dx, int dy) const {
        dx = std::abs(dx);
        dy = std::abs(dy);
        return dx > dy ? a * dx + b * dy : a * dy + b * dx;
    }
};

Estimate EstimateFor(const PathOptions& o) {
    if (o.fourNeighbours || o.diagonalCost >= 2) return {1, 1};
    if (o.diagonalCost >= 1) return {1, o.diagonalCost - 1};
    return {o.diagonalCost, 0};
}

}  // namespace

const char* ToString(PathStatus status) {
    switch (status) {
        case PathStatus::Found:
            return "found";
        case PathStatus::NoPath:
            return "no path";
        case PathStatus::StartOutside:
            return "start outside the grid";
        case PathStatus::StartBlocked:
            return "start is blocked";
        case PathStatus::GoalOutside:
            return "goal outside the grid";
        case PathStatus::GoalBlocked:
            return "goal is blocked";
        case PathStatus::BadOptions:
            return "diagonal cost is not a finite positive number";
    }
    return "unknown";
}

bool PathSearcher::Before(const HeapEntry& a, const HeapEntry& b) {
    if (a.f != b.f) return a.f < b.f;
    if (a.g != b.g) return a.g > b.g;
    return a.node < b.node;
}

void PathSearcher::Place(std::size_t slot, const HeapEntry& e) {
    heap_[slot] = e;
    std::uint32_t& link = nodes_[e.node].link;
    link = static_cast<std::uint32_t>(slot + 1) << kSlotShift | (link & kDirectionMask);
}

void PathSearcher::SiftUp(std::size_t slot, HeapEntry e) {
    while (slot > 0) {
        const std::size_t parent = (slot - 1) / 2;
        if (!Before(e, heap_[parent])) break;
        Place(slot, heap_[parent]);
        slot = parent;
    }
    Place(slot, e);
}

void PathSearcher::SiftDown(std::size_t slot, HeapEntry e) {
    const std::size_t size = heap_.size();
    for (;;) {
        std::size_t child = 2 * slot + 1;
        if (child >= size) break;
        if (child + 1 < size && Before(heap_[child + 1], heap_[child])) ++child;
        if (!Before(heap_[child], e)) break;
        Place(slot, heap_[child]);
        slot = child;
    }
    Place(slot, e);
}

std::int32_t PathSearcher::PopMin() {
    const std::int32_t top = heap_.front().node;
    const HeapEntry last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) SiftDown(0, last);
    nodes_[top].link &= kDirectionMask;  // slot 0: closed
    return top;
}

SearchOutcome PathSearcher::Search(const Grid& grid, Cell start, Cell goal, const PathOptions& options,
                                   std::vector<Cell>& path) {
    path.clear();
    SearchOutcome out;
    const double diagonal = options.diagonalCost;
    if (!std::isfinite(diagonal) || !(diagonal > 0)) {
        out.status = PathStatus::BadOptions;
        return out;
    }
    if (!grid.Contains(start))
        out.status = PathStatus::StartOutside;
    else if (!grid.Passable(start))
        out.status = PathStatus::StartBlocked;
    else if (!grid.Contains(goal))
        out.status = PathStatus::GoalOutside;
    else if (!grid.Passable(goal))
        out.status = PathStatus::GoalBlocked;
    if (out.status != PathStatus::NoPath) return out;
    if (start == goal) {
        path.push_back(start);
        out.status = PathStatus::Found;
        return out;
    }

    if (nodes_.size() < grid.FramedSize()) {
        nodes_.assign(grid.FramedSize(), Node{0, 0, 0});
        stamp_ = 0;
    }
    if (++stamp_ == 0) {
        for (Node& n : nodes_) n.stamp = 0;
        stamp_ = 1;
    }
    heap_.clear();

    const std::uint8_t* cells = grid.Framed();
    const int stride = grid.Stride();
    int offset[8];
    for (int d = 0; d < 8; ++d) offset[d] = kDy[d] * stride + kDx[d];
    const Estimate estimate = EstimateFor(options);
    const int startIndex = grid.Index(start);
    const int goalIndex = grid.Index(goal);
    const int directions = options.fourNeighbours ? 4 : 8;

    nodes_[startIndex] = Node{0, stamp_, kNoParent};
    heap_.push_back({estimate(goal.x - start.x, goal.y - start.y), 0, startIndex});
    Place(0, heap_.front());

    while (!heap_.empty()) {
        const std::int32_t current = PopMin();
        if (current == goalIndex) break;
        ++out.expansions;
        const Cell at = grid.CellOf(current);
        const double g = nodes_[current].g;
        for (int d = 0; d < directions; ++d) {
            const int next = current + offset[d];
            if (!cells[next]) continue;
            double step = 1;
            if (d >= 4) {
                if (!options.cornerCutting &&
                    (!cells[current + kDx[d]] || !cells[current + offset[d] - kDx[d]]))
                    continue;
                step = diagonal;
            }
            const double ng = g + step;
            Node& node = nodes_[next];
            if (node.stamp != stamp_) {
                node.stamp = stamp_;
                node.g = ng;
                node.link = static_cast<std::uint32_t>(d);
                heap_.push_back({});
                SiftUp(heap_.size() - 1,
                       {ng + estimate(goal.x - at.x - kDx[d], goal.y - at.y - kDy[d]), ng, next});
                continue;
            }
            const std::uint32_t slot = node.link >> kSlotShift;
            if (slot == 0 || !(ng < node.g)) continue;  // closed, or no cheaper
            node.g = ng;
            node.link = slot << kSlotShift | static_cast<std::uint32_t>(d);
            SiftUp(slot - 1, {ng + estimate(goal.x - at.x - kDx[d], goal.y - at.y - kDy[d]), ng, next});
        }
    }

    const Node& end = nodes_[goalIndex];
    if (end.stamp != stamp_ || (end.link >> kSlotShift) != 0) return out;  // never reached or still open
    out.status = PathStatus::Found;
    out.cost = end.g;
    for (int i = goalIndex; i != startIndex; i -= offset[nodes_[i].link & kDirectionMask])
        path.push_back(grid.CellOf(i));
    path.push_back(start);
    std::reverse(path.begin(), path.end());
    return out;
}

PathResult PathSearcher::Find(const Grid& grid, Cell start, Cell goal, const PathOptions& options) {
    PathResult r;
    const SearchOutcome o = Search(grid, start, goal, options, r.path);
    r.status = o.status;
    r.cost = o.cost;
    r.expansions = o.expansions;
    return r;
}

std::size_t PathSearcher::BytesReserved() const {
    return nodes_.capacity() * sizeof(Node) + heap_.capacity() * sizeof(HeapEntry);
}

PathResult FindPath(const Grid& grid, Cell start, Cell goal, const PathOptions& options) {
    PathSearcher searcher;
    return searcher.Find(grid, start, goal, options);
}

}  // namespace pathfinding
