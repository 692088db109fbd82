#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Orvane {
namespace Core {

// Fills info with the status of the path, following links; true on success.
bool GetFileStat(const char* path, struct stat& info);

// Questions about paths and whole-file reads. Paths are UTF-8.
class FileManager {
public:
    static bool exist(const std::string& path);
    static bool isFile(const std::string& path);
    static bool isDirectory(const std::string& path);

    // Reads a whole regular file into a zero-terminated buffer allocated with
    // malloc (free it with free). False, leaving data and length untouched,
    // when the path is not a regular file or cannot be read.
    static bool readFile(const std::string& path, char** data, size_t* length);

    // Paths of media come from templates and projects: only regular files are
    // opened, and never in a way that can block (a FIFO or device at the path
    // is refused before anything is read). A read-only, close-on-exec
    // descriptor, or -1; the caller closes it.
    static int openRegular(const std::string& path);

    static std::string getFileName(const std::string& path, bool keepExtension);
    static std::string suffix(const std::string& path);
    static std::string getDirectory(const std::string& path);

    // Appends the entries of a folder (hidden ones skipped), descending into
    // subfolders while depth >= 2. A path that is neither file nor folder
    // appends nothing and returns true.
    static bool listDir(const std::string& path, unsigned depth, std::vector<std::string>& out);

    static char getOsSeparator();
    static char getOsSeprator();
};

} // namespace Core
} // namespace Orvane
