// The maintainers' check behind `gi-pathfind MAP.map SCEN.scen [--diagonal COST] [--corner-cutting]`:
// runs every scenario of a benchmark file through PathSearcher and compares the cost found with
// the listed optimal one. Its defaults are the benchmark's rules (diagonal √2, no corner cutting).
//
// Output: one line per scenario, tab-separated "index, cost found (or "none"), listed optimal,
// expansions", then "N scenarios, M equal, K differ, T s" (T: search time only).
// Exit status: 0 when every cost is within 1e-4 of the listed one, 1 when one differs more, 2 on a
// bad command line or a file that cannot be read or does not fit the map (the message names the
// file and the line; nothing is searched then).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pathfinding {

inline constexpr double kScenarioTolerance = 1e-4;

int RunScenarioCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pathfinding
