// Grid construction: the blocked frame, rows of characters, single cells.
#include "game/pathfinding/grid.hpp"

namespace pathfinding {

Grid::Grid(int width, int height, bool passable) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return;
    // The sides must be set before the fill below, because Index goes through Stride, which reads
    // width_.
    width_ = width;
    height_ = height;
    // Everything starts blocked, frame included: a 3 × 2 grid takes 5 × 4 = 20 bytes, and its cell
    // (0, 0) sits at index 6.
    cells_.assign(static_cast<std::size_t>(width + 2) * static_cast<std::size_t>(height + 2), 0);
    if (!passable) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) cells_[Index({x, y})] = 1;
}

void Grid::Set(Cell c, bool passable) {
    // Cell (-1, 0) maps to a valid index inside the frame, so without this check a write could
    // open the border that searches rely on.
    if (Contains(c)) cells_[Index(c)] = passable ? 1 : 0;
}

GridOrError Grid::FromRows(const std::vector<std::string>& rows, std::string_view passable) {
    GridOrError out;
    const std::size_t width = rows.empty() ? 0 : rows.front().size();
    if (rows.size() > static_cast<std::size_t>(kMaxSide) || width > static_cast<std::size_t>(kMaxSide)) {
        out.error = "a grid is at most " + std::to_string(kMaxSide) + " cells wide and tall";
        return out;
    }
    // All rows are checked before the grid is built, so a failed call carries a 0 × 0 grid beside
    // its error.
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != width) {
            out.error = "row " + std::to_string(y + 1) + " has " + std::to_string(rows[y].size()) +
                        " cells, the first row has " + std::to_string(width);
            return out;
        }
    }
    out.grid = Grid(static_cast<int>(width), static_cast<int>(rows.size()), false);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < width; ++x)
            if (passable.find(rows[y][x]) != std::string_view::npos)
                out.grid.Set({static_cast<int>(x), static_cast<int>(y)}, true);
    return out;
}

}  // namespace pathfinding
