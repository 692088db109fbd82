#include "PlayerFonts.h"

#include <fontconfig/fontconfig.h>

#include "template/RenderSettings.h"

using Orvane::Core::RenderSettings;

namespace OrvanePlayer {

namespace {

std::vector<std::string> systemFontFiles() {
    std::vector<std::string> files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = pattern != nullptr && objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
                files.emplace_back(reinterpret_cast<const char*>(file));
            }
        }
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

void registerFonts(const std::vector<std::string>& folders) {
    if (FcInit()) {
        // First: a file registers once, and only its first registration can
        // make it the default.
        const std::string sans = sansSerifFile();
        if (!sans.empty()) {
            RenderSettings::setDefaultFont(sans);
        }
        RenderSettings::loadFontFiles(systemFontFiles());
    }
    for (const std::string& folder : folders) {
        RenderSettings::loadFontFromFolder(folder);
    }
}

} // namespace OrvanePlayer
