#include "template/AssetConfig.h"

#include "foundation/JsonRead.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

AssetConfig::AssetConfig(const rapidjson::Value& entry) {
    if (!entry.IsObject()) {
        return;
    }
    for (auto it = entry.MemberBegin(); it != entry.MemberEnd(); ++it) {
        const std::string name = Json::stringOf(it->name);
        const rapidjson::Value& value = it->value;
        if (name == "key") {
            if (value.IsString()) mKey = Json::stringOf(value);
        } else if (name == "ui_key") {
            if (value.IsString()) mUiKey = Json::stringOf(value);
        } else if (name == "ui_extra") {
            if (value.IsString()) mUiExtra = Json::stringOf(value);
        } else if (name == "name") {
            if (value.IsString()) mName = Json::stringOf(value);
        } else if (name == "text_anim") {
            if (value.IsString()) mTextAnim = Json::stringOf(value);
        } else if (name == "fps") {
            if (value.IsInt()) {
                mFps = value.GetInt();
            } else if (value.IsDouble()) {
                mFps = value.GetDouble();
            }
        } else if (name == "type") {
            TemplateJson::getInt(value, mAssetType);
        } else if (name == "num") {
            TemplateJson::getInt(value, mNum);
        } else if (name == "size") {
            if (value.IsArray()) {
                if (value.Size() > 0) TemplateJson::getInt(value[0], mWidth);
                if (value.Size() > 1) TemplateJson::getInt(value[1], mHeight);
            }
        } else if (name == "ui") {
            if (value.IsObject()) mReplaceable = true;
        } else if (name == "preset") {
            if (value.IsArray()) {
                for (auto p = value.Begin(); p != value.End(); ++p) {
                    if (p->IsString()) mPreset.push_back(Json::stringOf(*p));
                }
            }
        }
    }
    mJson = TemplateJson::toString(entry);
}

} // namespace Core
} // namespace Orvane
