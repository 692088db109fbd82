/*
 * Loads a template's config.json into fields and keeps a rewritten copy of its text for the
 * planner. A loading constructor settles the folder, parses, looks for music and then judges the
 * result, in that order. Parsing puts one prefix before the names in the document before they are
 * copied out, so fields, assets and the kept text agree, while log lines strip it again. Later
 * calls swap files or add audio tracks; those that change the replaceable files also drop the
 * cached planner, which is built again on demand.
 */
#include "template/Config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <rapidjson/pointer.h>

#include "foundation/BorrowedPointers.h"
#include "foundation/Common.h"
#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "template/ConfigUtils.h"
#include "template/FileCodec.h"
#include "template/RenderSettings.h"
#include "template/TemplateDataFiles.h"
#include "template/ReplaceDescriptionCheck.h"
#include "template/TemplateJson.h"
#include "template/VersionManager.h"

namespace Orvane {
namespace Core {

namespace {

// A sticker's or camera template's "loop_num" held to kMaxOverlayLoopCount
// either side of 0, with a log line naming the key when it is not; false
// when the value is no integer in the int range (the default stays).
bool readLoopCount(const rapidjson::Value& value, const char* what, int& out) {
    int count = 0;
    if (!TemplateJson::getInt(value, count)) {
        return false;
    }
    // Held on both sides of 0, so a negative count keeps its sign. The result goes through a local
    // first, so a refused value leaves the caller's field alone.
    out = std::max(-kMaxOverlayLoopCount, std::min(kMaxOverlayLoopCount, count));
    if (out != count) {
        JWLogWarn("Template %s \"loop_num\" %d held to %d", what, count, out);
    }
    return true;
}

// Returns the text after the last dot, in lower case. A path without a dot comes back whole, so a
// file named just "mp3" counts as having that extension; "a.b/song" gives "b/song", which matches
// none.
std::string lowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    // std::tolower is defined only for unsigned char values and EOF, so the lambda takes its
    // characters as unsigned char; a negative char would be undefined behaviour.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Judges by the name alone; the file is not opened. The three endings are those findDefaultMusic()
// looks for.
bool isMusicExtension(const std::string& path) {
    const std::string extension = lowerExtension(path);
    return extension == "mp3" || extension == "aac" || extension == "wav";
}

// Any whole JSON number, also one beyond the int range.
bool isInteger(const rapidjson::Value& value) {
    int64_t whole = 0;
    // Json::whole delivers a signed 64-bit value, so IsUint64() is what admits the numbers above
    // that range.
    return Json::whole(value, whole) || value.IsUint64();
}

// Both ends are allowed. Zero passes on purpose of the callers' split: a template size of 0 is
// refused by checkLoaded(), and a solid of size 0 only gets a warning.
bool inTextureRange(int size) {
    return size >= 0 && size <= kMaxTemplateTextureSize;
}

// Why config.json gives no kind, frame rate or main composition of a size,
// in the author's own terms ('"main": "Main" names no composition'), the
// problems joined by "; "; empty when it gives all three. Read as
// Config::loadFromJson reads them, before names get their prefix.
std::string unplayableReason(const rapidjson::Document& document) {
    auto type = document.FindMember("type");
    int kind = 0;
    // Both "type" problems return at once, because the kind decides which size rule applies
    // further down and loadFromJson takes almost nothing from a document without it.
    if (type == document.MemberEnd()) {
        return "no \"type\"";
    }
    if (!TemplateJson::getInt(type->value, kind)) {
        return "\"type\" is " + TemplateJson::shortText(type->value) + ", not an integer";
    }
    std::vector<std::string> problems;
    double rate = 0.0;
    const rapidjson::Value* fps = nullptr;
    // All members are walked, not just the first match, because the loading loop assigns each
    // "fps" it meets. With 30 followed by "x", the rate stays 30 as it does there, while fps
    // points at the last one written, for the message.
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        if (Json::stringOf(it->name) != "fps") continue;
        fps = &it->value;
        if (fps->IsInt()) {
            rate = fps->GetInt();
        } else if (fps->IsDouble()) {
            rate = fps->GetDouble();
        }
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is reported
    // too. An absent or non-numeric "fps" is judged as the rate 0 it started with.
    if (!(rate >= kMinTemplateFrameRate && rate <= kMaxTemplateFrameRate)) {
        problems.push_back(fps == nullptr ? std::string("no \"fps\"")
                                          : "\"fps\" is " + TemplateJson::shortText(*fps) + ", not a number from " +
                                                std::to_string(static_cast<int>(kMinTemplateFrameRate)) + " to " +
                                                std::to_string(static_cast<int>(kMaxTemplateFrameRate)));
    }
    // [w, h] in whole pixels of 1 or more, or what is wrong with it.
    auto sizeProblem = [](const rapidjson::Value* size, const std::string& what) {
        int width = 0;
        int height = 0;
        // Elements past the second are ignored, so [1920, 1080, 5] passes while [0, 1080] and
        // [1920] are reported. A null size stands for an absent member.
        if (size != nullptr && size->IsArray() && size->Size() >= 2 && TemplateJson::getInt((*size)[0], width) &&
            TemplateJson::getInt((*size)[1], height) && width > 0 && height > 0) {
            return std::string();
        }
        return size == nullptr ? what + " has no \"size\""
                               : "\"size\" of " + what + " is " + TemplateJson::shortText(*size) +
                                     ", not [width, height] in whole pixels from 1";
    };
    std::string size;
    // A dynamic template has its size at the top level; the other kinds take the size of the
    // composition that "main" names.
    if ((kind & kTemplateTypeDynamic) != 0) {
        size = sizeProblem(Json::member(document, "size"), "the dynamic template");
    } else {
        const rapidjson::Value* main = nullptr;
        const rapidjson::Value* written = nullptr;
        // The last "main" that is a string counts, as in the loading loop. The last one of
        // whatever kind is kept in written, only to quote it when no string was found.
        for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
            if (Json::stringOf(it->name) != "main") continue;
            written = &it->value;
            if (it->value.IsString()) main = &it->value;
        }
        const rapidjson::Value* comp = nullptr;
        auto comps = document.FindMember("comps");
        if (main != nullptr && comps != document.MemberEnd() && comps->value.IsArray()) {
            // The first composition of that name decides, as in loadFromJson. Neither side has its
            // prefix yet, so the plain texts can be compared.
            for (const rapidjson::Value& c : comps->value.GetArray()) {
                if (!c.IsObject()) continue;
                auto name = c.FindMember("name");
                if (name != c.MemberEnd() && name->value.IsString() &&
                    Json::stringOf(name->value) == Json::stringOf(*main)) {
                    comp = &c;
                    break;
                }
            }
        }
        // The order of the cases matters: comp is also null when there is no list to search or no
        // name to search for, so those two causes are told before "names no composition".
        if (main != nullptr && (comps == document.MemberEnd() || !comps->value.IsArray())) {
            // One composition written without its array is still no list.
            size = comps == document.MemberEnd() ? std::string("no \"comps\" (the array of compositions)")
                                                 : "\"comps\" is " + std::string(jsonKindName(comps->value)) +
                                                       ", not an array of compositions";
        } else if (main == nullptr) {
            size = written == nullptr
                       ? std::string("no \"main\"")
                       : "\"main\" is " + TemplateJson::shortText(*written) + ", not a composition's name";
        } else if (comp == nullptr) {
            size = "\"main\": " + TemplateJson::shortText(*main) + " names no composition";
        } else {
            auto member = comp->FindMember("size");
            size = sizeProblem(member != comp->MemberEnd() ? &member->value : nullptr,
                               "composition " + TemplateJson::shortText(*main));
        }
    }
    if (!size.empty()) {
        problems.push_back(size);
    }
    // Joins the findings in the order they were made, for example: no "fps"; no "main".
    std::string reason;
    for (const std::string& problem : problems) {
        reason += (reason.empty() ? "" : "; ") + problem;
    }
    return reason;
}

// A name as the template wrote it: without the `prefix` its load put before it.
std::string withoutPrefix(const std::string& name, const std::string& prefix) {
    // With the prefix "7&", "7&Main" gives "Main". A name that does not start with the prefix,
    // such as a path set by the host, comes back unchanged, and so does one shorter than the
    // prefix.
    return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

// The layer "type" bit of a layer that shows its "source".
constexpr int64_t kLayerShowsSource = 0x1;
// The layer "type" bits of a camera, an adjustment and a null layer, which
// are made without a source whatever else the word holds.
constexpr int64_t kLayerWithoutSource = 0x4 | 0x200 | 0x400;

// One warning for each layer with content whose "source" names no asset:
// it would be drawn empty without a word. Names carry `prefix` here (see
// Config::resolveConflict); the warning shows them as written.
void warnSourcesWithoutAsset(const rapidjson::Document& document, bool dynamic,
                             const std::vector<std::unique_ptr<AssetConfig>>& assets, const std::string& prefix) {
    // Keys and layer sources both carry the prefix by now, so they can be compared as they stand.
    // This works only after the assets have been loaded from the prefixed document.
    std::unordered_set<std::string> keys;
    for (const auto& asset : assets) {
        keys.insert(asset->mKey);
    }
    auto written = [&prefix](const std::string& name) { return withoutPrefix(name, prefix); };
    auto checkComp = [&](const rapidjson::Value& comp) {
        // MemberEnd() of a value that is no object is undefined: test first.
        if (!comp.IsObject()) return;
        auto layers = comp.FindMember("layers");
        if (layers == comp.MemberEnd() || !layers->value.IsArray()) return;
        for (const rapidjson::Value& layer : layers->value.GetArray()) {
            int64_t type = 0;
            if (!layer.IsObject()) continue;
            auto kind = layer.FindMember("type");
            // A layer whose "type" is absent, no whole number or without the source bit is passed
            // over, since nothing is expected of its source.
            if (kind == layer.MemberEnd() || !Json::whole(kind->value, type) ||
                (type & kLayerShowsSource) == 0) {
                continue;
            }
            auto source = layer.FindMember("source");
            auto uuid = layer.FindMember("uuid");
            // The uuid only names the layer in the log. resolveConflict() has given one to each
            // layer object it went through that had none.
            const std::string id = uuid != layer.MemberEnd() && uuid->value.IsString()
                                       ? Json::stringOf(uuid->value)
                                       : std::string("?");
            // A null, adjustment or camera layer shows no asset of its own.
            if (source == layer.MemberEnd() && (type & kLayerWithoutSource) == 0) {
                JWLogWarn("Template layer %s: no \"source\" (the key of the asset it shows); the layer shows "
                          "nothing",
                          id.c_str());
                continue;
            }
            // Camera, adjustment and null layers without a "source" leave the loop here, which
            // also keeps the lines below from reading a member that is not there. If such a layer
            // does name a source, it is checked like the others. An empty source counts as none
            // and gets no warning.
            if (source == layer.MemberEnd() || !source->value.IsString() ||
                source->value.GetStringLength() == 0 || keys.count(Json::stringOf(source->value)) != 0) {
                continue;
            }
            JWLogWarn("Template layer %s: \"source\" \"%s\" names no asset; the layer shows nothing",
                      id.c_str(), written(Json::stringOf(source->value)).c_str());
        }
    };
    // These are the sections resolveConflict() puts the prefix into. A section searched here but
    // not prefixed there would have its sources compared without the prefix and reported as
    // unknown. A section may hold an array or a single composition.
    for (const char* key : dynamic ? std::vector<const char*>{"sources", "others", "segments", "entrance", "exit",
                                                              "foreground", "background"}
                                   : std::vector<const char*>{"comps"}) {
        auto member = document.FindMember(key);
        if (member == document.MemberEnd()) continue;
        if (member->value.IsArray()) {
            for (const rapidjson::Value& comp : member->value.GetArray()) checkComp(comp);
        } else {
            checkComp(member->value);
        }
    }
}

// The compositions a template holds, by name as stored (with `prefix`).
std::unordered_set<std::string> compositionNames(const rapidjson::Document& document, bool dynamic) {
    std::unordered_set<std::string> names;
    // A composition without a string "name" adds nothing, as no asset can refer to it.
    auto add = [&names](const rapidjson::Value& comp) {
        const rapidjson::Value* name = Json::member(comp, "name");
        if (name != nullptr && name->IsString()) names.insert(Json::stringOf(*name));
    };
    // The same sections as in warnSourcesWithoutAsset(), since a composition asset may name a
    // composition from whichever of them holds it.
    for (const char* key : dynamic ? std::vector<const char*>{"sources", "others", "segments", "entrance",
                                                              "exit", "foreground", "background"}
                                   : std::vector<const char*>{"comps"}) {
        const rapidjson::Value* member = Json::member(document, key);
        if (member != nullptr && member->IsArray()) {
            for (const rapidjson::Value& comp : member->GetArray())
                add(comp);
        } else if (member != nullptr) {
            add(*member);
        }
    }
    return names;
}

// One warning for each asset that can show nothing however it is drawn: a
// composition asset that names no composition, a solid of no area (it
// makes no source, see RenderManager::loadTemplateAsset).
void warnAssetsShowingNothing(const rapidjson::Document& document, bool dynamic,
                              const std::vector<std::unique_ptr<AssetConfig>>& assets,
                              const std::string& prefix) {
    auto written = [&prefix](const std::string& name) { return withoutPrefix(name, prefix); };
    // Names of composition assets carry the prefix just as the compositions do, so mName can be
    // looked up directly.
    const std::unordered_set<std::string> comps = compositionNames(document, dynamic);
    for (const auto& asset : assets) {
        const std::string key = written(asset->mKey);
        // At most one line is written for each asset. A solid whose "size" is present but could
        // not be read matches none of the branches: AssetConfig, loaded with `tell`, has named
        // that member already.
        if (asset->mAssetType == 3 && comps.count(asset->mName) == 0) {
            // Covers a missing "name" and an empty one: the first leaves mName empty, the second
            // leaves just the prefix, which written() removes.
            if (written(asset->mName).empty()) {
                JWLogWarn(
                    "Template asset %s: a composition asset (\"type\" 3) without a \"name\"; the layers "
                    "showing it show nothing",
                    key.c_str());
            } else {
                JWLogWarn(
                    "Template asset %s: \"name\" \"%s\" names no composition; the layers showing it show "
                    "nothing",
                    key.c_str(), written(asset->mName).c_str());
            }
        } else if (asset->mAssetType == 4 && asset->mSizeAbsent) {
            JWLogWarn(
                "Template asset %s: a solid without a \"size\" ([width, height] in whole pixels); the layers "
                "showing it show nothing",
                key.c_str());
        } else if (asset->mAssetType == 4 && asset->mSizeRead &&
                   (asset->mWidth == 0 || asset->mHeight == 0)) {
            JWLogWarn("Template asset %s: a solid of \"size\" %dx%d; the layers showing it show nothing",
                      key.c_str(), asset->mWidth, asset->mHeight);
        }
    }
}

// "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB": the colour texts Color reads.
bool isColourText(const rapidjson::Value& value) {
    if (!value.IsString()) return false;
    const std::string text = Json::stringOf(value);
    // The count leaves out the '#'. Subtracting 1 from the size of an empty text would wrap around
    // to a huge size_t, hence the test. "#FFF" counts 3 and is accepted, "#12345" counts 5 and is
    // not.
    const size_t digits = text.size() - (text.empty() ? 0 : 1);
    // The empty test comes first, so that text[0] and begin() + 1 are reached only when there is
    // at least one character.
    return !text.empty() && text[0] == '#' && (digits == 3 || digits == 4 || digits == 6 || digits == 8) &&
           std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A background colour, or one line naming its owner when it is none.
void readBackground(const rapidjson::Value& value, const std::string& owner, Color& out) {
    // Color is made only from a text that passed the check; in the other case `out` keeps the
    // value it had.
    if (isColourText(value)) {
        out = Color(Json::stringOf(value));
        return;
    }
    JWLogWarn(
        "Template %s: \"bg\" is %s, not a colour \"#AARRGGBB\" (or \"#RRGGBB\", \"#ARGB\", \"#RGB\"); the "
        "background stays white",
        owner.c_str(), TemplateJson::shortText(value).c_str());
}

// Why the main composition `comp` (named `name` as written) draws nothing:
// no "layers" array (a typo, or "layers" put at the top level), or a
// "duration" that is no whole number of frames from 1; empty otherwise.
std::string mainCompositionEmptyReason(const rapidjson::Document& document, const rapidjson::Value& comp,
                                       const std::string& name, uint64_t frames) {
    const std::string owner = "composition \"" + name + "\"";
    const rapidjson::Value* layers = Json::member(comp, "layers");
    // Missing layers are told before the duration, so a composition lacking both gets one reason.
    // An empty array passes, as only the kind is tested.
    if (layers == nullptr || !layers->IsArray()) {
        std::string reason = layers == nullptr ? owner + " has no \"layers\""
                                               : "\"layers\" of " + owner + " is " + jsonKindName(*layers) +
                                                     ", not an array of layers";
        // The hints need "layers" to be absent, not merely of the wrong kind. The top-level one is
        // tried first and the singular "layer" only after it.
        if (layers == nullptr && Json::member(document, "layers") != nullptr) {
            reason += "; the \"layers\" at the top level of config.json belong in it";
        } else if (layers == nullptr && Json::member(comp, "layer") != nullptr) {
            reason += " (it has \"layer\")";
        }
        return reason + ", so it draws nothing";
    }
    // The count comes from the caller, which has read "duration" by then. The member is fetched
    // again only to quote it as it was written.
    if (frames == 0) {
        // Counted in frames of the template's "fps", as the layers' "range" is.
        const rapidjson::Value* duration = Json::member(comp, "duration");
        return "\"duration\" of " + owner + " is " +
               (duration == nullptr ? std::string("absent") : TemplateJson::shortText(*duration)) +
               ", not a whole number of frames from 1, so it has no frames";
    }
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

Config::Config(std::string folder) {
    // Has to exist before loadFromJson(), which passes over the "sticker" member when there is no
    // object to fill.
    mStickerData = std::make_unique<StickerData>();
    prepareFolder(std::move(folder));
    JWLogInfo("Template path:%s", mFolder.c_str());
    // prepareFolder() has made sure of the closing slash, so the file name can be appended
    // directly.
    const std::string path = mFolder + "config.json";
    if (!FileManager::exist(path)) {
        JWLogError("Template invalid: no config.json in %s", mFolder.c_str());
        mInvalidReason = "no config.json in the folder";
        mValid = false;
        return;
    }
    JWLogInfo("Template valid");
    // The codec is made for the version found in the file itself, so the path must exist before
    // this point.
    FileCodec codec(FileCodec::getFileCodecVersion(path));
    // A config.json that cannot be read (a folder of that name, no read
    // permission, a cut-short pack) is not an empty template.
    const std::string unread = decodeTemplateFile(codec, path, "config.json");
    if (!unread.empty()) {
        mInvalidReason = "config.json cannot be read (" + unread + ")";
        mValid = false;
        return;
    }
    // The smaller of the stated and the held length is used, so the parser cannot read past the
    // end of the content.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(codec.mLength, codec.mContent.size()));
    loadFromJson(codec.mContent.data(), length);
    findDefaultMusic();
    // Comes last because it judges the fields that loading filled and either keeps or clears the
    // reason loading left.
    checkLoaded();
}

// Takes the JSON text from the caller, so no config.json is read or decoded. The folder must still
// exist, because assets, data files and the default music are looked up in it.
Config::Config(const std::string& json, std::string folder) {
    mStickerData = std::make_unique<StickerData>();
    prepareFolder(std::move(folder));
    JWLogInfo("Template folder path:%s", mFolder.c_str());
    if (!FileManager::exist(mFolder)) {
        JWLogError("Template invalid");
        mValid = false;
        return;
    }
    JWLogInfo("Template valid");
    loadFromJson(json.data(), json.size());
    findDefaultMusic();
    checkLoaded();
}

// Builds a configuration from plain values. They are taken as given: checkLoaded() does not run
// here, and no folder is set and no sticker data made. There is no JSON text either, so
// getConfigUtils() has nothing to plan from and returns null.
Config::Config(int width, int height, double fps, unsigned long frames, std::string mainCompName,
               TemplateType type)
    : mVersion(QZVersion()), mUiVersion(""), mDuration(frames), mFrameRate(fps), mWidth(width),
      mHeight(height), mMainCompName(std::move(mainCompName)), mTemplateType(type) {}

// Copies by hand because the class owns objects through unique_ptr. A new member has to be added
// to this list, or the copy silently gets its default. The cached planner is left out; the copy
// makes its own from its text when asked. The prefix goes along, so the copied names still match
// the copied text.
Config::Config(const Config& other)
    : mValid(other.mValid), mInvalidReason(other.mInvalidReason), mEmptyReason(other.mEmptyReason),
      mVersion(other.mVersion), mUiVersion(other.mUiVersion), mDuration(other.mDuration),
      mFrameRate(other.mFrameRate), mWidth(other.mWidth), mHeight(other.mHeight), mExpand(other.mExpand),
      mBackgroundColor(other.mBackgroundColor), mMusicFile(other.mMusicFile), mMusicLoop(other.mMusicLoop),
      mMusicVolume(other.mMusicVolume), mMusicFadeoutDuration(other.mMusicFadeoutDuration),
      mAttrSettings(other.mAttrSettings), mPrefix(other.mPrefix), mMainCompName(other.mMainCompName),
      mDescription(other.mDescription), mFolder(other.mFolder), mConfigContent(other.mConfigContent),
      mTemplateType(other.mTemplateType), mModuleType(other.mModuleType),
      mRandomSegment(other.mRandomSegment), mReplaceableFiles(other.mReplaceableFiles),
      mReplaceJson(other.mReplaceJson), mAdaptVideo(other.mAdaptVideo), mAudioTracks(other.mAudioTracks) {
    // Each asset is cloned, so that putting a file into an asset of the copy leaves the source
    // configuration as it was.
    mAssets.reserve(other.mAssets.size());
    for (const auto& asset : other.mAssets) {
        mAssets.push_back(std::make_unique<AssetConfig>(*asset));
    }
    // These parts are optional, so each is tested before it is cloned; an absent one stays absent
    // in the copy.
    if (other.mStickerData) mStickerData = std::make_unique<StickerData>(*other.mStickerData);
    if (other.mSettings) mSettings = std::make_unique<RenderSettings>(*other.mSettings);
    if (other.mCameraTemplateData) {
        mCameraTemplateData = std::make_unique<CameraTemplateData>(*other.mCameraTemplateData);
    }
}

Config::~Config() = default;

// Paths are built by plain concatenation, so mFolder has to end in '/'. "/t/a" becomes "/t/a/", a
// folder that already ends in a slash is kept, and an empty one becomes "/".
void Config::prepareFolder(std::string folder) {
    mFolder = std::move(folder);
    if (mFolder.empty() || mFolder.back() != '/') {
        mFolder += '/';
    }
}

void Config::findDefaultMusic() {
    // The order is the preference: with both music.mp3 and music.wav in the folder, the mp3 is
    // taken.
    static const char* const kMusicNames[] = {"music.mp3", "music.aac", "music.wav"};
    // Cleared first, so that a folder with none of the names ends up with no music.
    mMusicFile.clear();
    for (const char* name : kMusicNames) {
        if (FileManager::exist(mFolder + name)) {
            mMusicFile = mFolder + name;
            return;
        }
    }
}

void Config::checkLoaded() {
    // Does nothing when loading has already found the template invalid, so the more exact reason
    // from there stands. The range test on the rate is negated so that NaN fails it too.
    if (mValid && !(mFrameRate >= kMinTemplateFrameRate && mFrameRate <= kMaxTemplateFrameRate && mWidth > 0 &&
                    mHeight > 0)) {
        // loadFromJson said why in config.json's terms; this is the fallback.
        if (mInvalidReason.empty()) {
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, "fps %g, size %dx%d", mFrameRate, mWidth, mHeight);
            mInvalidReason = numbers;
        }
        JWLogError("Template invalid: %s", mInvalidReason.c_str());
        mValid = false;
    } else if (mValid) {
        // loadFromJson stores its suspected reason before the fields are read. A template that
        // passes must not keep it.
        mInvalidReason.clear();
    }
}

// ---------------------------------------------------------------------------
// Queries

uint64_t Config::duration() {
    // A dynamic template's length depends on the files put into it, so each call plans afresh from
    // the kept text and the current files, then stores the count. That makes the call costlier
    // than a getter and is why it is not const. Other kinds return the count read at load.
    if (mTemplateType & kTemplateTypeDynamic) {
        ConfigUtils planner(mConfigContent, mReplaceableFiles, mAdaptVideo);
        mDuration = planner.getFrameCount();
    }
    return mDuration;
}

// Makes default settings on first use, so the result is not null. The object stays owned by this
// configuration; callers do not delete it.
RenderSettings* Config::getSettings() {
    if (mSettings == nullptr) {
        mSettings = std::make_unique<RenderSettings>();
    }
    return mSettings.get();
}

// Applies the settings' resolution ratio to the template's own width, which stays unchanged. A
// first call may create the default settings.
int Config::outputWidth() {
    return getSettings()->convertByResolutionRatio(mWidth);
}

int Config::outputHeight() {
    return getSettings()->convertByResolutionRatio(mHeight);
}

// Returns the cached planner, made on first use and owned here. The result is null when there is
// no JSON text, when a dynamic template has no files yet, or when the kind has none of the tested
// bits, so callers must check it.
ConfigUtils* Config::getConfigUtils() {
    if (mConfigUtils == nullptr && !mConfigContent.empty()) {
        if (mTemplateType & (kTemplateTypeNormal | kTemplateTypeFilter | kTemplateTypeCamera)) {
            // These kinds are planned without the host's files, whatever mReplaceableFiles holds,
            // and are tested before the dynamic bit.
            mConfigUtils = std::make_unique<ConfigUtils>(mConfigContent, std::vector<JwReplaceableAssetInfo>(), false);
        } else if ((mTemplateType & kTemplateTypeDynamic) && !mReplaceableFiles.empty()) {
            mConfigUtils = std::make_unique<ConfigUtils>(mConfigContent, mReplaceableFiles, mAdaptVideo);
        }
    }
    return mConfigUtils.get();
}

void Config::dropConfigUtils() {
    // A pointer obtained earlier from getConfigUtils() dangles after this; it has to be fetched
    // again.
    mConfigUtils.reset();
}

// Builds a path below the template folder and returns an empty string for a refused name, which
// callers have to test for. subFolder brings its own slash: "assets/" and "img.png" give mFolder +
// "assets/img.png".
std::string Config::insideFolder(const std::string& subFolder, const std::string& name) const {
    if (!TemplateJson::isSafeRelativeName(name)) {
        JWLogError("Template file name refused (outside the template folder): %s", name.c_str());
        return std::string();
    }
    return mFolder + subFolder + name;
}

std::string Config::assetFile(const std::string& name) const {
    return insideFolder("assets/", name);
}

std::string Config::dataFile(const std::string& name) const {
    return insideFolder("datas/", name);
}

std::string Config::presetFile(const std::string& entry) const {
    // A full path is taken as it is. One with an embedded zero is not, because C file calls stop
    // at the zero and would open another path than the string shows; it goes through the name
    // check instead.
    if (!entry.empty() && entry[0] == '/' && entry.find('\0') == std::string::npos) {
        return entry;
    }
    // Relative entries start at the template folder itself, not at "assets/".
    return insideFolder(std::string(), entry);
}

// Returns a decoded file that the caller owns and must delete, or null when the name is refused,
// the file is absent or it cannot be decoded.
FileCodec* Config::loadDataFile(const std::string& name) const {
    const std::string path = dataFile(name);
    if (path.empty() || !FileManager::exist(path)) {
        return nullptr;
    }
    // Held by a unique_ptr until decoding has succeeded, so the early return below frees it;
    // release() then hands it over.
    auto codec = std::make_unique<FileCodec>(FileCodec::getFileCodecVersion(path));
    if (!decodeTemplateFile(*codec, path, "data file").empty()) {
        return nullptr;
    }
    return codec.release();
}

// ---------------------------------------------------------------------------
// config.json

void Config::loadFromJson(const char* data, unsigned long length) {
    rapidjson::Document document;
    std::string problem;
    const TemplateJson::ParseResult parsed = TemplateJson::parse(document, data, length, problem);
    // Valid JSON that is no object, such as an array, is refused as well, because FindMember()
    // below needs an object.
    if (parsed != TemplateJson::kParsed || !document.IsObject()) {
        if (parsed == TemplateJson::kParsed) {
            problem = "not a JSON object";
        }
        JWLogError("Template config.json parse error: %s", problem.c_str());
        // The verb suits the text that follows: a syntax error reads "config.json has ...", other
        // problems read "config.json is not a JSON object".
        mInvalidReason = std::string("config.json ") + (parsed == TemplateJson::kSyntaxError ? "has " : "is ") + problem;
        mValid = false;
        return;
    }
    // Read ahead of the main loop, which runs only with a usable "type", so the module type is
    // known even for a template that lacks one.
    auto modType = document.FindMember("mod_type");
    if (modType != document.MemberEnd()) {
        TemplateJson::getInt(modType->value, mModuleType);
    }
    // Told by checkLoaded if the template turns out unplayable.
    mInvalidReason = unplayableReason(document);
    auto type = document.FindMember("type");
    if (type != document.MemberEnd() && TemplateJson::getInt(type->value, mTemplateType)) {
        // Must come before the loop: the main name and the assets are copied out of the document
        // there and would otherwise lack the prefix that the kept text has.
        resolveConflict(document, mTemplateType);
        const bool dynamic = (mTemplateType & kTemplateTypeDynamic) != 0;
        for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
            const std::string name = Json::stringOf(it->name);
            const rapidjson::Value& value = it->value;
            if (name == "mod_type") {
                TemplateJson::getInt(value, mModuleType);
            } else if (name == "type") {
                TemplateJson::getInt(value, mTemplateType);
            } else if (name == "assets") {
                if (value.IsArray()) {
                    for (auto a = value.Begin(); a != value.End(); ++a) {
                        // Appended in the order of the file, one for each element even if it is no
                        // object. setReplaceableFilePaths() relies on this order to match files
                        // with assets.
                        mAssets.push_back(std::make_unique<AssetConfig>(*a, true));
                    }
                }
            } else if (name == "description") {
                // Here, as in the branches below, a value of the wrong kind is passed over and the
                // field keeps what it had.
                if (value.IsString()) mDescription = Json::stringOf(value);
            } else if (name == "fps") {
                // RapidJSON's IsDouble() is false for a number written without fraction or
                // exponent, so 25 needs the first branch and 29.97 the second.
                if (value.IsInt()) {
                    mFrameRate = value.GetInt();
                } else if (value.IsDouble()) {
                    mFrameRate = value.GetDouble();
                }
            } else if (name == "version") {
                if (value.IsString()) mVersion = Json::stringOf(value);
            } else if (name == "ui_version") {
                if (value.IsString()) mUiVersion = Json::stringOf(value);
            } else if (name == "settings") {
                if (value.IsObject()) {
                    auto attr = value.FindMember("attr");
                    if (attr != value.MemberEnd()) TemplateJson::getInt(attr->value, mAttrSettings);
                }
            } else if (!dynamic && name == "main") {
                if (value.IsString()) mMainCompName = Json::stringOf(value);
            } else if (!dynamic && name == "sticker") {
                if (value.IsObject() && mStickerData != nullptr) loadStickerData(value);
            } else if (!dynamic && name == "camera") {
                if (value.IsObject()) {
                    // Made anew for the member, so loading starts from the defaults. It has to
                    // exist before loadCameraTemplateData(), which returns at once without it.
                    mCameraTemplateData = std::make_unique<CameraTemplateData>();
                    loadCameraTemplateData(value);
                }
            } else if (dynamic && name == "size") {
                int width = 0;
                int height = 0;
                // Both numbers are read into locals first, so [640, "x"] changes neither side
                // instead of leaving half a size.
                if (value.IsArray() && value.Size() >= 2 && TemplateJson::getInt(value[0], width) &&
                    TemplateJson::getInt(value[1], height)) {
                    mWidth = width;
                    mHeight = height;
                }
            } else if (dynamic && name == "bg") {
                readBackground(value, "dynamic template", mBackgroundColor);
            } else if (dynamic && name == "expand") {
                TemplateJson::getInt(value, mExpand);
            }
        }
        // Both checks wait until the loop is over, since JSON members come in any order and
        // "assets" may follow the compositions that use it.
        warnSourcesWithoutAsset(document, dynamic, mAssets, mPrefix);
        warnAssetsShowingNothing(document, dynamic, mAssets, mPrefix);
        if (!dynamic) {
            // A pass of its own, because "comps" may stand before "main" in the file and the main
            // name must be known to pick the composition.
            auto comps = document.FindMember("comps");
            if (comps != document.MemberEnd() && comps->value.IsArray()) {
                for (auto c = comps->value.Begin(); c != comps->value.End(); ++c) {
                    if (!c->IsObject()) continue;
                    auto name = c->FindMember("name");
                    // mMainCompName and the names in the document carry the same prefix, so they
                    // are compared unstripped.
                    if (name == c->MemberEnd() || !name->value.IsString() ||
                        Json::stringOf(name->value) != mMainCompName) {
                        continue;
                    }
                    auto size = c->FindMember("size");
                    if (size != c->MemberEnd() && size->value.IsArray()) {
                        if (size->value.Size() > 0) TemplateJson::getInt(size->value[0], mWidth);
                        if (size->value.Size() > 1) TemplateJson::getInt(size->value[1], mHeight);
                    }
                    auto bg = c->FindMember("bg");
                    if (bg != c->MemberEnd()) {
                        readBackground(bg->value, "composition " + withoutPrefix(mMainCompName, mPrefix),
                                       mBackgroundColor);
                    }
                    auto duration = c->FindMember("duration");
                    if (duration != c->MemberEnd()) {
                        TemplateJson::getFrameCount(duration->value, "Template main composition", mDuration);
                    }
                    // Needs mDuration, so it follows the reading of "duration". A reason here does
                    // not make the template invalid: mValid is left alone.
                    mEmptyReason = mainCompositionEmptyReason(
                        document, *c, withoutPrefix(mMainCompName, mPrefix), mDuration);
                    // The first composition with the main name decides; a later one of the same
                    // name is not looked at.
                    break;
                }
            }
        }
    }

    // Templates older than 2.0.0 with text lay their text out the old way.
    if (VersionManager::compareVersion(mVersion, "2.0.0", false) == -1 &&
        (mTemplateType & kTemplateTypeOldText) == 0) {
        for (const auto& asset : mAssets) {
            if (asset->mAssetType == 6) {
                // Added to the kind bits already there. One text asset is enough, so the search
                // stops at the first.
                mTemplateType |= kTemplateTypeOldText;
                // Set in the document too, so that the text kept at the end tells its reader the
                // same kind as mTemplateType.
                rapidjson::Pointer("/type").Set(document, mTemplateType);
                break;
            }
        }
    }

    // Sizes and counts are held to what the engine can allocate and draw.
    if (!inTextureRange(mWidth) || !inTextureRange(mHeight)) {
        JWLogError("Template size %dx%d out of range (largest %d)", mWidth, mHeight, kMaxTemplateTextureSize);
        // A size below 1 was named in config.json's terms already.
        if (mInvalidReason.empty()) {
            mInvalidReason = "the size " + std::to_string(mWidth) + "x" + std::to_string(mHeight) +
                             " is past the largest, " + std::to_string(kMaxTemplateTextureSize);
        }
        mValid = false;
    }
    for (const auto& asset : mAssets) {
        // One asset out of range refuses the whole template. The limit on mNum also bounds the
        // list that mediaAssetFiles() reserves and fills for an image sequence.
        if (!inTextureRange(asset->mWidth) || !inTextureRange(asset->mHeight) || asset->mNum < 0 ||
            asset->mNum > kMaxAssetFileCount) {
            JWLogError("Template asset %s out of range: size %dx%d, num %d",
                       withoutPrefix(asset->mKey, mPrefix).c_str(), asset->mWidth, asset->mHeight,
                       asset->mNum);
            mValid = false;
            break;
        }
    }
    // Written out last, so the kept text includes the prefixes, the added layer uuids and the
    // old-text bit. Planners work from this text, not from the file.
    mConfigContent = TemplateJson::toString(document, length + length / 8);
}

// Puts one prefix before the names in the document and before the references to them, so that the
// links still match. It also gives each layer a uuid and turns parents written as an index into
// uuids. The document is changed in place, which is why it runs before the fields are read and
// only once for each load.
void Config::resolveConflict(rapidjson::Document& document, int type) {
    mPrefix = Unique::getUniqueCounter() + "&";
    rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
    auto prefix = [this, &allocator](rapidjson::Value& value) {
        const std::string text = mPrefix + Json::stringOf(value);
        // The allocator form copies the text into the document. Without it the value would point
        // into the local string, which is gone after the call.
        value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    };
    auto compRule = [&prefix, &allocator](rapidjson::Value& comp) {
        if (!comp.IsObject()) return;
        auto name = comp.FindMember("name");
        if (name != comp.MemberEnd() && name->value.IsString()) prefix(name->value);
        auto layersMember = comp.FindMember("layers");
        if (layersMember == comp.MemberEnd() || !layersMember->value.IsArray()) return;
        rapidjson::Value& layers = layersMember->value;
        bool integerParent = false;
        for (auto layer = layers.Begin(); layer != layers.End(); ++layer) {
            if (!layer->IsObject()) continue;
            auto source = layer->FindMember("source");
            // An empty source stays empty; with a prefix it would look like a key and be reported
            // as naming no asset.
            if (source != layer->MemberEnd() && source->value.IsString() &&
                source->value.GetStringLength() > 0) {
                prefix(source->value);
            }
            auto parent = layer->FindMember("parent");
            // Only noted in this pass. The layer that an index points to may come later in the
            // array and have no uuid yet.
            if (parent != layer->MemberEnd() && isInteger(parent->value)) integerParent = true;
            auto existing = layer->FindMember("uuid");
            // A uuid written as a string is kept without a prefix, so parents that name it by text
            // still match.
            if (existing != layer->MemberEnd() && existing->value.IsString()) continue;
            const std::string uuid = "layer_" + Unique::getUniqueCounter();
            if (existing == layer->MemberEnd()) {
                // AddMember() may move the layer's members to new memory, so the iterators found
                // above are not used after it.
                layer->AddMember(
                    "uuid",
                    rapidjson::Value(uuid.data(), static_cast<rapidjson::SizeType>(uuid.size()), allocator),
                    allocator);
            } else {
                // Replaced rather than added, so the layer never has two "uuid" members.
                existing->value.SetString(uuid.data(), static_cast<rapidjson::SizeType>(uuid.size()),
                                          allocator);
            }
        }
        // The second pass is needed only if an index was seen; parents given as text are left as
        // they are.
        if (!integerParent) return;
        const rapidjson::SizeType count = layers.Size();
        for (auto layer = layers.Begin(); layer != layers.End(); ++layer) {
            if (!layer->IsObject()) continue;
            auto parent = layer->FindMember("parent");
            if (parent == layer->MemberEnd() || !isInteger(parent->value)) continue;
            // An index beyond the 64-bit signed range is out of range too.
            int64_t index = -1;
            Json::whole(parent->value, index);
            // Emptied first, so an index that leads nowhere ends as no parent. In a list of 5
            // layers, 2 becomes the uuid of the third layer, while -1 and 7 become "".
            parent->value.SetString("", 0, allocator);
            if (index < 0 || index >= static_cast<int64_t>(count)) continue;
            const rapidjson::Value& target = layers[static_cast<rapidjson::SizeType>(index)];
            if (!target.IsObject()) continue;
            auto uuid = target.FindMember("uuid");
            // The first pass gave each layer object a string uuid, so an object found by a valid
            // index has one to copy.
            if (uuid != target.MemberEnd() && uuid->value.IsString()) {
                const std::string text = Json::stringOf(uuid->value);
                parent->value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()),
                                        allocator);
            }
        }
    };

