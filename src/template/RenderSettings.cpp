/*
 * Scales coordinates to a render resolution, caches the metadata of media files, and keeps a
 * process-wide registry of fonts. The scaling methods apply mResolutionRatio as a percentage,
 * where 100 means unchanged. Each settings object has its own metadata map: a lookup probes a file
 * once under that file's entry lock, and copies of the settings take over finished results only.
 * The font functions share one registry behind one mutex; loading a file records its names, and
 * lookups turn names back into file paths.
 */
#include "template/RenderSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "media/GifSourceProvider.h"
#include "media/VideoSourceProvider.h"
#include "shape/Shape.h"
#include "template/TransformManager.h"

namespace Orvane {
namespace Core {

namespace {

// How far a face lies from the regular face of its family: italics
// furthest, then by weight away from 400, then by width away from normal.
int regularDistance(FT_Face face) {
    // The style flag gives a rough weight, used when the OS/2 table is absent or its value is out
    // of range.
    int weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    int width = 5;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 != nullptr && os2->version != 0xFFFFu) {
        if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
            weight = os2->usWeightClass;
        }
        if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) {
            width = os2->usWidthClass;
        }
    }
    const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // The factors keep the three criteria apart: width adds at most 4, less than one weight unit
    // (10), and weight at most 6000, less than italic. An upright 700 of normal width scores 3000,
    // an upright 300 of width 3 scores 1002.
    return (italic ? 100000 : 0) + std::abs(weight - 400) * 10 + std::abs(width - 5);
}

// FreeType reads a font file through a stream over a descriptor of its own;
// FreeType calls closeFontStream once, when the face is done with or could
// not be opened. The stream record is the face's from the open on: the close
// functions take it back and free it.
unsigned long readFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) {
        return offset <= stream->size ? 0 : 1; // a seek: 0 when it lands inside the file
    }
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        // pread takes its offset from the call and may return less than asked, so the loop goes on
        // from the bytes already read.
        const ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // At the end of the file or on an error the short count is returned, which tells FreeType
        // that the read failed.
        if (got <= 0) {
            break;
        }
        done += static_cast<unsigned long>(got);
    }
    return done;
}

void closeFontStream(FT_Stream stream) {
    // Frees the record on leaving the function, after the descriptor in it has been used.
    const std::unique_ptr<FT_StreamRec> owned(stream);
    ::close(static_cast<int>(stream->descriptor.value));
}

// A font file mapped into memory: FreeType reads its tables and glyphs in
// place, without a system call a read.
void unmapFontStream(FT_Stream stream) {
    const std::unique_ptr<FT_StreamRec> owned(stream);
    ::munmap(stream->base, stream->size);
}

// The process-wide font registry. Every operation holds the mutex, which also
// guards the FreeType library handle (a library is not safe to use from two
// threads at once).
struct FontRegistry {
    std::mutex mutex;
    FT_Library library = nullptr;
    // Remembers a failed start of FreeType, so that it is not tried again for each font.
    bool libraryFailed = false;
    // The maps below hold indexes into this list, so paths may only be appended, or cleared
    // together with the maps.
    std::vector<std::string> fontFilePaths;
    std::map<std::string, int> fontFilePostScriptMap;
    // Family name to style name to index. The inner map is sorted, which gives "first style by
    // name" its meaning.
    std::map<std::string, std::map<std::string, int>> fontFileFamilyMap;
    // Per family: the style of its most regular face and how far that face
    // is from regular (regularDistance), asked for when no style is given.
    std::map<std::string, std::pair<int, std::string>> familyRegularStyle;
    std::string defaultFont;
    // Goes up with each change of the registered fonts and is never reset, so two equal values
    // mean that nothing was loaded or cleared in between.
    uint64_t generation = 0;

