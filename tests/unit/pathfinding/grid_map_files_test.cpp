// The benchmark-file readers and gi-pathfind's check: faults named by line, the public arena map
// solved to its listed optimal costs, and the command's report and exit status.
#include "game/pathfinding/grid_map_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "game/pathfinding/path_search.hpp"
#include "game/pathfinding/scenario_check.hpp"
#include "tests/unit/pathfinding/path_check.hpp"

namespace {

using namespace pathfinding;

// Two blocked cells, (1,1) and (2,1), fill the middle of row 1, so a route from (0,1) to (3,1) has
// to go round through row 0 or row 2.
const char* const kSmallMap = "type octile\nheight 3\nwidth 4\nmap\n....\n.@@.\n....\n";

TEST(GridMapFiles, ReadsAMapAndItsScenarios) {
    // Lines end in \r\n and a blank line follows the last row. A carriage return left in place
    // would make a row 5 cells long against width 4, and the blank line must not count as a fourth
    // row.
    std::istringstream map("type octile\r\nheight 3\r\nwidth 4\r\nmap\r\n....\r\n.@T.\r\nG..W\r\n\r\n");
    const MapFile m = ReadMap(map);
    ASSERT_TRUE(m) << m.error;
    EXPECT_EQ(m.grid.Width(), 4);
    EXPECT_EQ(m.grid.Height(), 3);
    // Cells are {column, row} from the top left: (0,2) holds 'G', which is walkable, while (2,1)
    // holds 'T' and (3,2) holds 'W', both blocked.
    EXPECT_TRUE(m.grid.Passable({0, 2}));
    EXPECT_FALSE(m.grid.Passable({2, 1}));
    EXPECT_FALSE(m.grid.Passable({3, 2}));

    // The first scenario is tab-separated and has a space in its map name, so splitting it at
    // every space would give ten fields. The second uses spaces throughout and must be read as
    // well.
    std::istringstream scen(
        "version 1\n0\tmaps/a b.map\t4\t3\t0\t1\t3\t1\t4.82842712\n\n3 small.map 4 3 1 0 2 2 7\n");
    const ScenarioFile s = ReadScenarios(scen);
    ASSERT_TRUE(s) << s.error;
    ASSERT_EQ(s.scenarios.size(), 2u);
    EXPECT_EQ(s.scenarios[0].map, "maps/a b.map");
    EXPECT_EQ(s.scenarios[0].start, (Cell{0, 1}));
    EXPECT_EQ(s.scenarios[0].goal, (Cell{3, 1}));
    EXPECT_DOUBLE_EQ(s.scenarios[0].optimal, 4.82842712);
    EXPECT_EQ(s.scenarios[1].line, 4);
    EXPECT_EQ(s.scenarios[1].bucket, 3);
    EXPECT_EQ(s.scenarios[1].mapHeight, 3);
}

TEST(GridMapFiles, FaultsNameTheirLine) {
    const std::pair<const char*, const char*> maps[] = {
        {"", "line 1: the file ends before the \"map\" line"},
        {"type tile\n", "line 1: only octile maps are understood"},
        {"type octile\nheight x\n", "line 2: height is not a whole number"},
        {"type octile\nheight 2\nmap\n", "line 3: the header before \"map\" needs type, height and width"},
        {"type octile\nheight 2\nwidth 2\nmap\n..\n", "line 6: the map has 1 rows, its header says 2"},
        {"type octile\nheight 2\nwidth 2\nmap\n..\n.\n",
         "line 6: row 1 has 1 cells, the map is 2 wide: \".\""},
        {"type octile\nheight 2\nwidth 2\nmap\n..\n.?\n", "line 6: column 1 holds an unknown cell '?'"},
        {"type octile\nheight 1\nwidth 2\nmap\n..\n..\n", "line 6: more rows than the header's height 1"},
        {"type octile\nwidth 2\nfoo\n", "line 3: expected \"type octile\""},
    };
    for (const auto& [text, error] : maps) {
        std::istringstream in(text);
        const MapFile m = ReadMap(in);
        EXPECT_FALSE(m) << text;
        // rfind with position 0 matches at the very start or not at all, so this is a prefix test
        // and a message may carry on after the expected text.
        EXPECT_EQ(m.error.rfind(error, 0), 0u) << m.error;
    }
    // The blank line before the bad scenario shows that skipped lines count towards the number
    // reported. "5x" has to be refused whole, not read as 5 with the rest ignored.
    const std::pair<const char*, const char*> scens[] = {
        {"", "line 1: the file is empty"},
        {"version 2\n", "line 1: expected \"version 1\""},
        {"version 1\n0\tm\t4\t3\t0\t1\t3\n", "line 2: expected 9 tab-separated fields, found 7"},
        {"version 1\n\n0\tm\t4\t3\t0\t-1\t3\t1\t5\n",
         "line 3: bucket, sizes and cells must be whole numbers"},
        {"version 1\n0\tm\t4\t3\t0\t1\t3\t1\tfive\n",
         "line 2: bucket, sizes and cells must be whole numbers"},
        {"version 1\n0\tm\t4\t3\t0\t1\t3\t1\t5x\n", "line 2: bucket, sizes and cells must be whole numbers"},
    };
    for (const auto& [text, error] : scens) {
        std::istringstream in(text);
        const ScenarioFile s = ReadScenarios(in);
        EXPECT_FALSE(s) << text;
        EXPECT_EQ(s.error.rfind(error, 0), 0u) << s.error;
    }
    // No line number here, since the fault comes before any line is read.
    EXPECT_EQ(ReadMapFile("/nonexistent/x.map").error, "cannot open the file");
    EXPECT_EQ(ReadScenarioFile("/nonexistent/x.scen").error, "cannot open the file");
    // A folder does exist, so it gets its own message instead of the one for a path that cannot be
    // opened.
    EXPECT_EQ(ReadMapFile(testing::TempDir()).error, "is a folder, not a file");
}

// Every scenario of the public arena map, by the benchmark's rules.
TEST(GridMapFiles, ArenaScenariosMeetTheirListedOptimum) {
    const std::string dir = GI_GRID_MAP_DIR;
    const MapFile map = ReadMapFile(dir + "/arena.map");
    // An absent map skips the test, but a map that is there and cannot be parsed has another error
    // text and fails below. So does a missing scenario file once the map has been read.
    if (dir.empty() || map.error == "cannot open the file")
        GTEST_SKIP() << "arena.map not found (GI_GRID_MAP_DIR=\"" << dir
                     << "\"); configure with -DGI_GRID_MAP_DIR=<folder holding arena.map and arena.map.scen>";
    ASSERT_TRUE(map) << map.error;
    const ScenarioFile scen = ReadScenarioFile(dir + "/arena.map.scen");
    ASSERT_TRUE(scen) << scen.error;
    // Pinning the count keeps a reader that silently drops lines from passing with fewer scenarios
    // checked.
    ASSERT_EQ(scen.scenarios.size(), 160u);
    PathOptions rules;
    // The benchmark counts a diagonal step as √2, so another value would miss the listed costs.
    // The other rules stay at the PathOptions defaults.
    rules.diagonalCost = std::sqrt(2.0);
    // One searcher serves all the scenarios, so anything left over from an earlier search would
    // show up in a later result.
    PathSearcher searcher;
    for (const Scenario& s : scen.scenarios) {
        SCOPED_TRACE("line " + std::to_string(s.line));
        EXPECT_EQ(s.mapWidth, map.grid.Width());
        const PathResult r = searcher.Find(map.grid, s.start, s.goal, rules);
        ASSERT_TRUE(r.Found()) << ToString(r.status);
        // Listed costs are rounded decimals, so an exact comparison would fail on correct paths.
        EXPECT_NEAR(r.cost, s.optimal, kScenarioTolerance);
        // A right cost does not prove a right path. CheckPath walks the cells, adds up the steps
        // itself and returns an empty string when all is well.
        EXPECT_EQ(pathfinding_test::CheckPath(map.grid, s.start, s.goal, rules, r.path, r.cost), "");
    }
}

// getline drops each newline, and a newline at the end of the text adds no empty element, so the
// last element is the last line printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// One run of the command: the files it reads, the options placed after the two paths, and what
// must come out. The expected lines are prefixes and may be fewer than those printed.
struct CheckRun {
    const char* name;
    const char* map;   // written to small.map (nullptr: not written)
    const char* scen;  // written to small.scen
    std::vector<std::string> options;
    // 0 when all scenarios match, 1 when one differs or has no path, 2 when the arguments or the
    // input cannot be used.
    int exit;
    std::vector<std::string> lines;  // stdout lines (scenario lines without the expansions) or
                                     // the start of stderr when exit is 2
};

TEST(ScenarioCheck, ReportAndExitStatus) {
    // (0,1) -> (3,1) and (0,0) -> (3,2) round the wall cost 5 each; cutting corners, 1 + 2√2 and 3 + √2.
    const char* const good =
        "version 1\n0\ts.map\t4\t3\t0\t1\t3\t1\t5\n0\ts.map\t4\t3\t0\t0\t3\t2\t5.00000\n";
    // The second route costs 5 but is listed as 4.9, a gap well beyond rounding, so the count must
    // be one equal and one different.
    const char* const oneWrong =
        "version 1\n0\ts.map\t4\t3\t0\t1\t3\t1\t5\n0\ts.map\t4\t3\t0\t0\t3\t2\t4.9\n";
    // 3 + √2 is 4.41421356 and the file lists 4.41421. That gap of about 0.0000036 must still
    // count as equal.
    const char* const cutting =
        "version 1\n0\ts.map\t4\t3\t0\t1\t3\t1\t3.82842712\n0\ts.map\t4\t3\t0\t0\t3\t2\t4.41421\n";
    const CheckRun runs[] = {
        {"all equal",
         kSmallMap,
         good,
         {},
         0,
         {"0\t5.00000000\t5.00000000", "1\t5.00000000\t5.00000000", "2 scenarios, 2 equal, 0 differ, "}},
        {"one differs",
         kSmallMap,
         oneWrong,
         {},
         1,
         {"0\t5.00000000\t5.00000000", "1\t5.00000000\t4.90000000", "2 scenarios, 1 equal, 1 differ, "}},
        {"corner cutting",
         kSmallMap,
         cutting,
         {"--corner-cutting"},
         0,
         {"0\t3.82842712\t3.82842712", "1\t4.41421356\t4.41421000", "2 scenarios, 2 equal, 0 differ, "}},
        {"benchmark rules by default", kSmallMap, cutting, {}, 1, {"0\t5.00000000\t3.82842712"}},
        {"diagonal cost",
         kSmallMap,
         "version 1\n0\ts.map\t4\t3\t0\t1\t3\t1\t3.8\n",
         {"--corner-cutting", "--diagonal", "1.4"},
         0,
         {"0\t3.80000000\t3.80000000"}},
        {"no path",
         "type octile\nheight 1\nwidth 3\nmap\n.@.\n",
         "version 1\n0\ts\t3\t1\t0\t0\t2\t0\t2\n",
         {},
         1,
         {"0\tnone\t2.00000000", "1 scenarios, 0 equal, 1 differ, "}},
        {"unreadable map",
         "type octile\nheight 2\nwidth 4\nmap\n....\n...\n",
         good,
         {},
         2,
         {"gi-pathfind: MAP: line 6: row 1 has 3 cells"}},
        {"bad line wins over a difference",
         kSmallMap,
         "version 1\n0\ts\t4\t3\t0\t1\t3\t1\t4\n0\ts\t4\t3\t0\t1\n",
         {},
         2,
         {"gi-pathfind: SCEN: line 3: expected 9 tab-separated fields"}},
        {"blocked start",
         kSmallMap,
         "version 1\n0\ts\t4\t3\t1\t1\t3\t1\t4\n",
         {},
         2,
         {"gi-pathfind: SCEN: line 2: start (1, 1) is a blocked cell"}},
        {"goal outside",
         kSmallMap,
         "version 1\n0\ts\t4\t3\t0\t0\t4\t1\t4\n",
         {},
         2,
         {"gi-pathfind: SCEN: line 2: goal (4, 1) is outside the map"}},
        {"scenario for another map",
         kSmallMap,
         "version 1\n0\ts\t5\t3\t0\t0\t1\t1\t4\n",
         {},
         2,
         {"gi-pathfind: SCEN: line 2: the scenario is for a 5 × 3 map, the map is 4 × 3"}},
        {"missing map", nullptr, good, {}, 2, {"gi-pathfind: MAP: cannot open the file"}},
        {"bad diagonal", kSmallMap, good, {"--diagonal", "-1"}, 2, {"gi-pathfind: --diagonal needs"}},
        {"unknown option", kSmallMap, good, {"--fast"}, 2, {"gi-pathfind: unknown option --fast"}},
    };
    const std::string dir = testing::TempDir();
    const std::string mapPath = dir + "/scenario_check_test.map",
                      scenPath = dir + "/scenario_check_test.scen";
    for (const CheckRun& run : runs) {
        SCOPED_TRACE(run.name);
        // The runs share one map path. Without this removal the "missing map" run, which writes no
        // map, would read the file left by the run before it.
        std::remove(mapPath.c_str());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the command opens it.
        if (run.map) std::ofstream(mapPath) << run.map;
        std::ofstream(scenPath) << run.scen;
        std::vector<std::string> args = {mapPath, scenPath};
        args.insert(args.end(), run.options.begin(), run.options.end());
        std::ostringstream out, err;
        EXPECT_EQ(RunScenarioCheck(args, out, err), run.exit) << out.str() << err.str();
        std::string report = run.exit == 2 ? err.str() : out.str();
        // Messages name the temporary files, whose folder depends on the machine. Putting MAP and
        // SCEN in place of the paths lets the table hold fixed text.
        for (const auto& [path, name] : {std::pair{mapPath, "MAP"}, {scenPath, "SCEN"}})
            for (std::size_t at; (at = report.find(path)) != std::string::npos;)
                report.replace(at, path.size(), name);
        const std::vector<std::string> got = Lines(report);
        // Stops here when lines are missing, because the loop below indexes got by the expected
        // count.
        ASSERT_GE(got.size(), run.lines.size()) << report;
        for (std::size_t i = 0; i < run.lines.size(); ++i)
            EXPECT_EQ(got[i].rfind(run.lines[i], 0), 0u) << got[i];
        // The summary ends with the elapsed time, which changes from run to run, so just its unit
        // is checked.
        if (run.exit != 2) {
            EXPECT_EQ(got.back().substr(got.back().size() - 2), " s");
        }
    }
    // A single path is too few arguments and must bring up the usage text with status 2.
    std::ostringstream out, err;
    EXPECT_EQ(RunScenarioCheck({mapPath}, out, err), 2);
    EXPECT_NE(err.str().find("usage: gi-pathfind MAP.map SCEN.scen"), std::string::npos);
}

}  // namespace