    auto main = document.FindMember("main");
    // Takes the same prefix as the composition names, or the search for the main composition would
    // find nothing.
    if (main != document.MemberEnd() && main->value.IsString()) prefix(main->value);
    if (type & kTemplateTypeDynamic) {
        for (const char* key : {"sources", "others", "segments"}) {
            auto array = document.FindMember(key);
            if (array != document.MemberEnd() && array->value.IsArray()) {
                for (auto comp = array->value.Begin(); comp != array->value.End(); ++comp)
                    compRule(*comp);
            }
        }
        // These sections hold a single composition each, so the rule is applied to the value
        // itself; it ignores a value that is no object.
        for (const char* key : {"entrance", "exit", "foreground", "background"}) {
            auto comp = document.FindMember(key);
            if (comp != document.MemberEnd()) compRule(comp->value);
        }
        auto offsets = document.FindMember("offsets");
        if (offsets != document.MemberEnd() && offsets->value.IsObject()) {
            // Here the member names are what takes the prefix; the values stay as written.
            for (auto it = offsets->value.MemberBegin(); it != offsets->value.MemberEnd(); ++it)
                prefix(it->name);
        }
    } else {
        auto comps = document.FindMember("comps");
        if (comps != document.MemberEnd() && comps->value.IsArray()) {
            for (auto comp = comps->value.Begin(); comp != comps->value.End(); ++comp)
                compRule(*comp);
        }
    }
    auto assets = document.FindMember("assets");
    if (assets != document.MemberEnd() && assets->value.IsArray()) {
        for (auto asset = assets->value.Begin(); asset != assets->value.End(); ++asset) {
            if (!asset->IsObject()) continue;
            auto key = asset->FindMember("key");
            // Matches the prefix put before the layers' "source", which refers to this key.
            if (key != asset->MemberEnd() && key->value.IsString()) prefix(key->value);
            auto assetType = asset->FindMember("type");
            int kind = 0;
            // Only a composition asset's "name" refers to a name inside the template. For a media
            // file it is a file name, and a prefix would make the path under "assets/" wrong.
            if (assetType != asset->MemberEnd() && TemplateJson::getInt(assetType->value, kind) &&
                kind == 3) {
                auto name = asset->FindMember("name");
                if (name != asset->MemberEnd() && name->value.IsString()) prefix(name->value);
            }
        }
    }
}

void Config::loadStickerData(const rapidjson::Value& object) {
    if (!object.IsObject() || mStickerData == nullptr) return;
    StickerData& sticker = *mStickerData;
    // Walks the members once and ignores unknown names, so fields not mentioned keep their
    // StickerData defaults.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const std::string name = Json::stringOf(it->name);
        const rapidjson::Value& value = it->value;
        if (name == "absolute") {
            if (value.IsBool()) sticker.mAbsolute = value.GetBool();
        } else if (name == "anchor") {
            TemplateJson::getInt(value, sticker.mAnchor);
        } else if (name == "position") {
            // Integers count as well as numbers written with a fraction.
            if (value.IsArray() && value.Size() == 2 && value[0].IsNumber() && value[1].IsNumber()) {
                sticker.mPosition.set(static_cast<float>(value[0].GetDouble()),
                                      static_cast<float>(value[1].GetDouble()));
            }
        } else if (name == "start_time") {
            TemplateJson::getInt(value, sticker.mStartTime);
        } else if (name == "end_time") {
            TemplateJson::getInt(value, sticker.mEndTime);
        } else if (name == "loop_num") {
            // The counter of loops left starts at the full count, taken after the limit was
            // applied. A refused value changes neither field.
            if (readLoopCount(value, "sticker", sticker.mLoopNum)) sticker.mLoopsLeft = sticker.mLoopNum;
        } else if (name == "loop") {
            if (value.IsBool()) sticker.mLoop = value.GetBool();
        } else if (name == "interval") {
            TemplateJson::getInt(value, sticker.mInterval);
        } else if (name == "loop_type") {
            TemplateJson::getInt(value, sticker.mLoopType);
        }
    }
}

