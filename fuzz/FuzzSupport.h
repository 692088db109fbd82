// What the harnesses share: the table of harnesses, a scratch folder the
// input's files are written into (the engine reads templates, packs and
// media from files, as the player and hosts give them), the split of one
// input into several files, and the one GL context of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OrvaneFuzz {

// One harness: its name (the corpus folder fuzz/corpus/<name>/), the entry
// point, and what it feeds.
struct Harness {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    const char* feeds;
};

// Every harness, in the order the drivers list them; ends with a null name.
const Harness* harnesses();
const Harness* findHarness(const std::string& name);

// The regular files of a path: itself, or a folder's files (in name order,
// subfolders too).
void inputFiles(const std::string& path, std::vector<std::string>& files);

// Quiets the engine's log (every fuzz input is a bad one) and sets up what
// every harness needs once per process.
void setUpProcess();

// A file of a multi-file input: its relative path and its bytes.
using InputFile = std::pair<std::string, std::string>;

// Splits an input into files. The bytes up to the first line
// "%%% NAME" are the file `firstName`; each such line starts the file NAME
// (a relative path of letters, digits, '_', '-', '.' and '/', without ".."
// parts; anything else, or more than kMaxInputFiles files, is taken as
// bytes of the file before). The line's own newline and the newline before
// it belong to no file.
constexpr size_t kMaxInputFiles = 16;
std::vector<InputFile> splitFiles(const uint8_t* data, size_t size, const std::string& firstName);

// A fresh private folder under the process's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool valid() const { return !mPath.empty(); }
    // The folder's path, with a trailing '/'.
    const std::string& path() const { return mPath; }
    // Writes the file (making its folders); its full path, empty on failure.
    std::string write(const std::string& name, const std::string& bytes);
    std::string write(const std::string& name, const uint8_t* data, size_t size);
    void writeAll(const std::vector<InputFile>& files);

private:
    std::string mPath;
};

// Media files every harness may name: a small PNG photo and a GIF, in a
// folder made once per process. Inputs write "@media/" where a path to it
// belongs (the folder's place differs from run to run); expandMedia puts the
// folder's path in its place.
const std::string& mediaFolder();
std::string expandMedia(const std::string& text);

// The process's GL context (made once, current on the calling thread), as
// the player makes one before it loads a template or a project; null when
// none can be made.
void* glContext();

} // namespace OrvaneFuzz
