/*
 * Gathers the data file names in a template's description, then decodes and parses one such file
 * and compares the JSON kind at its top with the kind its loader takes. templateDataFiles parses
 * the description and hands its compositions to a DataFileLister, which drops repeated names and
 * resolves the others through the Config. templateDataFileProblem takes one listed entry and goes
 * through readTemplateDataFile and decodeTemplateFile. Problems are passed as strings in which
 * empty means success, so a failure has to carry some text. Decode and parse failures are logged
 * where they occur; a wrong kind is only returned.
 */
#include "template/TemplateDataFiles.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/Config.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

std::string decodeTemplateFile(FileCodec& codec, const std::string& path, const char* what) {
    // decodePack answers only yes or no, and errno carries the one reason told apart below.
    // Without this reset, an EFBIG left by some earlier call would make a missing file look too
    // large.
    errno = 0;
    if (codec.decodePack(path)) {
        return std::string();
    }
    std::string why;
    // errno is looked at before exist and isFile run, because their own system calls may overwrite
    // it.
    if (errno == EFBIG) {
        // The shift by 20 divides by 1048576, so 67108864 bytes are shown as 64.
        why = "larger than the " + std::to_string(FileManager::kMaxDocumentBytes >> 20) +
              " MiB allowed for a document";
    } else if (!FileManager::exist(path)) {
        why = "no such file";
    } else {
        why = FileManager::isFile(path) ? "unreadable or a broken pack" : "not a regular file";
    }
    JWLogError("Template %s could not be read (%s): %s", what, why.c_str(), path.c_str());
    return why;
}

std::string readTemplateDataFile(const std::string& path, rapidjson::Document& document) {
    if (path.empty()) {
        // Config::dataFile has said which name it refused.
        return "named outside the template folder";
    }
    // The codec is local, so the decoded bytes live only until this function returns; the document
    // must not point into them. Parsing with a length, rather than in place, copies the strings
    // into the document.
    FileCodec codec(FileCodec::getFileCodecVersion(path));
    std::string problem = decodeTemplateFile(codec, path, "data file");
    if (!problem.empty()) {
        return problem;
    }
    // Takes the smaller of the stated length and the bytes held, so the parser cannot run past the
    // buffer: a length of 100 with 80 bytes of content parses 80.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(codec.mLength, codec.mContent.size()));
    // Syntax and depth failures both end here with the problem filled in. After a failure the
    // document's content is not to be used.
    if (TemplateJson::parse(document, codec.mContent.data(), length, problem) != TemplateJson::kParsed) {
        JWLogError("%s: %s", path.c_str(), problem.c_str());
        return problem;
    }
    return std::string();
}

const char* jsonKindName(const rapidjson::Value& value) {
    // A RapidJSON value has one type, so these tests exclude one another, and null is what is left
    // once they have all failed.
    if (value.IsString()) return "a string";
    if (value.IsBool()) return "a boolean";
    if (value.IsArray()) return "an array";
    if (value.IsObject()) return "an object";
    if (value.IsNumber()) return "a number";
    return "null";
}

