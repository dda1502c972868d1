// One file's atomic replace (temporary file in the same folder, fsync, rename) and the folder
// syncs after it, which an open SaveBatch defers to its end.
#include "engine/save/save.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "engine/save/save_internal.hpp"

namespace engine::save {
namespace fs = std::filesystem;
using namespace internal;

namespace {

void WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SaveError(Errno("save: write"));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// A writer killed between creating its temporary file and the rename leaves ".<file>.tmp<pid>_<n>"
// behind. Once per folder and process, such files of processes that no longer run are removed.
void RemoveStaleTemporaries(const fs::path& folder) {
    static std::mutex m;  // the writer thread and the main thread both replace files
    static std::set<fs::path> cleaned;
    std::lock_guard lock(m);
    if (!cleaned.insert(folder).second) return;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        size_t tmp = name.rfind(".tmp");
        size_t under = name.rfind('_');
        if (name.empty() || name[0] != '.' || tmp == std::string::npos || under == std::string::npos ||
            under < tmp)
            continue;
        std::string pidText = name.substr(tmp + 4, under - tmp - 4);
        if (pidText.empty() || pidText.size() > 9 ||
            pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(pidText));
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }
}

}  // namespace

namespace internal {

std::function<void()>& DurableHook() {
    static std::function<void()> hook;
    return hook;
}

void FsyncFolderNow(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {  // the rename is done; a folder that cannot be opened for sync is not fatal
        ::fsync(fd);
        ::close(fd);
    }
    if (DurableHook()) DurableHook()();
}

int g_batchDepth = 0;

std::set<fs::path>& PendingFolders() {
    static std::set<fs::path> folders;
    return folders;
}

void FsyncFolder(const fs::path& folder) {
    if (g_batchDepth > 0) {
        PendingFolders().insert(folder);
    } else {
        FsyncFolderNow(folder);
    }
}

void AtomicReplaceUnsynced(const fs::path& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path folder = path.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw SaveError("save: cannot create folder " + Quote(folder.string()) + ": " + ec.message());
    RemoveStaleTemporaries(folder);
    fs::path tmp = folder / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw SaveError(Errno(("save: cannot create " + Quote(tmp.string())).c_str()));
    try {
        WriteAll(fd, bytes);
        if (::fsync(fd) != 0) throw SaveError(Errno("save: fsync"));
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw SaveError(Errno("save: close"));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw SaveError(Errno(("save: cannot replace " + Quote(path.string())).c_str()));
    }
}

void AtomicReplace(const fs::path& path, const std::string& bytes) {
    AtomicReplaceUnsynced(path, bytes);
    FsyncFolder(path.parent_path());
}

}  // namespace internal

void SetDurableHook(std::function<void()> hook) {
    WaitForWriterOrGoOn();
    std::lock_guard lock(FileMutex());
    DurableHook() = std::move(hook);
}

}  // namespace engine::save
