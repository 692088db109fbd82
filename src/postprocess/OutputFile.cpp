#include "postprocess/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Unique.h"
#include "platform/TempFolder.h"

namespace {

using PartSlot = OutputFile::Slot;

} // namespace

// One part file's path, as a program that ends at once finds it: from a
// signal handler, without locks or memory. Slots are never freed; one
// whose part file is gone is used again for a later one.
struct OutputFile::Slot {
    // The next slot made; set before the slot is published.
    PartSlot* next = nullptr;
    // Whether `path` names a part file of the process now. Set only once
    // `path` is written, cleared before it is written again.
    std::atomic<bool> live{false};
    size_t capacity = 0;
    char* path = nullptr;
};

namespace {

// The part files of the process not yet renamed or removed. Never
// destroyed: a thread may end the program while static objects go away.
struct PartFiles {
    // Held by whoever changes the slots; never by the removal at the end.
    std::mutex mutex;
    // Every slot made, newest first: read without the mutex.
    std::atomic<PartSlot*> slots{nullptr};
    // Slots free for use, by their capacity.
    std::multimap<size_t, PartSlot*> free;
};

PartFiles& partFiles() {
    static PartFiles* files = new PartFiles();
    return *files;
}

// A slot holding `path`, not yet live. Under the mutex.
PartSlot* takeSlot(PartFiles& files, const std::string& path) {
    PartSlot* slot = nullptr;
    const auto fit = files.free.lower_bound(path.size() + 1);
    if (fit != files.free.end()) {
        slot = fit->second;
        files.free.erase(fit);
    } else {
        slot = new PartSlot();
        slot->capacity = path.size() + 1;
        slot->path = new char[slot->capacity];
        slot->next = files.slots.load();
        files.slots.store(slot);
    }
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    return slot;
}

// Gives a slot back once its part file is renamed or removed. Under the
// mutex.
void releaseSlot(PartFiles& files, PartSlot* slot) {
    slot->live.store(false);
    files.free.emplace(slot->capacity, slot);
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
    const std::string hidden = partName(folder, name, Orvane::Core::Unique::GenerateID());
    std::string part = folder + hidden;
    // An output name near the longest path the system takes leaves no room
    // for the part file's longer one: the part file is reached through the
    // folder held open instead, by a path of a few dozen bytes.
    int folderFd = -1;
    if (part.size() >= PATH_MAX) {
        folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            error = std::strerror(errno);
            return false;
        }
        part = "/proc/self/fd/" + std::to_string(folderFd) + "/" + hidden;
    }
    PartFiles& files = partFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    // Listed before the file is made: a program ending at once removes it
    // from the moment it exists.
    PartSlot* slot = takeSlot(files, part);
    slot->live.store(true);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // Without the process's own folder links (no /proc), the long name
        // is what cannot be had.
        error = std::strerror(folderFd >= 0 && errno == ENOENT ? ENAMETOOLONG : errno);
        releaseSlot(files, slot);
        if (folderFd >= 0) {
            ::close(folderFd);
        }
        return false;
    }
    ::close(fd);
    mSlot = slot;
    mFolderFd = folderFd;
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
    // Renamed, then unlisted: a program ending at once either removes the
    // part file or finds it gone.
    if (std::rename(mPartPath.c_str(), mPath.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    releaseSlot(files, mSlot);
    mSlot = nullptr;
    mCommitted = true;
    mPartPath.clear();
    closeFolder();
    return true;
}

void OutputFile::discard() {
    if (!mPartPath.empty() && !mCommitted) {
        PartFiles& files = partFiles();
        std::lock_guard<std::mutex> lock(files.mutex);
        ::unlink(mPartPath.c_str());
        releaseSlot(files, mSlot);
        mSlot = nullptr;
    }
    mPartPath.clear();
    closeFolder();
}

void OutputFile::closeFolder() {
    if (mFolderFd >= 0) {
        ::close(mFolderFd);
        mFolderFd = -1;
    }
}

void OutputFile::removeAllParts() {
    std::vector<std::string> large;
    for (PartSlot* slot = partFiles().slots.load(); slot != nullptr; slot = slot->next) {
        if (!slot->live.exchange(false)) {
            continue;
        }
        struct stat info {};
        if (::stat(slot->path, &info) == 0 &&
            info.st_size >= Orvane::Platform::TempFolder::kRemoveLaterBytes) {
            large.emplace_back(slot->path);
        } else {
            ::unlink(slot->path);
        }
    }
    Orvane::Platform::TempFolder::removeLater(large);
}

void OutputFile::removeAllPartsNow() {
    // The slots stay live: a part file made again by a writer still running
    // goes too when this is called again.
    for (PartSlot* slot = partFiles().slots.load(); slot != nullptr; slot = slot->next) {
        if (slot->live.load()) {
            ::unlink(slot->path);
        }
    }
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
