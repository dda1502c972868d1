// The arithmetic of the layout groups, free of the scene tree: given a box and the wanted sizes of
// its children, where each child goes. Boxes are measured from their top-left corner with Y
// growing downwards (rows read top to bottom); the layout components turn the result into anchored
// positions.
#pragma once

#include <vector>

namespace engine::ui {

// Nine-way alignment, shared by text and layout groups.
enum class Align {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
inline float AlignX(Align a) {
    return static_cast<int>(a) % 3 * 0.5f;
}  // 0 left .. 1 right
inline float AlignY(Align a) {
    return static_cast<int>(a) / 3 * 0.5f;
}  // 0 top .. 1 bottom

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// A child's wishes along both axes.
struct LayoutItem {
    float prefW = 0, prefH = 0;  // preferred size (the child's own size when nothing else says)
    float flexW = 0, flexH = 0;  // share of leftover space
};

// A placed child: top-left corner relative to the box's top-left, Y down.
struct Slot {
    float x = 0, y = 0, w = 0, h = 0;
};

struct LinearLayout {
    bool vertical = true;
    Padding padding;
    float spacing = 0;
    Align childAlignment = Align::UpperLeft;
    bool controlWidth = false;   // the group sets the children's widths
    bool controlHeight = false;  // the group sets the children's heights
    bool expandWidth = false;    // children take leftover width
    bool expandHeight = false;   // children take leftover height

    std::vector<Slot> Place(float boxW, float boxH, const std::vector<LayoutItem>& items) const;
    // The size the box wants so that every child fits at its preferred size.
    float PreferredWidth(const std::vector<LayoutItem>& items) const;
    float PreferredHeight(const std::vector<LayoutItem>& items) const;
};

struct GridLayout {
    enum class Constraint { Flexible, FixedColumns, FixedRows };
    Padding padding;
    float cellW = 100, cellH = 100;
    float spacingX = 0, spacingY = 0;
    Align childAlignment = Align::UpperLeft;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    // Children fill rows left to right, top to bottom.
    int Columns(float boxW, int count) const;
    std::vector<Slot> Place(float boxW, float boxH, int count) const;
    float PreferredWidth(int count) const;
    float PreferredHeight(float boxW, int count) const;
};

}  // namespace engine::ui
