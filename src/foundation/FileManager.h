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

    // Largest document read whole: a template's config.json and data files,
    // a project document, a replace description. Real ones are a few
    // hundred KB; the bound keeps a huge or endless file out of memory.
    static constexpr size_t kMaxDocumentBytes = size_t{64} << 20;

    // Reads a whole regular file of at most maxBytes into a zero-terminated
    // buffer allocated with malloc (free it with free). False, leaving data
    // and length untouched, when the path is not a regular file, is larger
    // (errno EFBIG) or cannot be read.
    static bool readFile(const std::string& path, char** data, size_t* length,
                         size_t maxBytes = kMaxDocumentBytes);
    static bool readFile(const std::string& path, std::string& out, size_t maxBytes = kMaxDocumentBytes);

    // Reads from a descriptor's position to the end of its file into out.
    // False, with out empty, on a read error or when more than maxBytes
    // remain (errno EFBIG): told by the file's size before anything is read,
    // and by the bytes themselves for a file that grows meanwhile.
    static bool readRest(int fd, std::string& out, size_t maxBytes);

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
