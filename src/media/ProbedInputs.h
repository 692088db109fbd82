// Files whose streams were found and then left unread, kept open for the
// next reader of the same file. A command probes a clip for its size and
// length, then opens it again to decode it; finding the streams decodes
// frames, and a second open would repeat exactly the same work.
#pragma once

#include <cstddef>
#include <string>

struct AVFormatContext;

namespace Orvane {
namespace Core {

class ProbedInputs {
public:
    // How many are kept at most; each holds a file descriptor and the
    // packets read while its streams were found.
    static constexpr size_t kKept = 4;

    // What names a file's content as it was opened: a file replaced or
    // written in between no longer matches.
    struct Identity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
        long long changedSeconds = 0;
        long long changedNanoseconds = 0;

        bool operator==(const Identity& other) const;
        bool valid() const { return size >= 0; }
    };

    // The path's identity now; invalid when it cannot be read.
    static Identity identify(const std::string& path);

    // Keeps a context that was opened and had its streams found
    // (avformat_find_stream_info), no packet read since; the file was
    // `identity` throughout. Closes the oldest kept one past kKept.
    // Takes ownership whatever happens.
    static void park(const std::string& path, const Identity& identity, AVFormatContext* format);
    // The kept context of the path when the file is still the one it was
    // opened as (the caller owns it), else null.
    static AVFormatContext* take(const std::string& path);
    // Closes every kept context.
    static void clear();
    // How many are kept.
    static size_t size();
};

} // namespace Core
} // namespace Orvane
