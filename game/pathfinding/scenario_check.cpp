// gi-pathfind's work: command line, both files, the searches and the report.
#include "game/pathfinding/scenario_check.hpp"

#include <chrono>
#include <cmath>
#include <locale>
#include <sstream>

#include "game/pathfinding/grid_map_files.hpp"
#include "game/pathfinding/path_search.hpp"

namespace pathfinding {

namespace {

constexpr const char* kUsage =
    "usage: gi-pathfind MAP.map SCEN.scen [--diagonal COST] [--corner-cutting]\n"
    "  Searches every scenario of SCEN on MAP and compares each cost with the listed optimum.\n"
    "  --diagonal COST    cost of a diagonal step (default: the square root of 2)\n"
    "  --corner-cutting   let a diagonal step pass a blocked orthogonal cell\n";

// The classic locale keeps a dot as the decimal point and adds no digit grouping whatever the
// global locale is, so the report's columns read the same everywhere: 2.5 with 8 decimals prints
// as 2.50000000.
std::string Fixed(double value, int decimals) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << value;
    return s.str();
}

// `out` is written only on success, so a refused text leaves the caller's cost as it was.
bool ParseCost(const std::string& text, double& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // The peek demands that the number uses up the whole text: "1.4x" and "1.4 " both leave a
    // character behind and are refused. The stream state has to be tested first, because peeking
    // at a stream already at its end sets its fail bit.
    if (!in || in.peek() != std::char_traits<char>::eof() || !std::isfinite(v) || !(v > 0)) return false;
    out = v;
    return true;
}

std::string CellText(Cell c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

// Why a scenario cannot be searched on this map, or empty.
std::string Misfit(const Scenario& s, const Grid& grid) {
    if (s.mapWidth != grid.Width() || s.mapHeight != grid.Height())
        return "the scenario is for a " + std::to_string(s.mapWidth) + " × " + std::to_string(s.mapHeight) +
               " map, the map is " + std::to_string(grid.Width()) + " × " + std::to_string(grid.Height());
    // The start is reported before the goal, and Contains comes before Passable so that Passable
    // is asked only about cells inside the grid.
    for (const auto& [name, c] : {std::pair<const char*, Cell>{"start", s.start}, {"goal", s.goal}}) {
        if (!grid.Contains(c)) return std::string(name) + " " + CellText(c) + " is outside the map";
        if (!grid.Passable(c)) return std::string(name) + " " + CellText(c) + " is a blocked cell";
    }
    return {};
}

}  // namespace

int RunScenarioCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    PathOptions options;
    // This replaces the PathOptions default of 1.4. With 1.4, a route of ten diagonal steps would
    // come out about 0.142 shorter than with the root of 2, far beyond kScenarioTolerance.
    options.diagonalCost = std::sqrt(2.0);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments are taken from left to right, so help wins over whatever follows it, while a
        // bad option before it has already ended the run with 2.
        if (a == "-h" || a == "--help") {
            out << kUsage;
            return 0;
        }
        if (a == "--corner-cutting") {
            options.cornerCutting = true;
        } else if (a == "--diagonal") {
            // The next argument is taken as the cost whatever it looks like, so "--diagonal -1"
            // gets the message about costs and not the one about unknown options.
            if (i + 1 == args.size() || !ParseCost(args[i + 1], options.diagonalCost)) {
                err << "gi-pathfind: --diagonal needs a finite positive cost\n" << kUsage;
                return 2;
            }
            // Steps over the cost, which would otherwise be counted as a file name.
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            err << "gi-pathfind: unknown option " << a << "\n" << kUsage;
            return 2;
        } else {
            // A lone "-" also lands here, since an option needs at least one character after the
            // dash.
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        err << kUsage;
        return 2;
    }

    const MapFile map = ReadMapFile(files[0]);
    if (!map) {
        err << "gi-pathfind: " << files[0] << ": " << map.error << "\n";
        return 2;
    }
    const ScenarioFile scen = ReadScenarioFile(files[1]);
    if (!scen) {
        err << "gi-pathfind: " << files[1] << ": " << scen.error << "\n";
        return 2;
    }
    // Every scenario is checked before the first search, so a misfit on the last line still leaves
    // `out` without a partial report.
    for (const Scenario& s : scen.scenarios) {
        const std::string misfit = Misfit(s, map.grid);
        if (!misfit.empty()) {
            err << "gi-pathfind: " << files[1] << ": line " << s.line << ": " << misfit << "\n";
            return 2;
        }
    }

    // One searcher and one path vector serve all scenarios, so their memory is reused from search
    // to search. The path is overwritten each time; only the outcomes are kept for the report.
    PathSearcher searcher;
    std::vector<Cell> path;
    std::vector<SearchOutcome> results;
    results.reserve(scen.scenarios.size());
    const auto begin = std::chrono::steady_clock::now();
    for (const Scenario& s : scen.scenarios)
        results.push_back(searcher.Search(map.grid, s.start, s.goal, options, path));
    // The clock is read before any line is formatted, which keeps printing out of the reported
    // time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::size_t equal = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Scenario& s = scen.scenarios[i];
        const SearchOutcome& r = results[i];
        const bool found = r.status == PathStatus::Found;
        // A scenario without a path is never counted as equal, whatever its listed cost. A cost of
        // 12.00005 against a listed 12 is equal, 12.0002 is not.
        if (found && std::fabs(r.cost - s.optimal) <= kScenarioTolerance) ++equal;
        out << i << '\t' << (found ? Fixed(r.cost, 8) : std::string("none")) << '\t' << Fixed(s.optimal, 8)
            << '\t' << r.expansions << '\n';
    }
    const std::size_t differ = results.size() - equal;
    out << results.size() << " scenarios, " << equal << " equal, " << differ << " differ, "
        << Fixed(seconds, 6) << " s\n";
    return differ == 0 ? 0 : 1;
}

}  // namespace pathfinding
