#include "postprocess/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Unique.h"
#include "platform/TempFolder.h"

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

// Writes the whole buffer, resuming after short writes and interruptions.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Opens `to` for writing from its start; -1 with errno set.
int openForWriting(const std::string& to) {
    return ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Closes a written file: a file system may report a failed write only here.
bool closeWritten(int fd, bool ok, std::string& error) {
    if (!ok) {
        error = std::strerror(errno);
    }
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// The hidden part file's name for `name`: ".NAME.<id>.part", with NAME cut
// (at a character's start) as far as the folder's longest name asks, so
// that every name the folder takes can be written. The id keeps the name
// unique; the part file stays in the same folder so the final rename is one
// atomic step.
std::string partName(const std::string& folder, const std::string& name, const std::string& id) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t longest = limit > 0 ? static_cast<size_t>(limit) : 255;
    const std::string tail = "." + id + ".part";
    std::string kept = name;
    if (1 + kept.size() + tail.size() > longest) {
        kept.resize(longest > 1 + tail.size() ? longest - 1 - tail.size() : 0);
        // Not in the middle of a UTF-8 sequence: the name stays readable.
        while (!kept.empty() && (static_cast<unsigned char>(name[kept.size()]) & 0xC0) == 0x80) {
            kept.pop_back();
        }
    }
    return "." + kept + tail;
}

} // namespace

bool OutputFile::writeFile(const std::string& to, const void* data, size_t size, std::string& error) {
    const int fd = openForWriting(to);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    return closeWritten(fd, writeAll(fd, static_cast<const char*>(data), size), error);
}

bool OutputFile::copyFile(const std::string& from, const std::string& to, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::string("cannot read ") + from + ": " + std::strerror(errno);
        return false;
    }
    const int out = openForWriting(to);
    if (out < 0) {
        error = std::strerror(errno);
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    bool readFailed = false;
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            readFailed = true;
            error = std::string("cannot read ") + from + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        ok = writeAll(out, buffer.data(), static_cast<size_t>(got));
    }
    ::close(in);
    if (readFailed) {
        ::close(out);
        return false;
    }
    return closeWritten(out, ok, error);
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
    if (mPartPath.empty()) {
        error = "not reserved";
        return false;
    }
    return writeFile(mPartPath, data, size, error);
}

bool OutputFile::copyFrom(const std::string& from, std::string& error) {
    if (mPartPath.empty()) {
        error = "not reserved";
        return false;
    }
    return copyFile(from, mPartPath, error);
}

bool OutputFile::moveFrom(const std::string& from, std::string& error) {
    if (mPartPath.empty()) {
        error = "not reserved";
        return false;
    }
    if (std::rename(from.c_str(), mPartPath.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        error = std::strerror(errno);
        return false;
    }
    if (!copyFile(from, mPartPath, error)) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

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
    const std::string part = folder + partName(folder, name, Orvane::Core::Unique::GenerateID());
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
    std::vector<std::string> large;
    for (const std::string& path : files.paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && info.st_size >= Orvane::Platform::TempFolder::kRemoveLaterBytes) {
            large.push_back(path);
        } else {
            ::unlink(path.c_str());
        }
    }
    files.paths.clear();
    Orvane::Platform::TempFolder::removeLater(large);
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
