// The A* search loop, its open list (equal-total list and radix heap) and the path walk back from
// the goal.
#include "game/pathfinding/path_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pathfinding {

namespace {

using Cost = PathSearcher::Cost;
using Entry = PathSearcher::Entry;

// A cell's state byte: 0 unseen, else kSeen with the direction it was reached by, plus kClosed.
constexpr std::uint8_t kSeen = 0x80;
constexpr std::uint8_t kClosed = 0x40;
constexpr std::uint8_t kDirectionMask = 0x0f;
constexpr std::uint8_t kNoParent = 0x0f;

// Directions 0-3 are straight (north, east, south, west), 4-7 diagonal (north-east, south-east,
// south-west, north-west); y grows downwards.
constexpr int kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

// For each byte of walkable neighbours, the moves allowed without cutting corners: every straight
// one, and a diagonal one only when both straight cells beside it are walkable too.
struct CornerRule {
    std::uint8_t allowed[256];
};
constexpr CornerRule MakeCornerRule() {
    CornerRule r{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned a = m & 0x0f;
        for (int d = 4; d < 8; ++d) {
            const int vertical = kDy[d] < 0 ? 0 : 2, horizontal = kDx[d] > 0 ? 1 : 3;
            if (m >> d & 1 && m >> vertical & 1 && m >> horizontal & 1) a |= 1u << d;
        }
        r.allowed[m] = static_cast<std::uint8_t>(a);
    }
    return r;
}
constexpr CornerRule kNoCornerMoves = MakeCornerRule();

inline Entry MakeEntry(double total, int index) {
    Entry e;
    std::memcpy(&e.order, &total, sizeof total);
    e.cell = index;
    return e;
}

// The radix heap's bucket for an order: 0 for the last order taken out, else one plus the highest
// bit in which the two differ.
inline int BucketOf(std::uint64_t order, std::uint64_t last) {
    return order == last ? 0 : 64 - __builtin_clzll(order ^ last);
}

// The estimate to the goal, as counts of straight and diagonal steps like a cost. For a diagonal
// cost d in [1, 2) it is the octile distance (the longer axis distance minus the shorter one in
// straight steps, the shorter one in diagonals); from 2 up, and by four neighbours, a diagonal
// never beats two straight steps and the Manhattan distance is the tight bound; below 1 no step
// shortens the longer axis distance by more than 1 at a cost below d.
enum EstimateKind { kOctile, kManhattan, kChebyshev };

EstimateKind EstimateFor(const PathOptions& o) {
    if (o.fourNeighbours || o.diagonalCost >= 2) return kManhattan;
    return o.diagonalCost >= 1 ? kOctile : kChebyshev;
}

template <int kKind>
inline void Estimate(int dx, int dy, int& straight, int& diagonal) {
    dx = std::abs(dx);
    dy = std::abs(dy);
    const int lo = dx < dy ? dx : dy, hi = dx < dy ? dy : dx;
    if (kKind == kOctile) {
        straight = hi - lo;
        diagonal = lo;
    } else if (kKind == kManhattan) {
        straight = dx + dy;
        diagonal = 0;
    } else {
        straight = 0;
        diagonal = hi;
    }
}

inline double Total(int straight, int diagonal, double d) {
    return double(straight) + double(diagonal) * d;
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

// Totals never fall below the one last taken out (the estimate is consistent), so a radix heap
// fits: an order goes to the bucket of the highest bit in which it differs from the last order
// taken out; when bucket 0 (equal to it) is empty, the lowest non-empty bucket is split around its
// least order, which becomes the new last. Rounding can put a total one unit in the last place
// below the last order; it is raised to it.
void PathSearcher::Push(Entry e) {
    if (e.order < last_) e.order = last_;
    buckets_[BucketOf(e.order, last_)].push_back(e);
    ++open_;
}

PathSearcher::Entry PathSearcher::Pop() {
    if (buckets_[0].empty()) {
        int i = 1;
        while (buckets_[i].empty()) ++i;
        std::vector<Entry>& from = buckets_[i];
        std::uint64_t least = from.front().order;
        for (const Entry& e : from) least = e.order < least ? e.order : least;
        last_ = least;
        for (const Entry& e : from) buckets_[BucketOf(e.order, last_)].push_back(e);
        from.clear();
    }
    const Entry e = buckets_[0].back();
    buckets_[0].pop_back();
    --open_;
    return e;
}

// The search proper, one instance per move rule (4 straight, 8 without or 9 with corner cutting)
// and estimate, so the inner loop carries no mode tests. Returns the number of expanded cells; the
// goal is reached when its state is closed.
template <int kMoves, int kKind>
int PathSearcher::Run(const Grid& grid, Cell goal, double diagonal) {
    constexpr int kDirections = kMoves > 4 ? 8 : 4;
    constexpr bool kCutting = kMoves == 9;
    static_assert(kDirections == 4 || kDirections == 8, "");
    const std::uint8_t* cells = grid.Framed();
    const int stride = grid.Stride();
    const int goalIndex = grid.Index(goal);
    int offset[8];
    for (int d = 0; d < 8; ++d) offset[d] = kDy[d] * stride + kDx[d];
    std::uint8_t* state = state_.data();
    Cost* cost = cost_.data();
    int expansions = 0;
    double level = 0;  // total of the cell being expanded: the least total still open

    for (;;) {
        int current;
        if (!level_.empty()) {
            current = level_.back();
            level_.pop_back();
        } else if (open_ != 0) {
            const Entry e = Pop();
            current = e.cell;
            std::memcpy(&level, &e.order, sizeof level);
        } else {
            break;
        }
        if (state[current] & kClosed) continue;  // an older entry of a cell already closed
        state[current] |= kClosed;
        if (current == goalIndex) break;
        ++expansions;
        const int y = current / stride - 1, x = current - (y + 1) * stride - 1;
        const Cost here = cost[current];
        // The walkable neighbours as one byte, bit d for direction d, then the moves the rule allows.
        unsigned around = 0;
        for (int d = 0; d < kDirections; ++d)
            around |= static_cast<unsigned>(cells[current + offset[d]]) << d;
        unsigned moves = kCutting || kDirections == 4 ? around : kNoCornerMoves.allowed[around];
        while (moves != 0) {
            const int d = __builtin_ctz(moves);
            moves &= moves - 1;
            const int next = current + offset[d];
            if (state[next] & kClosed) continue;
            const Cost via =
                d < 4 ? Cost{here.straight + 1, here.diagonal} : Cost{here.straight, here.diagonal + 1};
            if (state[next] == 0)
                seen_.push_back(next);
            else if (!(Total(via.straight, via.diagonal, diagonal) <
                       Total(cost[next].straight, cost[next].diagonal, diagonal)))
                continue;
            state[next] = static_cast<std::uint8_t>(kSeen | d);
            cost[next] = via;
            int hs, hd;
            Estimate<kKind>(x + kDx[d] - goal.x, y + kDy[d] - goal.y, hs, hd);
            const double f = Total(via.straight + hs, via.diagonal + hd, diagonal);
            if (f == level)
                level_.push_back(next);
            else
                Push(MakeEntry(f, next));
        }
    }
    return expansions;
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

    if (state_.size() < grid.FramedSize()) {
        state_.assign(grid.FramedSize(), 0);
        cost_.resize(grid.FramedSize());
    }
    for (auto& b : buckets_) b.clear();
    open_ = 0;
    last_ = 0;
    level_.clear();

    const EstimateKind kind = EstimateFor(options);
    const int startIndex = grid.Index(start);
    const int goalIndex = grid.Index(goal);
    state_[startIndex] = kSeen | kNoParent;
    cost_[startIndex] = Cost{0, 0};
    seen_.push_back(startIndex);
    int hs, hd;
    if (kind == kOctile)
        Estimate<kOctile>(goal.x - start.x, goal.y - start.y, hs, hd);
    else if (kind == kManhattan)
        Estimate<kManhattan>(goal.x - start.x, goal.y - start.y, hs, hd);
    else
        Estimate<kChebyshev>(goal.x - start.x, goal.y - start.y, hs, hd);
    const double h = Total(hs, hd, diagonal);
    Push(MakeEntry(h, startIndex));

    const int moves = options.fourNeighbours ? 4 : options.cornerCutting ? 9 : 8;
    if (moves == 4)
        out.expansions = Run<4, kManhattan>(grid, goal, diagonal);
    else if (moves == 8 && kind == kOctile)
        out.expansions = Run<8, kOctile>(grid, goal, diagonal);
    else if (moves == 8 && kind == kManhattan)
        out.expansions = Run<8, kManhattan>(grid, goal, diagonal);
    else if (moves == 8)
        out.expansions = Run<8, kChebyshev>(grid, goal, diagonal);
    else if (kind == kOctile)
        out.expansions = Run<9, kOctile>(grid, goal, diagonal);
    else if (kind == kManhattan)
        out.expansions = Run<9, kManhattan>(grid, goal, diagonal);
    else
        out.expansions = Run<9, kChebyshev>(grid, goal, diagonal);

    if (state_[goalIndex] & kClosed) {
        out.status = PathStatus::Found;
        out.cost = Total(cost_[goalIndex].straight, cost_[goalIndex].diagonal, diagonal);
        const int stride = grid.Stride();
        for (int i = goalIndex; i != startIndex;) {
            path.push_back(grid.CellOf(i));
            const int d = state_[i] & kDirectionMask;
            i -= kDy[d] * stride + kDx[d];
        }
        path.push_back(start);
        std::reverse(path.begin(), path.end());
    }
    for (const std::int32_t i : seen_) state_[i] = 0;
    seen_.clear();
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

std::size_t PathSearcher::BucketBytes() const {
    std::size_t n = 0;
    for (const auto& b : buckets_) n += b.capacity() * sizeof(Entry);
    return n;
}

std::size_t PathSearcher::BytesReserved() const {
    return state_.capacity() + cost_.capacity() * sizeof(Cost) + BucketBytes() +
           (seen_.capacity() + level_.capacity()) * sizeof(std::int32_t);
}

PathResult FindPath(const Grid& grid, Cell start, Cell goal, const PathOptions& options) {
    PathSearcher searcher;
    return searcher.Find(grid, start, goal, options);
}

}  // namespace pathfinding