namespace {

// What each effect's and layer style's reader takes in a "data" file, by
// match name: a file of the other kind loads nothing and the effect is
// drawn as if absent. Effects not listed read no "data" file of their own
// kind rule here and are held to "an array or an object".
struct EffectDataKindRow {
    const char* matchName;
    TemplateDataKind kind;
};
constexpr EffectDataKindRow kEffectDataKinds[] = {
    // One value or one array of numbers per frame.
    {"JW_Gamma", TemplateDataKind::kArray},
    {"JW_Contrast", TemplateDataKind::kArray},
    {"JW_Hue_And_Saturation", TemplateDataKind::kArray},
    {"JW_Color_Channel_Adjustment", TemplateDataKind::kArray},
    {"ADBE Remove Color Matting", TemplateDataKind::kArray},
    {"ADBE Tint", TemplateDataKind::kArray},
    {"ADBE Tritone", TemplateDataKind::kArray},
    {"frameFX/enabled", TemplateDataKind::kArray},
    {"dropShadow/enabled", TemplateDataKind::kArray},
    {"solidFill/enabled", TemplateDataKind::kArray},
    {"JW_Gaussian_Blur", TemplateDataKind::kArray},
    {"ADBE Fast Blur", TemplateDataKind::kArray},
    {"ADBE Box Blur2", TemplateDataKind::kArray},
    {"ADBE Gaussian Blur 2", TemplateDataKind::kArray},
    {"ADBE Gaussian Blur", TemplateDataKind::kArray},
    {"JW_Bilateral_Blur", TemplateDataKind::kArray},
    {"JW_Vignette", TemplateDataKind::kArray},
    {"ADBE Corner Pin", TemplateDataKind::kArray},
    {"CC Power Pin", TemplateDataKind::kArray},
    {"JW_Corner_Pin", TemplateDataKind::kArray},
    {"ADBE Motion Blur", TemplateDataKind::kArray},
    {"ADBE Tile", TemplateDataKind::kArray},
    // The keyed-parameter effects: an array of parameter objects.
    {"CC Radial Blur", TemplateDataKind::kArray},
    {"JW_Chroma_Key", TemplateDataKind::kArray},
    {"JW_Displacement_Map", TemplateDataKind::kArray},
    {"JW_Face_Touch", TemplateDataKind::kArray},
    {"JW_Half_Tone", TemplateDataKind::kArray},
    {"JW_Fill", TemplateDataKind::kArray},
    {"JW_Lego", TemplateDataKind::kArray},
    {"JW_Money_Filter", TemplateDataKind::kArray},
    {"JW_Shape_Echo", TemplateDataKind::kArray},
    {"JW_Simple_Box", TemplateDataKind::kArray},
    {"JW_Simple_Cylinder", TemplateDataKind::kArray},
    {"JW_Super_Pattern", TemplateDataKind::kArray},
    {"JW_Transition_Kit", TemplateDataKind::kArray},
    // Keyed curves by parameter name.
    {"JW_Channel_Shift", TemplateDataKind::kObject},
    {"ADBE Venetian Blinds", TemplateDataKind::kObject},
    {"JW_Super_Glitch", TemplateDataKind::kObject},
    {"JW_Super_Mosaic", TemplateDataKind::kObject},
    {"JW_Super_Frame", TemplateDataKind::kObject},
    {"VIDEOCOPILOT VCReflect", TemplateDataKind::kObject},
};

TemplateDataKind effectDataKind(const std::string& matchName) {
    // The match is exact, including case and spaces: "ADBE Tile" finds its row, "adbe tile" does
    // not and gets the looser kind below.
    for (const EffectDataKindRow& row : kEffectDataKinds) {
        if (matchName == row.matchName) {
            return row.kind;
        }
    }
    return TemplateDataKind::kArrayOrObject;
}

class DataFileLister {
public:
    // Only a reference is kept, so the Config must outlive the lister.
    explicit DataFileLister(const Config& config) : mConfig(config) {}

    // A composition's layers.
    void composition(const rapidjson::Value& comp) {
        const rapidjson::Value* layers = Json::member(comp, "layers");
        if (layers == nullptr || !layers->IsArray()) {
            return;
        }
        for (const rapidjson::Value& layer : layers->GetArray()) {
            if (!layer.IsObject()) {
                continue;
            }
            std::string id;
            Json::stringMember(layer, "uuid", id);
            // Starts with a space and carries its own quotes, so it can be put straight after a
            // quoted member name: "transform" of layer "L1".
            const std::string of = " of layer \"" + id + "\"";
            // The kinds here must agree with the loaders. For a transform that is
            // TransformManager::load by path, which ignores a document that is not an array at the
            // top.
            add(layer, "transform", of, TemplateDataKind::kArray);
            add(layer, "mask", of, TemplateDataKind::kObject);
            add(layer, "remap", of, TemplateDataKind::kObject);
            add(layer, "focal", of, TemplateDataKind::kArray);
            effects(layer, "effects", " of effect \"", of);
            effects(layer, "layerStyles", " of layer style \"", of);
        }
    }

    // Runs after the compositions, so a file that a layer already named keeps the layer's label
    // and kind and is not listed again for the asset.
    void textAssets() {
        for (const AssetConfig* asset : mConfig.getAssets()) {
            if (asset != nullptr && asset->mAssetType == 6 && !asset->mTextAnim.empty()) {
                push("\"text_anim\" of asset \"" + unprefixed(asset->mKey) + "\"", asset->mTextAnim,
                     TemplateDataKind::kObject);
            }
        }
    }

