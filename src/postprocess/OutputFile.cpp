#include "postprocess/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Unique.h"

namespace {

// The part files of the process not yet renamed or removed. Never
// destroyed: a thread may end the program while static objects go away.
struct PartFiles {
    std::mutex mutex;
    std::set<std::string> paths;
};

PartFiles& partFiles() {
    static PartFiles* files = new PartFiles();
    return *files;
}

} // namespace

OutputFile::OutputFile(const std::string& path) : mPath(path) {}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::reserve(std::string& error) {
    discard();
    const size_t slash = mPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : mPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? mPath : mPath.substr(slash + 1);
    if (name.empty()) {
        error = "no file name";
        return false;
    }
    if (!replaceable(mPath, error)) {
        return false;
    }
    const std::string part = folder + "." + name + "." + Orvane::Core::Unique::GenerateID() + ".part";
    PartFiles& files = partFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    files.paths.insert(part);
    mPartPath = part;
    mCommitted = false;
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (mPartPath.empty()) {
        error = "nothing was written";
        return false;
    }
    if (!replaceable(mPath, error)) {
        return false;
    }
    PartFiles& files = partFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    // Renamed and unlisted together: a program ending at once either
    // removes the part file or finds it in place.
    if (std::rename(mPartPath.c_str(), mPath.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    files.paths.erase(mPartPath);
    mCommitted = true;
    mPartPath.clear();
    return true;
}

void OutputFile::discard() {
    if (!mPartPath.empty() && !mCommitted) {
        PartFiles& files = partFiles();
        std::lock_guard<std::mutex> lock(files.mutex);
        ::unlink(mPartPath.c_str());
        files.paths.erase(mPartPath);
    }
    mPartPath.clear();
}

void OutputFile::removeAllParts() {
    PartFiles& files = partFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    for (const std::string& path : files.paths) {
        ::unlink(path.c_str());
    }
    files.paths.clear();
}

bool OutputFile::sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool OutputFile::replaceable(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
