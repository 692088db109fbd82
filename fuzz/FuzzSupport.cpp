/*
 * Gives each harness its files on disk, a shared set of sample media and one GL context. An input
 * is cut by splitFiles into named files, which a ScratchFolder writes under its own temporary
 * folder and deletes when it is destroyed. The same name check guards both steps, so a name that
 * splitFiles accepts is one that write accepts too. The media folder and the GL context are
 * function statics, made on first use and shared by later calls.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../tools/orvane-player/Commands.h"
#include "foundation/Log.h"
#include "gpu/GLContextPool.h"
#include "media/HostLog.h"
#include "media/ImageLoader.h"
#include "platform/TempFolder.h"
#include "template/TemplateJson.h"

namespace OrvanePlayer {
// The player's usage text, which its option parser prints for --help; the
// harnesses never ask for it.
const char kCommonOptions[] = "";
void printUsage(FILE*) {}
} // namespace OrvanePlayer

namespace OrvaneFuzz {

namespace {

// A short name of plain characters that stays inside the scratch folder
// (the engine's own check of names inside a template folder).
bool safeName(const std::string& name) {
    // A trailing slash would name a folder, which write could not open as a file.
    if (name.empty() || name.size() > 64 || name.back() == '/') {
        return false;
    }
    for (char c : name) {
        // The cast matters because isalnum is undefined for a negative char, and input bytes may
        // be 0x80 or above.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/')) {
            return false;
        }
    }
    return Orvane::Core::TemplateJson::isSafeRelativeName(name);
}

// Works depth first, because rmdir takes only an empty folder. Failures are not reported.
void removeTree(const std::string& path) {
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string child = path + "/" + name;
            struct stat info;
            // lstat does not follow links, so a link to a folder is unlinked itself and the folder
            // it points to keeps its contents.
            if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                removeTree(child);
            } else {
                ::unlink(child.c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// A 2 x 2 GIF of two frames.
const uint8_t kGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00,
    0x00, 0xff, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03,
    0x01, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00,
    0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x4c, 0x0a, 0x00, 0x3b};

} // namespace

void setUpProcess() {
    Orvane::Core::HostLogSetLevel(7);
    Orvane::Core::setLoggerLevel(0);
    // Makes the media files now, so that no single input pays for it.
    mediaFolder();
}

// With firstName "config.json", the input "a\n%%% b\nc" gives config.json holding "a" and b
// holding "c". The result has at least one entry, even for empty input, so files.back() is valid
// throughout.
std::vector<InputFile> splitFiles(const uint8_t* data, size_t size, const std::string& firstName) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::string kMark = "%%% ";
    std::vector<InputFile> files;
    files.emplace_back(firstName, std::string());
    size_t start = 0;
    size_t from = 0;
    while (true) {
        size_t mark = text.find(kMark, from);
        // A mark starts a line.
        while (mark != std::string::npos && mark != 0 && text[mark - 1] != '\n') {
            mark = text.find(kMark, mark + 1);
        }
        if (mark == std::string::npos) {
            break;
        }
        size_t lineEnd = text.find('\n', mark);
        // A mark on a last line without a newline still starts a file, which ends up empty.
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        const std::string name = text.substr(mark + kMark.size(), lineEnd - mark - kMark.size());
        if (!safeName(name) || files.size() >= kMaxInputFiles) {
            // Only the search moves on. As start stays put, the refused line remains among the
            // bytes of the current file.
            from = mark + 1;
            continue;
        }
        // Drops the newline before the mark. When two mark lines follow each other, mark equals
        // start and that newline already belongs to the earlier mark line, so the file between
        // them is empty.
        const size_t end = mark > start && text[mark - 1] == '\n' ? mark - 1 : mark;
        files.back().second = text.substr(start, end > start ? end - start : 0);
        files.emplace_back(name, std::string());
        start = from = lineEnd < text.size() ? lineEnd + 1 : text.size();
    }
    files.back().second = text.substr(start);
    return files;
}

// On failure mPath stays empty, which makes valid() false and each write return an empty path.
ScratchFolder::ScratchFolder() {
    const std::string& base = Orvane::Platform::TempFolder::path();
    if (base.empty()) {
        return;
    }
    std::string pattern = base + "/fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) {
        mPath = std::string(name.data()) + "/";
    }
}

ScratchFolder::~ScratchFolder() {
    if (!mPath.empty()) {
        removeTree(mPath.substr(0, mPath.size() - 1));
    }
}

std::string ScratchFolder::write(const std::string& name, const uint8_t* data, size_t size) {
    if (mPath.empty() || !safeName(name)) {
        return std::string();
    }
    // Its folders first.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        ::mkdir((mPath + name.substr(0, slash)).c_str(), 0700);
    }
    // The mkdir results are not checked: a folder may exist already from an earlier file, and one
    // that could not be made shows up as a failed fopen. For "a/b/c" the loop makes "a", then
    // "a/b".
    const std::string path = mPath + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return std::string();
    }
    // An empty file counts as written without data being read.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    return written ? path : std::string();
}

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) {
    return write(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A file that cannot be written is skipped and the rest still go out. Of two files with the same
// name the later one wins, since write truncates.
void ScratchFolder::writeAll(const std::vector<InputFile>& files) {
    for (const InputFile& file : files) {
        write(file.first, file.second);
    }
}

namespace {

// A quarter second of a 440 Hz tone, 16-bit stereo at 44100 Hz, as WAV.
std::string toneWav() {
    constexpr uint32_t kFrames = 44100 / 4;
    std::string bytes;
    // Writes the low byte first, as WAV wants: 44100 is 0xAC44 and goes out as 44 AC 00 00.
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    bytes += "RIFF";
    // The RIFF size counts what follows this field: 36 header bytes plus 11025 frames of 4 bytes,
    // 44136 in all.
    put(36 + kFrames * 4, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    bytes += "data";
    put(kFrames * 4, 4);
    for (uint32_t i = 0; i < kFrames; ++i) {
        // Goes through int16_t because converting a negative double straight to an unsigned type
        // is undefined.
        const auto sample = static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(i * 2.0 * M_PI * 440.0 / 44100.0)));
        put(sample, 2);
        put(sample, 2);
    }
    return bytes;
}

} // namespace

const std::string& mediaFolder() {
    // The initialiser runs once, and the returned reference stays good for later callers. Without
    // a scratch folder the path is empty.
    static ScratchFolder* folder = [] {
        auto* made = new ScratchFolder();
        unsigned char pixels[8 * 8 * 4];
        for (int i = 0; i < 8 * 8; ++i) {
            // i stops at 63, so i * 4 reaches at most 252 and fits a byte.
            pixels[i * 4 + 0] = static_cast<unsigned char>(i * 4);
            pixels[i * 4 + 1] = 0x80;
            pixels[i * 4 + 2] = static_cast<unsigned char>(255 - i * 4);
            pixels[i * 4 + 3] = 0xff;
        }
        if (made->valid()) {
            Orvane::Core::ImageLoader::instance()->saveToPng(pixels, 8, 8, 8 * 4, made->path() + "photo.png");
            made->write("clip.gif", kGif, sizeof(kGif));
            made->write("tone.wav", toneWav());
        }
        return made;
    }();
    return folder->path();
}

// The token includes its slash because the folder's path ends in one. The search runs over text,
// not out, so an inserted path is never expanded again.
std::string expandMedia(const std::string& text) {
    static const std::string kToken = "@media/";
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(kToken); at != std::string::npos; at = text.find(kToken, from)) {
        out.append(text, from, at - from);
        out += mediaFolder();
        from = at + kToken.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

void* glContext() {
    // A failed attempt is remembered as well: later calls return null without trying again.
    static void* context = Orvane::Core::GLContextGet(16, 16, nullptr);
    if (context != nullptr) {
        Orvane::Core::GLContextMakeCurrent(context);
    }
    return context;
}

// Appends to files without clearing it, so calls can be chained over several paths. A missing path
// adds nothing.
void inputFiles(const std::string& path, std::vector<std::string>& files) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode)) {
        files.push_back(path);
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order, so sorting keeps runs repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        inputFiles(path + "/" + name, files);
    }
}

// The match is exact; an unknown name gives null, which callers must test for.
const Harness* findHarness(const std::string& name) {
    for (const Harness* harness = harnesses(); harness->name != nullptr; ++harness) {
        if (name == harness->name) {
            return harness;
        }
    }
    return nullptr;
}

} // namespace OrvaneFuzz
