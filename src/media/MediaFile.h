#pragma once

#include <string>

namespace Orvane {
namespace Core {

// Opening media files named by templates and projects: only regular files
// are opened, and never in a way that can block (a FIFO or device at the
// path is refused before anything is read).
class MediaFile {
public:
    // A read-only, close-on-exec descriptor of the regular file at path, or
    // -1. The caller closes it.
    static int openRegular(const std::string& path);
};

} // namespace Core
} // namespace Orvane
