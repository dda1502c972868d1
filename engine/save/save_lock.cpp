// The folder lock that keeps one game per save folder.
#include "engine/save/save.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <utility>

namespace engine::save {
namespace fs = std::filesystem;

bool LockFolder(const fs::path& folder) {
    static std::map<fs::path, std::pair<int, int>> locks;  // kept open for the process's life
    if (locks.count(folder)) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder itself is locked: it cannot be deleted or replaced under a running game the way
    // the lock file can (a second game would then lock a new file beside the first). The lock file
    // is locked too, so a game of an earlier build, which locks only the file, is kept out as well.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    if (::flock(dirFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(dirFd);
        return false;
    }
    fs::path file = folder / ".galaxy-idle.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        ::close(dirFd);
        return false;
    }
    locks[folder] = {dirFd, fd};
    return true;
}

}  // namespace engine::save
