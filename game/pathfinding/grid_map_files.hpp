// Readers for the public grid-pathfinding benchmark files: a `.map` (an octile map: header, then
// rows of characters) and a `.scen` (one query a line with its optimal cost). Every fault comes
// back as an error naming the line, never as an exception.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "game/pathfinding/grid.hpp"

namespace pathfinding {

// In a `.map`, '.' and 'G' are walkable; '@', 'O', 'T', 'S' and 'W' are blocked. Any other
// character in a row is an error.
inline constexpr const char* kMapPassable = ".G";
inline constexpr const char* kMapBlocked = "@OTSW";

struct MapFile {
    Grid grid;
    std::string error;  // "line 7: ...", empty when read
    explicit operator bool() const { return error.empty(); }
};

struct Scenario {
    int line = 0;  // line in the file, from 1
    int bucket = 0;
    std::string map;  // the map file named by the line
    int mapWidth = 0;
    int mapHeight = 0;
    Cell start;
    Cell goal;
    double optimal = 0;  // listed cheapest cost: diagonal √2, no corner cutting
};

struct ScenarioFile {
    std::vector<Scenario> scenarios;
    std::string error;  // "line 12: ...", empty when read
    explicit operator bool() const { return error.empty(); }
};

MapFile ReadMap(std::istream& in);
MapFile ReadMapFile(const std::string& path);  // error "cannot open ..." for a missing file
ScenarioFile ReadScenarios(std::istream& in);
ScenarioFile ReadScenarioFile(const std::string& path);

}  // namespace pathfinding
