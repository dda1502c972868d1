// Grid: the walkable and blocked cells a path search runs over, width × height, built from rows of
// characters or set cell by cell. Cells are stored row by row inside a one-cell blocked frame, so a
// search can look at any neighbour of an inner cell without checking the bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pathfinding {

struct Cell {
    int x = 0;  // column, 0 at the left
    int y = 0;  // row, 0 at the top

    friend bool operator==(Cell a, Cell b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(Cell a, Cell b) { return !(a == b); }
};

struct GridOrError;

class Grid {
  public:
    // Widest and tallest grid: keeps every framed cell index, and the searcher's open-list
    // positions packed beside a direction, inside 28 bits.
    static constexpr int kMaxSide = 8190;

    Grid() = default;                                   // 0 × 0: every cell is outside
    Grid(int width, int height, bool passable = true);  // a side outside [0, kMaxSide] gives 0 × 0

    // One string per row, all the same length; a character found in `passable` is a walkable
    // cell, any other a blocked one. Ragged or oversized rows give an error naming the row.
    static GridOrError FromRows(const std::vector<std::string>& rows, std::string_view passable = ".");

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Contains(Cell c) const { return c.x >= 0 && c.y >= 0 && c.x < width_ && c.y < height_; }
    bool Passable(Cell c) const { return Contains(c) && cells_[Index(c)] != 0; }  // false outside
    void Set(Cell c, bool passable);                                              // ignored outside

    // The framed layout searches work on: index = (y + 1) × Stride() + x + 1; the frame cells
    // around the grid read as blocked.
    int Stride() const { return width_ + 2; }
    std::size_t FramedSize() const { return cells_.size(); }
    int Index(Cell c) const { return (c.y + 1) * Stride() + c.x + 1; }
    Cell CellOf(int index) const { return {index % Stride() - 1, index / Stride() - 1}; }
    const std::uint8_t* Framed() const { return cells_.data(); }  // 1 walkable, 0 blocked

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> cells_;
};

struct GridOrError {
    Grid grid;
    std::string error;  // empty when the grid was built
    explicit operator bool() const { return error.empty(); }
};

}  // namespace pathfinding
