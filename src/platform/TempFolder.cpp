#include "platform/TempFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvane {
namespace Platform {

namespace {

std::string gPath;
std::once_flag gOnce;
pid_t gOwner = 0;
// Set once gPath and gOwner are: TempFolder::remove may run on any thread.
std::atomic<bool> gMade{false};
// Why the folder could not be made (set once, with gOnce).
std::string gProblem;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

void removeFolder() {
    // A forked child that exits must not take its parent's folder along.
    if (!gPath.empty() && ::getpid() == gOwner) {
        // Depth first, links not followed: only what is inside goes.
        ::nftw(gPath.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

void makeFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string root = base != nullptr && base[0] == '/' ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    std::string pattern = root + "/orvane-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name no one else holds.
    if (::mkdtemp(buffer.data()) == nullptr) {
        const int error = errno;
        gProblem = "cannot make a temporary folder in " + root +
                   (base != nullptr && base[0] == '/' ? " (TMPDIR)" : "") + ": " + std::strerror(error);
        return;
    }
    gPath = buffer.data();
    gOwner = ::getpid();
    gMade.store(true);
    std::atexit(removeFolder);
}

bool nameAllowed(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

const std::string& TempFolder::path() {
    std::call_once(gOnce, makeFolder);
    return gPath;
}

const std::string& TempFolder::problem() {
    path();
    return gProblem;
}

std::string TempFolder::file(const std::string& name) {
    if (!nameAllowed(name) || path().empty()) {
        return std::string();
    }
    return path() + "/" + name;
}

void TempFolder::remove() {
    // Only a folder made already; none is made to be removed.
    if (gMade.load()) {
        removeFolder();
    }
}

std::string TempFolder::createFile(const std::string& name, std::string* error) {
    const std::string full = file(name);
    if (full.empty()) {
        if (error != nullptr) {
            *error = path().empty() ? "no temporary folder" : "invalid file name";
        }
        return std::string();
    }
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error != nullptr) {
            *error = std::strerror(errno);
        }
        return std::string();
    }
    ::close(fd);
    return full;
}

} // namespace Platform
} // namespace Orvane