void Config::loadCameraTemplateData(const rapidjson::Value& object) {
    if (!object.IsObject() || mCameraTemplateData == nullptr) return;
    CameraTemplateData& camera = *mCameraTemplateData;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const std::string name = Json::stringOf(it->name);
        const rapidjson::Value& value = it->value;
        if (name == "loop_type") {
            TemplateJson::getInt(value, camera.mLoopType);
        } else if (name == "start_time") {
            TemplateJson::getInt(value, camera.mStartTime);
        } else if (name == "end_time") {
            TemplateJson::getInt(value, camera.mEndTime);
        } else if (name == "loop_num") {
            // Held to the same limits as a sticker's count, but there is no counter of loops left
            // to set along with it.
            readLoopCount(value, "camera", camera.mLoopNum);
        } else if (name == "loop") {
            if (value.IsBool()) camera.mLoop = value.GetBool();
        } else if (name == "interval") {
            TemplateJson::getInt(value, camera.mInterval);
        } else if (name == "filling") {
            TemplateJson::getInt(value, camera.mFilling);
        } else if (name == "camera_Key") {
            // resolveConflict() does not touch the "camera" section, so the prefix is added here.
            // Without it the key would not match the layers' prefixed sources. The capital K
            // belongs to the name, which is compared exactly.
            if (value.IsString()) camera.mCameraKey = mPrefix + Json::stringOf(value);
        }
    }
}

