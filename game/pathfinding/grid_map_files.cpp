// The `.map` and `.scen` readers. Numbers are read in the classic locale so a process locale with
// a decimal comma cannot change what a file means.
#include "game/pathfinding/grid_map_files.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace pathfinding {

namespace {

// Reads one line without its end (LF or CRLF); false at the end of the input.
bool NextLine(std::istream& in, std::string& line, int& number) {
    // The count moves only on success, so at the end of the input `number` still names the last
    // line read and callers report number + 1.
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++number;
    return true;
}

std::string Quoted(const std::string& text) {
    // Cuts the echoed text at 60 bytes, so a map row thousands of cells wide cannot flood the
    // message.
    constexpr std::size_t kShown = 60;
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "…" : text) + "\"";
}

std::string At(int line, const std::string& message, const std::string& text) {
    return "line " + std::to_string(line) + ": " + message + ": " + Quoted(text);
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool ParseInt(const std::string& text, int& out) {
    // Nine digits keep the value at 999999999 or below, within a 32-bit int, so the loop cannot
    // overflow. Signs and spaces fail the digit test, and `out` keeps its old value on failure.
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool ParseDouble(const std::string& text, double& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // The stream state is tested before peek, because peek on a stream already at its end sets the
    // fail bit. The peek then rejects leftovers: "1,5" reads as 1 and leaves ",5" behind.
    if (!in || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value) || value < 0) return false;
    out = value;
    return true;
}

std::vector<std::string> SplitTabs(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', from);
        // For the last field `tab` is npos, and substr clamps the oversized count to the rest of
        // the text. Two tabs in a row give an empty field, which keeps later fields in place.
        out.push_back(text.substr(from, tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

bool IsFolder(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

}  // namespace

MapFile ReadMap(std::istream& in) {
    MapFile out;
    std::string line;
    int number = 0;
    int width = -1;
    int height = -1;
    bool typed = false;
    // Header lines may come in any order with blank lines between them, and a repeated width or
    // height replaces the earlier one.
    for (;;) {
        if (!NextLine(in, line, number)) {
            out.error = "line " + std::to_string(number + 1) + ": the file ends before the \"map\" line";
            return out;
        }
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (w.size() == 1 && w[0] == "map") break;
        if (w.size() == 2 && w[0] == "type") {
            if (w[1] != "octile") {
                out.error = At(number, "only octile maps are understood", line);
                return out;
            }
            typed = true;
            continue;
        }
        if (w.size() == 2 && (w[0] == "width" || w[0] == "height")) {
            int value = 0;
            // The upper limit is tested here because the Grid constructor turns an oversized side
            // into a 0 × 0 grid without reporting it.
            if (!ParseInt(w[1], value) || value > Grid::kMaxSide) {
                out.error =
                    At(number, w[0] + " is not a whole number from 0 to " + std::to_string(Grid::kMaxSide),
                       line);
                return out;
            }
            (w[0] == "width" ? width : height) = value;
            continue;
        }
        out.error = At(number, "expected \"type octile\", \"height H\", \"width W\" or \"map\"", line);
        return out;
    }
    // A side still at -1 was never given, so a declared 0 counts as present.
    if (!typed || width < 0 || height < 0) {
        out.error = At(number, "the header before \"map\" needs type, height and width", line);
        return out;
    }
    out.grid = Grid(width, height, false);
    for (int y = 0; y < height; ++y) {
        if (!NextLine(in, line, number)) {
            out.error = "line " + std::to_string(number + 1) + ": the map has " + std::to_string(y) +
                        " rows, its header says " + std::to_string(height);
            return out;
        }
        // Blank lines are not skipped among the rows: one counts as a row of 0 cells and fails
        // unless the width is 0.
        if (line.size() != static_cast<std::size_t>(width)) {
            out.error = At(number,
                           "row " + std::to_string(y) + " has " + std::to_string(line.size()) +
                               " cells, the map is " + std::to_string(width) + " wide",
                           line);
            return out;
        }
        for (int x = 0; x < width; ++x) {
            const char c = line[x];
            // strchr also matches the terminating zero of its string, so without the second test a
            // NUL byte in a row would pass as walkable.
            if (std::strchr(kMapPassable, c) != nullptr && c != '\0') {
                out.grid.Set({x, y}, true);
            } else if (std::strchr(kMapBlocked, c) == nullptr || c == '\0') {
                out.error =
                    At(number,
                       "column " + std::to_string(x) + " holds an unknown cell '" + std::string(1, c) + "'",
                       line);
                return out;
            }
        }
    }
    // Blank lines after the last row are accepted; anything else means the header's height is too
    // small.
    while (NextLine(in, line, number)) {
        if (!Words(line).empty()) {
            out.error = At(number, "more rows than the header's height " + std::to_string(height), line);
            return out;
        }
    }
    return out;
}

ScenarioFile ReadScenarios(std::istream& in) {
    ScenarioFile out;
    std::string line;
    int number = 0;
    if (!NextLine(in, line, number)) {
        out.error = "line 1: the file is empty; expected \"version 1\"";
        return out;
    }
    const std::vector<std::string> head = Words(line);
    if (head.size() != 2 || head[0] != "version" || (head[1] != "1" && head[1] != "1.0")) {
        out.error = At(number, "expected \"version 1\"", line);
        return out;
    }
    while (NextLine(in, line, number)) {
        if (Words(line).empty()) continue;
        std::vector<std::string> f = SplitTabs(line);
        // Tabs are tried first so that a map name with spaces stays one field. White space is the
        // fallback: a trailing tab makes 10 fields by tabs, but still 9 words if the name has no
        // spaces.
        if (f.size() != 9) f = Words(line);
        if (f.size() != 9) {
            out.error =
                At(number, "expected 9 tab-separated fields, found " + std::to_string(f.size()), line);
            return out;
        }
        Scenario s;
        s.line = number;
        s.map = f[1];
        // This checks the form of the fields alone; whether start and goal lie inside the listed
        // map size is not tested here.
        const bool ok = ParseInt(f[0], s.bucket) && ParseInt(f[2], s.mapWidth) &&
                        ParseInt(f[3], s.mapHeight) && ParseInt(f[4], s.start.x) &&
                        ParseInt(f[5], s.start.y) && ParseInt(f[6], s.goal.x) && ParseInt(f[7], s.goal.y) &&
                        ParseDouble(f[8], s.optimal);
        // Scenarios read before a faulty line stay in the result, so a caller has to test the
        // error before using the list.
        if (!ok) {
            out.error =
                At(number, "bucket, sizes and cells must be whole numbers, the optimal cost a number", line);
            return out;
        }
        out.scenarios.push_back(std::move(s));
    }
    return out;
}

MapFile ReadMapFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // On some platforms a folder opens as a stream and only the reads fail, which would otherwise
    // be reported as a file that ends too early.
    if (!in || IsFolder(path)) {
        MapFile out;
        out.error = IsFolder(path) ? "is a folder, not a file" : "cannot open the file";
        return out;
    }
    return ReadMap(in);
}

ScenarioFile ReadScenarioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || IsFolder(path)) {
        ScenarioFile out;
        out.error = IsFolder(path) ? "is a folder, not a file" : "cannot open the file";
        return out;
    }
    return ReadScenarios(in);
}

}  // namespace pathfinding