    // Filled by push in the order names are first met; templateDataFiles moves it out at the end.
    std::vector<TemplateDataFile> files;

private:
    // The "data" (and a look-up's "intensity") of each entry of an effect
    // or layer style list.
    void effects(const rapidjson::Value& layer, const char* list, const char* what, const std::string& of) {
        const rapidjson::Value* entries = Json::member(layer, list);
        if (entries == nullptr || !entries->IsArray()) {
            return;
        }
        for (const rapidjson::Value& entry : entries->GetArray()) {
            if (!entry.IsObject()) {
                continue;
            }
            std::string name;
            Json::stringMember(entry, "name", name);
            // The `what` text ends in an open quote that is closed here: with the name JW_Gamma in
            // layer L1 the owner reads ` of effect "JW_Gamma" of layer "L1"`.
            const std::string owner = what + name + "\"" + of;
            add(entry, "data", owner, effectDataKind(name));
            // "data" is either a file name, which the add above has taken, or written inline. Only
            // an inline object is searched for an "intensity" file, so at most one of the two
            // calls lists something for an entry.
            const rapidjson::Value* data = Json::member(entry, "data");
            if (data != nullptr && data->IsObject()) {
                add(*data, "intensity", " of \"data\"" + owner, TemplateDataKind::kArray);
            }
        }
    }

    // The member `key` of `object` when it names a file.
    void add(const rapidjson::Value& object, const char* key, const std::string& of, TemplateDataKind kind) {
        const rapidjson::Value* value = Json::member(object, key);
        // A value that is not a string is inline data or absent, and neither names a file, so it
        // is passed over without a message.
        if (value != nullptr && value->IsString()) {
            push("\"" + std::string(key) + "\"" + of, Json::stringOf(*value), kind);
        }
    }

    void push(const std::string& key, const std::string& name, TemplateDataKind kind) {
        // The first use of a name fixes the label and kind of its entry; later uses add nothing. A
        // name that dataFile refuses is still listed, with an empty path, so that
        // templateDataFileProblem can report it.
        if (mSeen.insert(name).second) {
            files.push_back({key, name, mConfig.dataFile(name), kind});
        }
    }

    std::string unprefixed(const std::string& name) const {
        const std::string& prefix = mConfig.prefix();
        // When the name is shorter than the prefix, compare sees only the characters there are and
        // finds them unequal, so the name comes back whole. With the prefix "a_", "a_title" gives
        // "title" and "b_title" stays as it is.
        return !prefix.empty() && name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    }

    const Config& mConfig;
    // Names as the description wrote them, not resolved paths: "a.json" and "./a.json" count as
    // two files.
    std::unordered_set<std::string> mSeen;
};

} // namespace

std::vector<TemplateDataFile> templateDataFiles(const Config& config) {
    DataFileLister lister(config);
    rapidjson::Document document;
    const std::string& text = config.configContent();
    // If the description is empty, does not parse or is not an object, the compositions are
    // skipped, and the text assets, which come from the Config, are still listed.
    if (!text.empty() && TemplateJson::parse(document, text.data(), text.size()) == TemplateJson::kParsed &&
        document.IsObject()) {
        // An ordinary template's compositions, and a dynamic one's.
        for (const char* key : {"comps", "sources", "others", "segments"}) {
            const rapidjson::Value* comps = Json::member(document, key);
            if (comps != nullptr && comps->IsArray()) {
                for (const rapidjson::Value& comp : comps->GetArray()) {
                    lister.composition(comp);
                }
            }
        }
        // These members are each one composition, while the four above are arrays of them.
        for (const char* key : {"entrance", "exit", "foreground", "background"}) {
            if (const rapidjson::Value* comp = Json::member(document, key)) {
                lister.composition(*comp);
            }
        }
    }
    lister.textAssets();
    // The list is a member of a local object, which a plain return would copy, hence the explicit
    // move.
    return std::move(lister.files);
}

std::string templateDataFileProblem(const TemplateDataFile& file) {
    rapidjson::Document document;
    const std::string problem = readTemplateDataFile(file.path, document);
    if (!problem.empty()) {
        return problem;
    }
    // Reading succeeded, so only the top value is left to judge. What lies inside the array or
    // object is not examined here.
    const bool fits = file.kind == TemplateDataKind::kArray    ? document.IsArray()
                      : file.kind == TemplateDataKind::kObject ? document.IsObject()
                                                               : document.IsArray() || document.IsObject();
    if (fits) {
        return std::string();
    }
    const char* wanted = file.kind == TemplateDataKind::kArray    ? "an array"
                         : file.kind == TemplateDataKind::kObject ? "an object"
                                                                  : "an array or an object";
    return std::string("it holds ") + jsonKindName(document) + ", not " + wanted;
}

} // namespace Core
} // namespace Orvane
