#include "postprocess/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Unique.h"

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
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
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
    if (std::rename(mPartPath.c_str(), mPath.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    mCommitted = true;
    mPartPath.clear();
    return true;
}

void OutputFile::discard() {
    if (!mPartPath.empty() && !mCommitted) {
        ::unlink(mPartPath.c_str());
    }
    mPartPath.clear();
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
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    return true;
}
