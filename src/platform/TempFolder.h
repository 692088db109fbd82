#pragma once

#include <string>
#include <vector>

namespace Orvane {
namespace Platform {

// The process's private temporary folder: made with mode 0700 under $TMPDIR
// (or /tmp) on first use and removed with everything in it when the process
// exits normally. Temporary files keep their fixed names inside it, where no
// other user can see, replace or pre-create them.
class TempFolder {
public:
    // The folder's path; empty when it cannot be made.
    static const std::string& path();
    // Why path() is empty, naming the folder it was to be made in and
    // $TMPDIR when that chose it; empty when the folder is made.
    static const std::string& problem();

    // Creates an empty file of that name in the folder, exclusively (an
    // existing file or link of the name is an error). Answers its path, or
    // an empty string with the reason in *error.
    static std::string createFile(const std::string& name, std::string* error = nullptr);

    // The path a name would have in the folder (the folder is made when
    // needed); empty for a name with a '/' or one of "", ".", "..".
    static std::string file(const std::string& name);

    // Removes the folder with everything in it now, for a program that ends
    // at once (on a signal) and so skips the removal at exit. A folder that
    // holds a large file goes to removeLater instead: freeing gigabytes takes
    // the file system seconds, and the program's end must not wait for it.
    static void remove();
    // The same, async-signal-safe (for a signal handler): no lock, no
    // memory, every file removed here however large.
    static void removeNow();

    // Files at least this large are removed by removeLater when a program
    // ends at once.
    static constexpr long long kRemoveLaterBytes = 64LL << 20;
    // Starts `rm -rf` on the paths in a process of its own (a session of its
    // own, so that a Ctrl-C of the terminal does not stop it) and returns at
    // once; removes them here when no such process can be started.
    static void removeLater(const std::vector<std::string>& paths);
};

} // namespace Platform
} // namespace Orvane
