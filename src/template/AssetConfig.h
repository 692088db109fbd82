#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

// One "assets" entry of a template's config.json. Kinds ("type"): 1 media
// file or image sequence, 3 composition, 4 solid, 6 text.
class AssetConfig {
public:
    AssetConfig() = default;
    // Reads the known members of an "assets" element; a non-object element
    // leaves every field at its default. With `tell`, each member of the
    // wrong kind is named in a warning (once, where the template loads).
    explicit AssetConfig(const rapidjson::Value& entry, bool tell = false);
    AssetConfig(const AssetConfig&) = default;
    AssetConfig& operator=(const AssetConfig&) = default;

    int mWidth = 0;
    int mHeight = 0;
    // Whether "size" was given and read: a solid needs one.
    bool mSizeAbsent = true;
    bool mSizeRead = false;
    int mNum = 0;
    double mFps = 0.0;
    std::string mKey;
    std::string mName;
    std::string mTextAnim;
    std::string mJson;
    std::string mUiKey;
    std::string mUiExtra;
    bool mReplaceable = false;
    int mAssetType = 0;
    std::vector<std::string> mPreset;
    // mName holds a full path handed over by the host.
    bool mFileReplaced = false;
};

} // namespace Core
} // namespace Orvane
