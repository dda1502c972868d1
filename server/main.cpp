// galaxy-idle-server: the game's online-services server and its code admin commands.
#include <iostream>
#include <string>
#include <vector>

#include "server/cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return server::RunCommandLine(args, std::cout, std::cerr);
}
