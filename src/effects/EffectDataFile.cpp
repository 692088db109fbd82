/*
 * Loads JSON data files named by a template and reads integer keys that hold their value until the
 * next key. readHeldKeys builds a map sorted by frame, and heldKey looks a frame up in it.
 */
#include "effects/EffectDataFile.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>

#include "foundation/JsonRead.h"
#include "template/Config.h"
#include "template/TemplateDataFiles.h"

namespace Orvane {
namespace Core {

bool EffectDataFile::read(Config* config, const std::string& name, rapidjson::Document& document) {
    if (config == nullptr) {
        return false;
    }
    // Refuses names that leave the template folder and unreadable files.
    // Parsed without recursion and held to the template nesting limit, so a
    // deeply nested file cannot exhaust the stack.
    return readTemplateDataFile(config->dataFile(name), document).empty();
}

// The string test comes first because the value is used as a file name. A false result can still
// leave a parsed document behind, when its root is no object.
bool EffectDataFile::readObject(const rapidjson::Value& data, Config* config, rapidjson::Document& document) {
    return data.IsString() && read(config, Json::stringOf(data), document) && document.IsObject();
}

bool EffectDataFile::toInt64(const rapidjson::Value& value, int64_t& out) {
    return Json::saturatedInt64(value, out);
}

bool EffectDataFile::toInt(const rapidjson::Value& value, int32_t& out) {
    return Json::saturatedInt(value, out);
}

void EffectDataFile::readHeldKeys(const rapidjson::Value& object, std::map<int32_t, int32_t>& keys,
                                  bool inheritIndex, int32_t* first) {
    const rapidjson::Value* values = Json::member(object, "value");
    if (values == nullptr || !values->IsArray()) {
        return;
    }
    keys.clear();
    bool seen = false;
    int32_t lastFrame = 0;
    for (const rapidjson::Value& key : values->GetArray()) {
        if (!key.IsObject()) {
            continue;
        }
        int32_t frame = lastFrame;
        const rapidjson::Value* index = Json::member(key, "index");
        if (!(index != nullptr && Json::saturatedInt(*index, frame)) && !inheritIndex) {
            continue;
        }
        // Remembered even if the key's value turns out unusable, so a following key without an
        // index can still inherit this frame.
        lastFrame = frame;
        int32_t value = 0;
        const rapidjson::Value* v = Json::member(key, "value");
        if (v == nullptr || !Json::saturatedInt(*v, value)) {
            continue;
        }
        // emplace keeps the earlier key when a frame repeats, while `first` takes the first usable
        // value in file order, not that of the lowest frame.
        keys.emplace(frame, value);
        if (!seen && first != nullptr) {
            *first = value;
        }
        seen = true;
    }
}

// The map must not be empty, since its first key is read when no key lies at or before the frame.
// With keys 0:5 and 10:7, frame 4 gives 5, frame 10 gives 7 and frame -3 gives 5.
int32_t EffectDataFile::heldKey(const std::map<int32_t, int32_t>& keys, long long frame) {
    const int32_t f = static_cast<int32_t>(
        std::max<long long>(std::numeric_limits<int32_t>::min(),
                            std::min<long long>(std::numeric_limits<int32_t>::max(), frame)));
    auto after = keys.upper_bound(f);
    return after == keys.begin() ? after->second : std::prev(after)->second;
}

} // namespace Core
} // namespace Orvane
