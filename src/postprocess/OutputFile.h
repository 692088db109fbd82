#pragma once

#include <cstddef>
#include <string>

// The output of a post-processing job: written under a hidden
// ".NAME.<id>.part" beside the final name (NAME shortened when the whole
// would be longer than the folder takes) and renamed over it only when the
// job has succeeded, so a failed or cancelled job leaves an earlier file
// under the final name byte for byte and no half-written one.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    // Removes the part file unless it was committed.
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the part file exclusively (a file of that name is never
    // reused or followed as a link). False with the reason ("No such file or
    // directory", "Permission denied", "not a regular file", ...) when the
    // folder cannot take it or the final name cannot be replaced.
    bool reserve(std::string& error);

    const std::string& path() const { return mPath; }
    // Empty until reserved. Beside the final name; for a name near the
    // longest path the system takes, a short path to the same file through
    // the folder, held open (/proc/self/fd/N/...).
    const std::string& partPath() const { return mPartPath; }

    // Renames the part file over the final name, unless that name has come
    // to be something other than a regular file meanwhile.
    bool commit(std::string& error);
    // Removes the part file.
    void discard();

    // The part file's whole content: `size` bytes, or a copy of the file
    // `from`, or that file itself moved in (renamed on one file system,
    // else copied and removed). Every write and the close are checked: false
    // with the reason ("No space left on device", "File too large") when the
    // part file could not take it all. Nothing is committed either way.
    bool write(const void* data, size_t size, std::string& error);
    bool copyFrom(const std::string& from, std::string& error);
    bool moveFrom(const std::string& from, std::string& error);

    // The same for any file name: `to` created (or emptied) and written
    // whole, each write and the close checked, with the reason on failure.
    static bool writeFile(const std::string& to, const void* data, size_t size, std::string& error);
    static bool copyFile(const std::string& from, const std::string& to, std::string& error);

    // Whether two paths name the same existing file (links followed).
    static bool sameFile(const std::string& a, const std::string& b);
    // False with "not a regular file" when the path (links followed) names a
    // folder, a FIFO, a device or a socket: renaming over such a name would
    // put a file where a reader, a device or other files were expected.
    // False with the reason ("Permission denied") for an existing file the
    // user may not write: the folder's permission would let the rename
    // replace it, but a file kept read-only is not overwritten. A name that
    // does not exist yet, or a writable regular file, can be replaced.
    static bool replaceable(const std::string& path, std::string& error);

    // Removes every part file of the process that is neither committed nor
    // discarded yet: for a program that has to end at once (on a signal),
    // skipping the destructors. Callable from any thread. A large part file
    // is left to TempFolder::removeLater, so that the end is not held back
    // while the file system frees it.
    static void removeAllParts();
    // The same, async-signal-safe (for a signal handler): no lock, no
    // memory, every part file unlinked however large.
    static void removeAllPartsNow();

    struct Slot;

private:
    void closeFolder();

    std::string mPath;
    std::string mPartPath;
    bool mCommitted = false;
    // Where the part file is listed for removeAllParts.
    Slot* mSlot = nullptr;
    // The output's folder, held open while a part file too long to name
    // whole is reached through it; -1 otherwise.
    int mFolderFd = -1;
};
