// gi-pathfind: checks the grid search against a benchmark map and its scenarios (see
// scenario_check.hpp for the output and the exit status).
#include <iostream>
#include <string>
#include <vector>

#include "game/pathfinding/scenario_check.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pathfinding::RunScenarioCheck(args, std::cout, std::cerr);
}
