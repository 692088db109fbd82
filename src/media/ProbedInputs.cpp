/*
 * Keeps opened FFmpeg inputs in one process-wide queue, oldest first, guarded by a mutex, and
 * hands one out only while the file's stat data still equals what was recorded with it. A reader
 * parks its context with the identity it took earlier, and a later take for the same path removes
 * it from the queue. Ownership comes in with park and leaves with take; contexts that are evicted,
 * outdated or cleared are closed here, after the lock is released.
 */
#include "media/ProbedInputs.h"

#include <deque>
#include <mutex>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Orvane {
namespace Core {

namespace {

struct Parked {
    std::string path;
    ProbedInputs::Identity identity;
    AVFormatContext* format = nullptr;
};

struct Lot {
    std::mutex mutex;
    std::deque<Parked> entries;
};

// Never destroyed: readers closed by other static destructors at exit may
// still park.
Lot& lot() {
    static Lot* instance = new Lot();
    return *instance;
}

} // namespace

// The change time counts as well as the modification time, since a program can set the latter back
// after rewriting a file.
bool ProbedInputs::Identity::operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

ProbedInputs::Identity ProbedInputs::identify(const std::string& path) {
    // The size starts at -1, so returning this untouched marks a missing path or a non-regular
    // file as invalid.
    Identity identity;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return identity;
    }
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.size = static_cast<long long>(info.st_size);
    identity.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<long long>(info.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<long long>(info.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<long long>(info.st_ctim.tv_nsec);
    return identity;
}

void ProbedInputs::park(const std::string& path, const Identity& identity, AVFormatContext* format) {
    if (format == nullptr) {
        return;
    }
    if (!identity.valid()) {
        avformat_close_input(&format);
        return;
    }
    AVFormatContext* dropped = nullptr;
    {
        Lot& parked = lot();
        std::lock_guard<std::mutex> lock(parked.mutex);
        parked.entries.push_back(Parked{path, identity, format});
        // One entry is added per call, so dropping one is enough: with kKept at 4, a fifth entry
        // pushes out the front one.
        if (parked.entries.size() > ProbedInputs::kKept) {
            dropped = parked.entries.front().format;
            parked.entries.pop_front();
        }
    }
    avformat_close_input(&dropped);
}

AVFormatContext* ProbedInputs::take(const std::string& path) {
    const Identity now = identify(path);
    AVFormatContext* found = nullptr;
    std::deque<AVFormatContext*> stale;
    {
        Lot& parked = lot();
        std::lock_guard<std::mutex> lock(parked.mutex);
        // Every entry of this path leaves the queue. With A parked before B and both current, A is
        // found first, then moved to stale when B is reached, and B is returned. If B no longer
        // matches, both are closed and the result is null.
        for (auto it = parked.entries.begin(); it != parked.entries.end();) {
            if (it->path != path) {
                ++it;
                continue;
            }
            // The newest match is taken; an older or changed one is stale.
            if (found != nullptr) {
                stale.push_back(found);
            }
            found = it->format;
            if (!(it->identity == now) || !now.valid()) {
                stale.push_back(found);
                found = nullptr;
            }
            it = parked.entries.erase(it);
        }
    }
    for (AVFormatContext* format : stale) {
        avformat_close_input(&format);
    }
    return found;
}

void ProbedInputs::clear() {
    std::deque<Parked> entries;
    {
        Lot& parked = lot();
        std::lock_guard<std::mutex> lock(parked.mutex);
        // The swap empties the queue in one step, so closing the files does not hold up other
        // threads.
        entries.swap(parked.entries);
    }
    for (Parked& entry : entries) {
        avformat_close_input(&entry.format);
    }
}

size_t ProbedInputs::size() {
    Lot& parked = lot();
    std::lock_guard<std::mutex> lock(parked.mutex);
    return parked.entries.size();
}

} // namespace Core
} // namespace Orvane
