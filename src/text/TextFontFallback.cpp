#include "text/TextFontFallback.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "template/RenderSettings.h"
#include "text/TextClusters.h"
#include "text/TextFontFace.h"

namespace Orvane {
namespace Core {

namespace {

// Controls and Unicode's default-ignorable characters: faces leave them out
// and shaping draws them as nothing, so another face would only draw what
// should not show.
bool drawsNothing(uint32_t c) {
    static const uint32_t kRanges[][2] = {
        {0x0000, 0x001F}, {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
        {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& range : kRanges) {
        if (c >= range[0] && c <= range[1]) {
            return true;
        }
    }
    return false;
}

struct FontFile {
    std::string path;
    int index = 0;
};

// The process's fontconfig view for fallback faces: the system's
// configuration and fonts plus the registered font files, rebuilt when the
// registry changes. fontconfig is used under the one lock.
class FallbackFonts {
public:
    ~FallbackFonts() { drop(); }

    // The first font by likeness to `family` that has `codepoint`.
    bool find(uint32_t codepoint, const std::string& family, FontFile& found) {
        std::lock_guard<std::mutex> lock(mMutex);
        refresh();
        const std::string key = family + '\0' + std::to_string(codepoint);
        auto known = mFound.find(key);
        if (known == mFound.end()) {
            if (mFound.size() >= kMaxFound) {
                mFound.clear();
            }
            known = mFound.emplace(key, search(codepoint, family)).first;
        }
        found = known->second;
        return !found.path.empty();
    }

    std::string fileNamed(const std::string& fileName) {
        std::lock_guard<std::mutex> lock(mMutex);
        refresh();
        for (const FcSetName which : {FcSetSystem, FcSetApplication}) {
            FcFontSet* fonts = mConfig != nullptr ? FcConfigGetFonts(mConfig, which) : nullptr;
            for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
                    continue;
                }
                const std::string path(reinterpret_cast<const char*>(file));
                const size_t slash = path.rfind('/');
                if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, fileName) == 0) {
                    return path;
                }
            }
        }
        return std::string();
    }

private:
    // Answers kept; past them the answers start afresh.
    static constexpr size_t kMaxFound = 65536;
    // Families whose font order is kept.
    static constexpr size_t kMaxSorted = 16;

    void drop() {
        for (auto& sorted : mSorted) {
            if (sorted.second != nullptr) {
                FcFontSetDestroy(sorted.second);
            }
        }
        mSorted.clear();
        mFound.clear();
        if (mConfig != nullptr) {
            FcConfigDestroy(mConfig);
            mConfig = nullptr;
        }
    }

    void refresh() {
        const uint64_t generation = RenderSettings::fontRegistryGeneration();
        if (mConfig != nullptr && generation == mGeneration) {
            return;
        }
        drop();
        mGeneration = generation;
        mConfig = FcInitLoadConfigAndFonts();
        if (mConfig == nullptr) {
            mConfig = FcConfigCreate();
        }
        if (mConfig == nullptr) {
            return;
        }
        // A registered file the system already lists is not scanned again.
        std::set<std::string> listed;
        if (FcFontSet* system = FcConfigGetFonts(mConfig, FcSetSystem)) {
            for (int i = 0; i < system->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(system->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
                    file != nullptr) {
                    listed.insert(reinterpret_cast<const char*>(file));
                }
            }
        }
        for (const std::string& path : RenderSettings::fontFiles()) {
            struct stat info;
            // fontconfig reads the file itself: only a regular file, never
            // a FIFO put in a font's place since it was registered.
            if (listed.count(path) == 0 && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                FcConfigAppFontAddFile(mConfig, reinterpret_cast<const FcChar8*>(path.c_str()));
            }
        }
    }

    // Every font, most like `family` first (fontconfig's own order and
    // aliases, "sans-serif" without a family).
    FcFontSet* sorted(const std::string& family) {
        auto known = mSorted.find(family);
        if (known != mSorted.end()) {
            return known->second;
        }
        if (mSorted.size() >= kMaxSorted) {
            for (auto& each : mSorted) {
                if (each.second != nullptr) {
                    FcFontSetDestroy(each.second);
                }
            }
            mSorted.clear();
        }
        FcFontSet* fonts = nullptr;
        if (FcPattern* pattern = FcPatternCreate()) {
            if (!family.empty()) {
                FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            }
            FcConfigSubstitute(mConfig, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            fonts = FcFontSort(mConfig, pattern, FcFalse, nullptr, &result);
            FcPatternDestroy(pattern);
        }
        mSorted.emplace(family, fonts);
        return fonts;
    }

    FontFile search(uint32_t codepoint, const std::string& family) {
        FontFile found;
        FcFontSet* fonts = mConfig != nullptr ? sorted(family) : nullptr;
        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcCharSet* characters = nullptr;
            FcBool outline = FcTrue;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
                !FcCharSetHasChar(characters, codepoint)) {
                continue;
            }
            // Glyphs are drawn from outlines: a bitmap font draws nothing.
            if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) {
                continue;
            }
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
                continue;
            }
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            found.path = reinterpret_cast<const char*>(file);
            found.index = index;
            break;
        }
        return found;
    }

    std::mutex mMutex;
    FcConfig* mConfig = nullptr;
    uint64_t mGeneration = 0;
    std::map<std::string, FcFontSet*> mSorted;
    std::unordered_map<std::string, FontFile> mFound;
};

