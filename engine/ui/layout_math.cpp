// Layout group arithmetic: linear (vertical/horizontal) and grid placement.
#include "engine/ui/layout_math.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

// Turns a box, padding, spacing and child wishes into top-left slots, or adds them up into the
// size a box would need. Both axes run through the same code: the linear group maps width and
// height onto a main axis, along which children queue, and a cross axis, while the grid settles
// its column count first and derives rows and positions from it. Nothing is stored between calls,
// so the preferred-size methods and Place agree only when given the same settings and children.
std::vector<Slot> LinearLayout::Place(float boxW, float boxH, const std::vector<LayoutItem>& items) const {
    std::vector<Slot> out(items.size());
    if (items.empty()) return out;
    const bool v = vertical;
    const float padStart = v ? padding.top : padding.left;
    const float availMain = (v ? boxH - padding.top - padding.bottom : boxW - padding.left - padding.right);
    const float crossStart = v ? padding.left : padding.top;
    const float availCross = (v ? boxW - padding.left - padding.right : boxH - padding.top - padding.bottom);
    const bool controlMain = v ? controlHeight : controlWidth;
    const bool controlCross = v ? controlWidth : controlHeight;
    const bool expandMain = v ? expandHeight : expandWidth;
    const bool expandCross = v ? expandWidth : expandHeight;
    const float alignMain = v ? AlignY(childAlignment) : AlignX(childAlignment);
    const float alignCross = v ? AlignX(childAlignment) : AlignY(childAlignment);

    // The early return on an empty list matters here: size() is unsigned, so size() - 1 would wrap
    // round.
    float total = spacing * static_cast<float>(items.size() - 1);
    float weightSum = 0;
    std::vector<float> weight(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& it = items[i];
        total += v ? it.prefH : it.prefW;
        // Expanding gives each child a weight of at least 1, and a larger flexible value still
        // counts; a negative one ends up as 0 or 1.
        weight[i] = std::max(v ? it.flexH : it.flexW, expandMain ? 1.f : 0.f);
        weightSum += weight[i];
    }
    // With 500 available, children of 100 and 200 and spacing 10, extra is 190; equal weights make
    // the slots 195 and 295, the second starting 205 after the first. When extra is negative
    // nothing shrinks: children keep their preferred size and run past the end.
    const float extra = availMain - total;
    float pos = padStart;
    // Without weights the leftover is not shared out, so the whole run of children shifts by the
    // alignment instead.
    if (extra > 0 && weightSum <= 0) pos += extra * alignMain;

    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& it = items[i];
        float own = v ? it.prefH : it.prefW;
        float slot = own;
        if (extra > 0 && weightSum > 0) slot += extra * weight[i] / weightSum;
        float size = controlMain ? slot : own;
        // A child whose size the group does not control keeps its own size and is aligned inside
        // its grown slot.
        float at = pos + (slot - size) * alignMain;

        float ownC = v ? it.prefW : it.prefH;
        float flexC = std::max(v ? it.flexW : it.flexH, expandCross ? 1.f : 0.f);
        float sizeC = ownC;
        if (controlCross) sizeC = flexC > 0 ? availCross : std::min(ownC, availCross);
        // Padding wider than the box makes availCross negative, which must not become a negative
        // size.
        sizeC = std::max(0.f, sizeC);
        float atC = crossStart + (availCross - sizeC) * alignCross;

        out[i] = v ? Slot{atC, at, sizeC, size} : Slot{at, atC, size, sizeC};
        pos += slot + spacing;
    }
    return out;
}

float LinearLayout::PreferredWidth(const std::vector<LayoutItem>& items) const {
    float pad = padding.left + padding.right;
    if (items.empty()) return pad;
    float acc = 0;
    for (const auto& it : items) acc = vertical ? std::max(acc, it.prefW) : acc + it.prefW;
    if (!vertical) acc += spacing * static_cast<float>(items.size() - 1);
    return pad + acc;
}

float LinearLayout::PreferredHeight(const std::vector<LayoutItem>& items) const {
    float pad = padding.top + padding.bottom;
    if (items.empty()) return pad;
    float acc = 0;
    for (const auto& it : items) acc = vertical ? acc + it.prefH : std::max(acc, it.prefH);
    if (vertical) acc += spacing * static_cast<float>(items.size() - 1);
    return pad + acc;
}

int GridLayout::Columns(float boxW, int count) const {
    if (count <= 0) return 1;
    switch (constraint) {
        case Constraint::FixedColumns:
            return std::max(1, constraintCount);
        case Constraint::FixedRows: {
            int rows = std::max(1, constraintCount);
            // Rounds up so that no child is left over: 7 children in 3 rows need 3 columns.
            return std::max(1, (count + rows - 1) / rows);
        }
        case Constraint::Flexible:
            break;
    }
    float inner = boxW - padding.left - padding.right;
    // n columns have only n - 1 gaps, so one gap is added to the width before dividing: 320
    // inside, cells of 100 and gaps of 10 give 330 / 110 = 3. The small addend keeps an exact fit
    // from rounding down to one column fewer.
    int cols = static_cast<int>(std::floor((inner + spacingX + 0.001f) / (cellW + spacingX)));
    return std::clamp(cols, 1, count);
}

std::vector<Slot> GridLayout::Place(float boxW, float boxH, int count) const {
    std::vector<Slot> out;
    if (count <= 0) return out;
    int cols = Columns(boxW, count);
    int rows = (count + cols - 1) / cols;
    // Two children in a four-column grid are aligned as a block two cells wide, not four.
    int usedCols = std::min(cols, count);
    float gridW = usedCols * cellW + (usedCols - 1) * spacingX;
    float gridH = rows * cellH + (rows - 1) * spacingY;
    float x0 = padding.left + (boxW - padding.left - padding.right - gridW) * AlignX(childAlignment);
    float y0 = padding.top + (boxH - padding.top - padding.bottom - gridH) * AlignY(childAlignment);
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        int c = i % cols, r = i / cols;
        out.push_back({x0 + c * (cellW + spacingX), y0 + r * (cellH + spacingY), cellW, cellH});
    }
    return out;
}

float GridLayout::PreferredWidth(int count) const {
    // A flexible grid wishes for all its children in one row; the fixed constraints ignore the box
    // width, so 0 will do.
    int cols = constraint == Constraint::Flexible ? std::max(1, count) : Columns(0, count);
    cols = std::max(1, std::min(cols, std::max(1, count)));
    return padding.left + padding.right + cols * cellW + (cols - 1) * spacingX;
}

float GridLayout::PreferredHeight(float boxW, int count) const {
    // Under the flexible constraint the row count depends on boxW, so the width has to be settled
    // before the height is asked for.
    int cols = Columns(boxW, count);
    int rows = count <= 0 ? 0 : (count + cols - 1) / cols;
    float h = rows * cellH + std::max(0, rows - 1) * spacingY;
    return padding.top + padding.bottom + h;
}

}  // namespace engine::ui
