#include "platform/TempFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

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

// Deepest folder level emptied by removeInside: the folder holds the
// engine's files and a level or two of folders of its own.
constexpr int kDeepestLevel = 8;

// Removes everything inside the open folder `folder` without allocating (a
// program that ends for want of memory removes its folder too, when opendir
// and nftw would find none): entries read into a buffer on the stack,
// folders emptied depth first, links never followed.
void removeInside(int folder, int level) {
    alignas(8) char buffer[4096];
    while (true) {
        const ssize_t got = ::getdents64(folder, buffer, sizeof(buffer));
        if (got <= 0) {
            return;
        }
        bool removed = false;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            if (::unlinkat(folder, name, 0) == 0) {
                removed = true;
                continue;
            }
            if (errno != EISDIR && errno != EPERM) {
                continue;
            }
            const int inner = level < kDeepestLevel
                                  ? ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                  : -1;
            if (inner >= 0) {
                removeInside(inner, level + 1);
                ::close(inner);
            }
            removed = ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || removed;
        }
        // Entries went while the folder was read: read it again from its
        // start, so none is skipped.
        if (removed) {
            ::lseek(folder, 0, SEEK_SET);
        }
    }
}

// Stops the walk (answering 1) at the first file of kRemoveLaterBytes or more.
int largeEntry(const char*, const struct stat* info, int type, struct FTW*) {
    return type == FTW_F && info->st_size >= TempFolder::kRemoveLaterBytes ? 1 : 0;
}

void removeFolder() {
    // A forked child that exits must not take its parent's folder along.
    if (!gPath.empty() && ::getpid() == gOwner) {
        // Only what is inside goes, then the folder itself.
        const int folder = ::open(gPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) {
            removeInside(folder, 0);
            ::close(folder);
        }
        ::rmdir(gPath.c_str());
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
    if (!gMade.load() || ::getpid() != gOwner) {
        return;
    }
    if (::nftw(gPath.c_str(), largeEntry, 16, FTW_PHYS) == 1) {
        removeLater({gPath});
    } else {
        removeFolder();
    }
}

void TempFolder::removeNow() {
    if (gMade.load()) {
        removeFolder();
    }
}

void TempFolder::removeLater(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    std::vector<char*> argv = {const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>("--")};
    for (const std::string& path : paths) {
        argv.push_back(const_cast<char*>(path.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals the program blocks or catches are the remover's to take as usual.
    sigset_t none;
    sigemptyset(&none);
    sigset_t caught;
    sigemptyset(&caught);
    sigaddset(&caught, SIGINT);
    sigaddset(&caught, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &caught);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t remover = 0;
    const int started = posix_spawnp(&remover, "rm", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        for (const std::string& path : paths) {
            ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        }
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