// Never destroyed, as the FreeType library: a thread may still look a
// face up while the process exits.
FallbackFonts& fallbackFonts() {
    static FallbackFonts* instance = new FallbackFonts();
    return *instance;
}

// This thread's faces of fallback files (null for a file that no longer
// opens). Faces are not shared between threads: shaping and outline loading
// write to the face.
const TextFontFace* threadFace(const FontFile& file) {
    constexpr size_t kMaxFaces = 8;
    thread_local std::map<std::string, std::unique_ptr<TextFontFace>> faces;
    const std::string key = file.path + '\0' + std::to_string(file.index);
    auto known = faces.find(key);
    if (known == faces.end()) {
        if (faces.size() >= kMaxFaces) {
            faces.clear();
        }
        int error = 0;
        known =
            faces
                .emplace(key,
                         std::unique_ptr<TextFontFace>(TextFontFace::create(file.path, file.index, error)))
                .first;
    }
    return known->second.get();
}

// Every font file fontconfig lists.
std::vector<std::string> systemFontFiles() {
    std::vector<std::string> files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = pattern != nullptr && objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            files.emplace_back(reinterpret_cast<const char*>(file));
        }
    }
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    return files;
}

// The file of fontconfig's best match for "sans-serif"; empty when none.
std::string sansSerifFile() {
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern == nullptr) {
        return path;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

} // namespace

void TextFontFallback::registerSystemFonts() {
    static std::mutex mutex;
    static bool registered = false;
    static uint64_t registeredGeneration = 0;
    std::lock_guard<std::mutex> lock(mutex);
    // Once; again only when the registry has been emptied since, so that a
    // system without fonts does not ask fontconfig at every lookup.
    if (registered && (RenderSettings::getFontLength() > 0 ||
                       RenderSettings::fontRegistryGeneration() == registeredGeneration)) {
        return;
    }
    registered = true;
    if (FcInit()) {
        // A file registers once: registered first, fontconfig's sans-serif
        // face is the one the registry falls back on when no default was
        // chosen and nothing was registered before.
        const std::string sans = sansSerifFile();
        if (!sans.empty()) {
            RenderSettings::loadFontFile(sans);
        }
        RenderSettings::loadFontFiles(systemFontFiles());
    }
    registeredGeneration = RenderSettings::fontRegistryGeneration();
}

std::string TextFontFallback::fontFileNamed(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        return std::string();
    }
    return fallbackFonts().fileNamed(fileName);
}

const TextFontFace& TextFontFallback::faceFor(const TextFontFace& chosen, const char* text, size_t length) {
    // The characters that need a glyph: bytes that are no character (U+FFFD)
    // and those that draw nothing are the chosen face's to draw.
    std::vector<uint32_t> needed;
    uint32_t missing = 0;
    for (size_t i = 0; i < length;) {
        size_t n = 0;
        const uint32_t c = textCharacterAt(text + i, length - i, n);
        i += n;
        if (c == 0xFFFD || drawsNothing(c)) {
            continue;
        }
        needed.push_back(c);
        if (missing == 0 && !chosen.hasCharacter(c)) {
            missing = c;
        }
    }
    FontFile file;
    if (missing == 0 || !fallbackFonts().find(missing, chosen.familyName(), file)) {
        return chosen;
    }
    // The face found for the first character the chosen one lacks, when it
    // has the whole cluster, or the base character the chosen face lacks.
    const TextFontFace* face = threadFace(file);
    if (face == nullptr) {
        return chosen;
    }
    bool hasAll = true;
    for (const uint32_t c : needed) {
        hasAll = hasAll && face->hasCharacter(c);
    }
    const bool drawsBase = missing == needed.front() && face->hasCharacter(missing);
    return hasAll || drawsBase ? *face : chosen;
}

} // namespace Core
} // namespace Orvane