// ---------------------------------------------------------------------------
// Replacement, music and audio tracks

void Config::setReplaceableFilePaths(const std::vector<std::string>& paths, bool adaptVideo) {
    // Each call replaces the earlier list. Files already put into assets are not taken back by
    // this.
    mReplaceableFiles.clear();
    const bool dynamic = (mTemplateType & kTemplateTypeDynamic) != 0;
    for (const std::string& path : paths) {
        // An ordinary template keeps empty paths so positions keep matching.
        if (!dynamic || !path.empty()) {
            JwReplaceableAssetInfo info;
            info.path = path;
            mReplaceableFiles.push_back(info);
        }
    }
    // For a dynamic template the files go only to the planner and mAssets is not changed;
    // adaptVideo has no effect on the other kinds.
    if (dynamic) {
        mAdaptVideo = adaptVideo;
    } else {
        size_t next = 0;
        for (const auto& asset : mAssets) {
            if (!asset->mReplaceable) continue;
            // With fewer paths than replaceable assets, the remaining ones keep their present
            // files; surplus paths stay in the list unused.
            if (next >= mReplaceableFiles.size()) break;
            // The position moves on for each replaceable asset, even one that takes no file. With
            // the paths "a", "", "c", the second asset keeps its own file and the third still gets
            // "c".
            const JwReplaceableAssetInfo& file = mReplaceableFiles[next++];
            // A text asset uses up its position but keeps its name, which is not replaced by a
            // path.
            if (asset->mAssetType != 6 && !file.path.empty()) {
                asset->mName = file.path;
                // A count of 1 ends an image sequence, and the flag below makes mediaAssetFiles()
                // use the name as a full path instead of looking under "assets/".
                asset->mNum = 1;
                asset->mFileReplaced = true;
            }
        }
    }
    // The cached planner was built from the previous files and would go on counting with them.
    dropConfigUtils();
}

