// Grid: building from rows, sizes, and cells read and set inside and outside the grid.
#include "game/pathfinding/grid.hpp"

#include <gtest/gtest.h>

namespace {

using pathfinding::Cell;
using pathfinding::Grid;

TEST(Grid, FromRowsReadsCellsAndRejectsRaggedRows) {
    // The second argument lists the walkable characters, so '.' and 'G' are open here, and '#' and
    // '@' are blocked.
    const auto ok = Grid::FromRows({".#G", "@.."}, ".G");
    ASSERT_TRUE(ok) << ok.error;
    EXPECT_EQ(ok.grid.Width(), 3);
    EXPECT_EQ(ok.grid.Height(), 2);
    const bool expected[2][3] = {{true, false, true}, {false, true, true}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(ok.grid.Passable({x, y}), expected[y][x]) << x << "," << y;

    const auto ragged = Grid::FromRows({"...", "..", "..."});
    EXPECT_FALSE(ragged);
    // This message counts rows from 1: "row 2" is the short second row.
    EXPECT_EQ(ragged.error, "row 2 has 2 cells, the first row has 3");
    EXPECT_FALSE(Grid::FromRows({std::string(Grid::kMaxSide + 1, '.')}));
}

TEST(Grid, SizesOutsideTheLimitGiveAnEmptyGrid) {
    // One size below zero and one just past kMaxSide, for width and height in turn; each must
    // collapse both sides to 0.
    for (const auto& [w, h] : {std::pair{-1, 5}, {5, -1}, {Grid::kMaxSide + 1, 1}, {1, Grid::kMaxSide + 1}}) {
        const Grid g(w, h);
        EXPECT_EQ(g.Width(), 0);
        EXPECT_EQ(g.Height(), 0);
        EXPECT_FALSE(g.Passable({0, 0}));
    }
}

TEST(Grid, CellsOutsideReadBlockedAndIgnoreWrites) {
    Grid g(4, 3);
    for (const Cell c : {Cell{-1, 0}, Cell{4, 0}, Cell{0, -1}, Cell{0, 3}, Cell{-1, -1}}) {
        g.Set(c, true);
        EXPECT_FALSE(g.Contains(c));
        EXPECT_FALSE(g.Passable(c));
    }
    // The frame around the grid stays blocked whatever was written.
    const std::uint8_t* framed = g.Framed();
    // Framed cells hold 1 when walkable and 0 when blocked, so the sum counts walkable cells. A
    // fresh 4 × 3 grid gives 12, and a write that reached the frame would raise it.
    int walkable = 0;
    for (std::size_t i = 0; i < g.FramedSize(); ++i) walkable += framed[i];
    EXPECT_EQ(walkable, 12);
    g.Set({3, 2}, false);
    EXPECT_FALSE(g.Passable({3, 2}));
    // CellOf must undo Index, tried on the last cell of the grid, where a wrong row stride would
    // show.
    EXPECT_EQ(g.CellOf(g.Index({3, 2})), (Cell{3, 2}));
}

}  // namespace