    ~FontRegistry() {
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    // Creates the library on first use. The caller must hold the mutex, since nothing here guards
    // the handle.
    FT_Library freetype() {
        if (library == nullptr && !libraryFailed) {
            libraryFailed = FT_Init_FreeType(&library) != 0;
            if (libraryFailed) library = nullptr;
        }
        return library;
    }

    // Registers the names of every usable face; the caller holds the mutex.
    bool loadLocked(const std::string& path) {
        FT_Library ft = freetype();
        FT_Face face = nullptr;
        if (ft == nullptr || RenderSettings::openFontFace(ft, path, 0, &face) != 0) {
            JWLogWarn("RenderSettings: Failed to load font:%s", path.c_str());
            return false;
        }
        // Face 0 is opened only to learn how many faces the file has; the loop then opens each one
        // by its index.
        const FT_Long faceCount = face->num_faces;
        FT_Done_Face(face);
        // The position this path will take if it is appended at the end. The held mutex keeps the
        // list from growing meanwhile, so the entries made in the loop point to the right path.
        const int index = static_cast<int>(fontFilePaths.size());
        bool contributed = false;
        for (FT_Long i = 0; i < faceCount; ++i) {
            if (RenderSettings::openFontFace(ft, path, i, &face) != 0) {
                JWLogWarn("RenderSettings: Failed to load a font-face:%s,%s", path.c_str(), "");
                // One broken face does not stop the others of the same file.
                continue;
            }
            // A face of no glyph but the missing-glyph one draws no text.
            if (face->num_glyphs <= 1) {
                FT_Done_Face(face);
                continue;
            }
            const char* postScript = FT_Get_Postscript_Name(face);
            // The names belong to the face, so they are copied before FT_Done_Face releases them.
            const std::string postScriptName = postScript ? postScript : "";
            const std::string family = face->family_name ? face->family_name : "";
            const std::string style = face->style_name ? face->style_name : "";
            const int distance = regularDistance(face);
            FT_Done_Face(face);
            // emplace keeps an existing entry, so the file loaded first wins a name that two files
            // share.
            if (!postScriptName.empty() && fontFilePostScriptMap.emplace(postScriptName, index).second) {
                contributed = true;
            }
            if (family.empty()) {
                // Such a face can still be found by its PostScript name.
                JWLogInfo("RenderSettings: There is a font without family name");
            } else if (fontFileFamilyMap[family].emplace(style, index).second) {
                contributed = true;
                // Equally regular faces: the first style in name order, as
                // for a style the family does not have.
                auto regular = familyRegularStyle.emplace(family, std::make_pair(distance, style));
                // If Bold (3000) comes first and Book (0) second, Book replaces it. A later
                // Regular, also at 0, does not, as "Book" sorts before "Regular".
                if (!regular.second &&
                    (distance < regular.first->second.first ||
                     (distance == regular.first->second.first && style < regular.first->second.second))) {
                    regular.first->second = std::make_pair(distance, style);
                }
            }
        }
        // The path is listed only when some name refers to it. Loading the same unchanged file
        // again adds no name, so it returns false and leaves list and generation alone.
        if (contributed) {
            fontFilePaths.push_back(path);
            ++generation;
        }
        return contributed;
    }
};

// Never destroyed: a thread may still resolve a font while the process
// exits, and would find its library and names freed.
FontRegistry& fonts() {
    // A function-local static is initialized once even when several threads arrive together.
    static FontRegistry* registry = new FontRegistry();
    return *registry;
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

RenderSettings::RenderSettings() = default;

// The mutex is not copied: the new object has its own, and copyMetadata locks the one of the
// source.
RenderSettings::RenderSettings(const RenderSettings& other)
    : mInterpolate(other.mInterpolate), mAudioEnabled(other.mAudioEnabled),
      mSourceCacheEnabled(other.mSourceCacheEnabled), mSourceCacheSize(other.mSourceCacheSize),
      mLoopAsset(other.mLoopAsset), mResolutionRatio(other.mResolutionRatio),
      mMetadata(other.copyMetadata()) {}

RenderSettings& RenderSettings::operator=(const RenderSettings& other) {
    if (this == &other) {
        return *this;
    }
    // Copied before this object's mutex is taken, so the two maps are never locked together and a
    // = b beside b = a cannot deadlock. The plain fields are assigned without a lock.
    MetadataMap copy = other.copyMetadata();
    mInterpolate = other.mInterpolate;
    mAudioEnabled = other.mAudioEnabled;
    mSourceCacheEnabled = other.mSourceCacheEnabled;
    mSourceCacheSize = other.mSourceCacheSize;
    mLoopAsset = other.mLoopAsset;
    mResolutionRatio = other.mResolutionRatio;
    std::lock_guard<std::mutex> lock(mMetadataMutex);
    // The old entries move into copy, which was declared before the lock and is therefore freed
    // after the mutex is released.
    mMetadata.swap(copy);
    return *this;
}

RenderSettings::~RenderSettings() = default;

int RenderSettings::convertByResolutionRatio(int v) const {
    // Skips the trip through float, which cannot hold every int: 16777217 would come back as
    // 16777216.
    if (mResolutionRatio == 100) {
        return v;
    }
    // The product is taken in 64 bits so that large values cannot overflow.
    const float x = static_cast<float>(static_cast<long long>(v) * mResolutionRatio) / 100.0f;
    const float nearest = std::round(x);
    // Rounds down, except that a value within 0.001 of a whole number counts as that number, so
    // float error cannot cost a unit. At ratio 50, 33 gives 16.5 and then 16, while -33 gives -17.
    const float result = std::fabs(x - nearest) < 0.001f ? nearest : std::floor(x);
    // Converting a float outside the int range is undefined, so it is clamped first. The upper
    // bound is 2147483648 because a float cannot hold 2147483647.
    if (!(result >= -2147483648.0f) || result >= 2147483648.0f) {
        return result < 0.0f ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int>(result);
}

// Keeps the fraction, unlike the int form: 33 at ratio 50 stays 16.5.
float RenderSettings::convertByResolutionRatio(float v) const {
    return v * static_cast<float>(mResolutionRatio) / 100.0f;
}

Vec2 RenderSettings::convertByResolutionRatio(const Vec2& v) const {
    const float r = static_cast<float>(mResolutionRatio);
    return Vec2(v.x * r / 100.0f, v.y * r / 100.0f);
}

Vec2i RenderSettings::convertByResolutionRatio(const Vec2i& v) const {
    if (mResolutionRatio == 100) {
        return v;
    }
    // Vec2i's own operator decides what becomes of fractions; the rounding of the int form is not
    // applied here.
    return v * (static_cast<float>(mResolutionRatio) / 100.0f);
}

Affine RenderSettings::convertByResolutionRatio(const Affine& affine) const {
    Affine result(affine);
    if (mResolutionRatio != 100) {
        const float s = static_cast<float>(mResolutionRatio) / 100.0f;
        // Only the translation is a length. Scaling all coordinates evenly leaves the rotation and
        // scale part as it is, so tx 40 becomes 20 at ratio 50 and the other terms stay.
        result.tx *= s;
        result.ty *= s;
    }
    return result;
}

// Scales the translation of a matrix, held in elements 12 to 14. Unless the matrix is already in
// composition space, it is converted to 2D coordinates for the layer size first and back
// afterwards.
Mat4 RenderSettings::convertByResolutionRatio(const Mat4& matrix, float width, float height,
                                              bool compositionSpace) const {
    if (mResolutionRatio == 100) {
        return matrix;
    }
    const float s = static_cast<float>(mResolutionRatio) / 100.0f;
    Mat4 result =
        compositionSpace ? matrix : TransformManager::ConvertCoordinateFrom3DTo2D(matrix, width, height);
    result.m[12] *= s;
    result.m[13] *= s;
    result.m[14] *= s;
    if (compositionSpace) {
        return result;
    }
    // The way back must use the scaled size, since the result belongs to the scaled layer: 200 x
    // 100 at ratio 50 converts back with 100 x 50.
    return TransformManager::ConvertCoordinateFrom2DTo3D(result, convertByResolutionRatio(width),
                                                         convertByResolutionRatio(height));
}

// Changes the shape in place and returns the same pointer, so a second call scales it again. Null
// passes through.
Shape* RenderSettings::convertByResolutionRatio(Shape* shape) const {
    if (shape != nullptr && mResolutionRatio != 100) {
        const float s = static_cast<float>(mResolutionRatio) / 100.0f;
        shape->scale(s, s);
    }
    return shape;
}

// ---------------------------------------------------------------------------
// Metadata cache

RenderSettings::MetadataMap RenderSettings::copyMetadata() const {
    // Takes the map lock and then each entry lock. Code that holds an entry lock must therefore
    // never ask for the map lock; findMetaData lets go of the map before it locks an entry.
    std::lock_guard<std::mutex> lock(mMetadataMutex);
    MetadataMap copy;
    for (const auto& item : mMetadata) {
        std::lock_guard<std::mutex> entryLock(item.second->mutex);
        // Skips entries that were created but hold no probe result yet.
        if (item.second->ready) {
            // A fresh entry, so that the two settings share neither data nor mutex.
            auto entry = std::make_shared<MetadataEntry>();
            entry->ready = true;
            entry->metadata = item.second->metadata;
            copy.emplace(item.first, entry);
        }
    }
    return copy;
}

// Only looks up and never opens the file. If a probe of this path is running, it waits for the
// entry lock and returns that result.
std::optional<VideoSourceMetadata> RenderSettings::findMetadataByName(const std::string& path) const {
    std::shared_ptr<MetadataEntry> entry;
    {
        std::lock_guard<std::mutex> lock(mMetadataMutex);
        auto it = mMetadata.find(path);
        if (it == mMetadata.end()) {
            return std::nullopt;
        }
        entry = it->second;
    }
    std::lock_guard<std::mutex> entryLock(entry->mutex);
    if (!entry->ready) {
        return std::nullopt;
    }
    return entry->metadata;
}

// Returns the cached metadata, probing the file on the first request. The path alone is the key:
// gif picks the provider for that first probe and has no effect once a result is stored.
VideoSourceMetadata RenderSettings::findMetaData(const std::string& path, bool gif) {
    std::shared_ptr<MetadataEntry> entry;
    {
        std::lock_guard<std::mutex> lock(mMetadataMutex);
        std::shared_ptr<MetadataEntry>& slot = mMetadata[path];
        if (!slot) {
            slot = std::make_shared<MetadataEntry>();
        }
        // slot refers into the map and may vanish once the lock is released; the shared pointer
        // keeps the entry alive even if the path is removed meanwhile.
        entry = slot;
    }
    // Only this path's entry is held while the file is probed: other paths
    // stay reachable, and a second caller for the same path waits for the
    // first probe instead of opening the file again.
    std::lock_guard<std::mutex> entryLock(entry->mutex);
    if (!entry->ready) {
        if (gif) {
            GifSourceProvider provider(path, true);
            entry->metadata = provider.getMetadata();
        } else {
            VideoSourceProvider provider(path, nullptr);
            entry->metadata = provider.getMetadata();
        }
        // Set last, and whatever the provider returned is kept: the file is not probed again until
        // its entry is removed or replaced.
        entry->ready = true;
    }
    return entry->metadata;
}

VideoSourceMetadata RenderSettings::findVideoMetaData(const std::string& path) {
    return findMetaData(path, false);
}

VideoSourceMetadata RenderSettings::findGifMetaData(const std::string& path) {
    return findMetaData(path, true);
}

// Puts in a new entry instead of changing the old one. A probe still running on the old entry
// finishes there and cannot overwrite the metadata given here.
void RenderSettings::addVideoSourceMetadata(const std::string& path, const VideoSourceMetadata& metadata) {
    auto entry = std::make_shared<MetadataEntry>();
    entry->ready = true;
    entry->metadata = metadata;
    std::lock_guard<std::mutex> lock(mMetadataMutex);
    mMetadata[path] = entry;
}

void RenderSettings::removeVideoSourceMetadata(const std::string& path) {
    std::lock_guard<std::mutex> lock(mMetadataMutex);
    // A lookup already holding the entry still completes, but its result is no longer cached.
    mMetadata.erase(path);
}

void RenderSettings::clearVideoSourceMetadata() {
    std::lock_guard<std::mutex> lock(mMetadataMutex);
    mMetadata.clear();
}

// ---------------------------------------------------------------------------
// Font registry

int RenderSettings::openFontFace(FT_Library library, const std::string& path, long index, FT_Face* face,
                                 std::string* identity) {
    // A zero byte inside the path would end it early as a C string and could open another file.
    if (library == nullptr || face == nullptr || path.find('\0') != std::string::npos) {
        return FT_Err_Invalid_Argument;
    }
    const int fd = FileManager::openRegular(path);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return FT_Err_Cannot_Open_Resource;
    }
    // Forty raw bytes of device, inode, size and modification time, for telling whether a path
    // still leads to the same unchanged file. They are filled in even if FreeType then refuses the
    // file.
    if (identity != nullptr) {
        const int64_t fields[] = {static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                                  static_cast<int64_t>(info.st_size),
                                  static_cast<int64_t>(info.st_mtim.tv_sec),
                                  static_cast<int64_t>(info.st_mtim.tv_nsec)};
        identity->assign(reinterpret_cast<const char*>(fields), sizeof fields);
    }
    auto stream = std::make_unique<FT_StreamRec>();
    stream->size = static_cast<unsigned long>(info.st_size);
    // mmap refuses a length of 0, so an empty file goes straight to the reading path.
    void* mapped = info.st_size > 0
                       ? ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                       : MAP_FAILED;
    if (mapped != MAP_FAILED) {
        ::close(fd);
        // The mapping outlives the closed descriptor. With base set and no read function, FreeType
        // treats the stream as memory.
        stream->base = static_cast<unsigned char*>(mapped);
        stream->close = unmapFontStream;
    } else {
        // Read a piece at a time where the file cannot be mapped.
        stream->descriptor.value = fd;
        stream->read = readFontStream;
        stream->close = closeFontStream;
    }
    FT_Open_Args args = {};
    args.flags = FT_OPEN_STREAM;
    // Released before the call because FreeType closes the stream on failure too; keeping
    // ownership here would free the record twice.
    args.stream = stream.release();
    return FT_Open_Face(library, &args, index, face);
}

bool RenderSettings::loadFontFile(const std::string& path) {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.loadLocked(path);
}

void RenderSettings::loadFontFiles(const std::vector<std::string>& paths) {
    // Each file takes the mutex separately, so other threads can use the registry in between, and
    // a failed file does not stop the rest.
    for (const std::string& path : paths) {
        loadFontFile(path);
    }
}

void RenderSettings::loadFontFromFolder(const std::string& folder) {
    std::vector<std::string> list;
    FileManager::listDir(folder, 3, list);
    loadFontFiles(list);
}

void RenderSettings::loadSystemFont() {}

void RenderSettings::clearFonts() {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // All four go together, since an index left in a map would point past the emptied list.
    registry.fontFilePaths.clear();
    registry.fontFilePostScriptMap.clear();
    registry.fontFileFamilyMap.clear();
    registry.familyRegularStyle.clear();
    ++registry.generation;
}

void RenderSettings::setDefaultFont(const std::string& path) {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Uses loadLocked because the mutex is already held and std::mutex cannot be locked again by
    // the same thread.
    if (registry.loadLocked(path)) {
        registry.defaultFont = path;
    }
}

// Prefers the font that was set, then the first registered file, and otherwise returns an empty
// string.
std::string RenderSettings::getDefaultFont() {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!registry.defaultFont.empty()) {
        return registry.defaultFont;
    }
    if (!registry.fontFilePaths.empty()) {
        return registry.fontFilePaths.front();
    }
    JWLogWarn("RenderSettings: Font not set");
    return std::string();
}

// Counts files, not faces: a collection of three faces counts once.
int RenderSettings::getFontLength() {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return static_cast<int>(registry.fontFilePaths.size());
}

std::string RenderSettings::findFontByFileName(const std::string& fileName) {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Searches in load order, so the earliest of several files with the same name is returned.
    for (const std::string& path : registry.fontFilePaths) {
        if (FileManager::getFileName(path, true) == fileName) {
            return path;
        }
    }
    return std::string();
}

std::vector<std::string> RenderSettings::fontFiles() {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Returns a copy, which the caller can walk through without the mutex.
    return registry.fontFilePaths;
}

uint64_t RenderSettings::fontRegistryGeneration() {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.generation;
}

// Tries the PostScript name, then family and style, and last a substitute within the family. An
// empty family ends the search before the PostScript name is looked at. The result is a path and
// does not say which face of the file matched.
std::string RenderSettings::findFontByFontName(const std::string& family, const std::string& style,
                                               const std::string& postScriptName) {
    FontRegistry& registry = fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.fontFilePaths.empty()) {
        JWLogWarn("RenderSettings: Font not set");
        return std::string();
    }
    if (family.empty()) {
        return std::string();
    }
    if (!postScriptName.empty()) {
        auto it = registry.fontFilePostScriptMap.find(postScriptName);
        if (it != registry.fontFilePostScriptMap.end()) {
            return registry.fontFilePaths[static_cast<size_t>(it->second)];
        }
    }
    auto familyIt = registry.fontFileFamilyMap.find(family);
    if (familyIt == registry.fontFileFamilyMap.end() || familyIt->second.empty()) {
        return std::string();
    }
    auto styleIt = familyIt->second.find(style);
    if (styleIt == familyIt->second.end() && style.empty()) {
        // No style asked for: the family's regular face, not its first
        // style by name (which is often "Bold").
        auto regular = registry.familyRegularStyle.find(family);
        if (regular != registry.familyRegularStyle.end()) {
            styleIt = familyIt->second.find(regular->second.second);
        }
    }
    // An unknown style falls back to the first by name: asking for "Light" in a family of Bold and
    // Italic gives Bold. begin() is valid because an empty family has already returned.
    const int index = styleIt != familyIt->second.end() ? styleIt->second : familyIt->second.begin()->second;
    return registry.fontFilePaths[static_cast<size_t>(index)];
}

} // namespace Core
} // namespace Orvane