bool Config::setReplaceableConfig(const std::string& json, bool adaptVideo) {
    if (json.empty()) {
        return false;
    }
    rapidjson::Document document;
    // Checked before a field is touched, so after a false return the earlier description and its
    // files are still in force.
    if (TemplateJson::parse(document, json.data(), json.size()) != TemplateJson::kParsed ||
        !document.IsArray()) {
        JWLogError("ReplaceJson parse error!");
        return false;
    }
    ReplaceDescriptionCheck::warnSkipped(document);
    mReplaceJson = json;
    // A second description replaces the files of the first instead of adding to them.
    mReplaceableFiles.clear();
    const bool dynamic = (mTemplateType & kTemplateTypeDynamic) != 0;
    for (auto element = document.Begin(); element != document.End(); ++element) {
        JwReplaceableAssetInfo info;
        // Members not given keep the defaults of a fresh info. An element that is no object yields
        // null for each pointer, so it is read as one with nothing set.
        const rapidjson::Value* v = rapidjson::GetValueByPointer(*element, "/volume");
        if (v != nullptr && v->IsNumber()) info.volume = static_cast<float>(v->GetDouble());
        v = rapidjson::GetValueByPointer(*element, "/loop");
        if (v != nullptr) TemplateJson::getInt(*v, info.loop);
        v = rapidjson::GetValueByPointer(*element, "/attr");
        if (v != nullptr && v->IsObject()) {
            // Read after the top-level values and so wins over them: "volume" 0.5 beside an "attr"
            // volume of 0.2 gives 0.2. The clip times are read only from here.
            for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) {
                const std::string name = Json::stringOf(m->name);
                if (name == "volume" && m->value.IsNumber()) {
                    info.volume = static_cast<float>(m->value.GetDouble());
                } else if (name == "loop") {
                    TemplateJson::getInt(m->value, info.loop);
                } else if (name == "clip_start" && m->value.IsNumber()) {
                    info.clipStart = m->value.GetDouble();
                } else if (name == "clip_end" && m->value.IsNumber()) {
                    info.clipEnd = m->value.GetDouble();
                }
            }
        }
        v = rapidjson::GetValueByPointer(*element, "/main_file");
        const bool hasFile = v != nullptr && v->IsString();
        if (hasFile) info.path = Json::stringOf(*v);
        // A dynamic template skips an element without a file. The other kinds keep it, so that
        // positions in the list still match those in the description.
        if (!dynamic || (hasFile && !info.path.empty())) {
            mReplaceableFiles.push_back(info);
        }
    }
    if (dynamic) {
        mAdaptVideo = adaptVideo;
    }
    // Unlike setReplaceableFilePaths(), this leaves mAssets as they are; the new files reach a
    // dynamic template through the planner, which must be rebuilt.
    dropConfigUtils();
    return true;
}

