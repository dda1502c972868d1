// The command line of galaxy-idle-server: serving, and the code admin subcommands.
//   galaxy-idle-server [--data DIR] [--db sqlite|postgresql] [--db-connections N] [--bind ADDR] [--port N]
//   [--port-file FILE] [--threads N]
//                      [--rate N] [--burst N]
//                      [--redeem-rate N] [--redeem-burst N] [--max-connections N] [--max-total N]
//                      [--queue N] [--db-wait SECONDS] [--web DIR] [--allow-origin ORIGIN] [--log-codes]
//                      [--fast-commits] [--metrics-bind ADDR:PORT] [--guess-budget N]
//   galaxy-idle-server [--data DIR] code add CODE --reward JSON [--max-uses N] [--expires UNIX]
//   galaxy-idle-server [--data DIR] code list | audit
//   galaxy-idle-server [--data DIR] code disable | enable | delete | redemptions CODE
//   galaxy-idle-server [--data DIR] code edit CODE [--reward JSON] [--max-uses N|unlimited]
//                      [--expires UNIX|never]
//   galaxy-idle-server [--data DIR] code import FILE   (CSV or JSON, all codes in one transaction)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace server {

// The data folder used when --data is not given: $XDG_DATA_HOME/galaxy-idle-server, else
// ~/.local/share/galaxy-idle-server, else ./galaxy-idle-server-data.
std::filesystem::path DefaultDataDir();

// Runs one command line (without the program name). Exit status: 0 success, 1 the command
// failed (bad code, unknown code, database error, cannot bind), 2 usage error.
// `now` is the clock for created_at and for telling expired codes in the list (default: system).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::function<int64_t()>& now = {});

}  // namespace server