// Gives the first asset with this key the host's file and returns false when there is none.
// Neither the asset's kind nor its replaceable flag is looked at, and the file need not exist yet.
// The planner stays cached, as it is built from the kept text and mReplaceableFiles, which do not
// change here.
bool Config::setFileForAsset(const std::string& uiKey, const std::string& file) {
    // Assets without a UI key have an empty one, so an empty request must not match them.
    if (uiKey.empty()) return false;
    for (const auto& asset : mAssets) {
        if (!asset->mUiKey.empty() && asset->mUiKey == uiKey) {
            asset->mName = file;
            asset->mNum = 1;
            asset->mFileReplaced = true;
            return true;
        }
    }
    return false;
}

// The pointers are borrowed: the configuration keeps the assets, and changes made through the
// pointers act on it directly.
std::vector<AssetConfig*> Config::getAssets() const {
    return borrowedPointers(mAssets);
}

// Keeps the order of mAssets, so for an ordinary template the asset at index i is the one that
// takes path i in setReplaceableFilePaths(). The pointers are borrowed.
std::vector<AssetConfig*> Config::getReplaceableAssets() const {
    std::vector<AssetConfig*> result;
    for (const auto& asset : mAssets) {
        if (asset->mReplaceable) result.push_back(asset.get());
    }
    return result;
}

// The first asset with the key answers. An empty result may mean that no asset has the key or that
// its mJson is empty.
std::string Config::getAssetJsonForUIKey(const std::string& uiKey) const {
    if (uiKey.empty()) return std::string();
    for (const auto& asset : mAssets) {
        if (!asset->mUiKey.empty() && asset->mUiKey == uiKey) return asset->mJson;
    }
    return std::string();
}

std::string Config::getExtraDataForUIKey(const std::string& uiKey) const {
    if (uiKey.empty()) return std::string();
    for (const auto& asset : mAssets) {
        if (!asset->mUiKey.empty() && asset->mUiKey == uiKey) return asset->mUiExtra;
    }
    return std::string();
}

// An empty path removes the music; one with another extension is ignored and the present music
// stays. Whether the file exists is not checked, which is where setMusicPath() differs.
void Config::setMusicFile(const std::string& path) {
    if (path.empty()) {
        mMusicFile.clear();
    } else if (isMusicExtension(path)) {
        mMusicFile = path;
    }
}

void Config::setMusicPath(const std::string& path) {
    if (path.empty()) {
        mMusicFile.clear();
    } else if (isMusicExtension(path) && FileManager::exist(path)) {
        // Reached only for a file that is there now; otherwise the previous choice, such as the
        // folder's default music, stays.
        mMusicFile = path;
    }
}

// Stores a copy of the track and returns its id. A missing id is generated and also written into
// the caller's info; an id that is given is used without looking for duplicates. Later changes to
// info do not reach the stored track.
std::string Config::addAudioTrack(Public::AudioTrackInfo& info) {
    if (info.mId.empty()) {
        info.mId = Unique::GenerateID();
    }
    mAudioTracks.push_back(info);
    return info.mId;
}

} // namespace Core
} // namespace Orvane
