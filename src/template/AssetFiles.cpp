/*
 * Lists what a media asset reads as pairs of written name and resolved path, leaving path rules to
 * Config. Each branch adds at least one entry, so the result is not empty.
 */
#include "template/AssetFiles.h"

#include "template/AssetConfig.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

std::vector<AssetFile> mediaAssetFiles(const Config& config, const AssetConfig& asset) {
    std::vector<AssetFile> files;
    if (asset.mNum >= 2 && asset.mPreset.empty()) {
        // "img.png" -> "img_0.png" .. "img_<num-1>.png".
        const size_t dot = asset.mName.rfind('.');
        const std::string base = dot == std::string::npos ? asset.mName : asset.mName.substr(0, dot);
        // The extension keeps its dot; a name without one gets the number at its end, "img" giving
        // "img_0".
        const std::string extension = dot == std::string::npos ? std::string() : asset.mName.substr(dot);
        files.reserve(static_cast<size_t>(asset.mNum));
        for (int i = 0; i < asset.mNum; ++i) {
            const std::string name = base + "_" + std::to_string(i) + extension;
            files.push_back({name, config.assetFile(name)});
        }
    } else if (asset.mNum >= 2) {
        // The preset list sets the length here, whatever mNum says.
        for (const std::string& entry : asset.mPreset) {
            files.push_back({entry, config.presetFile(entry)});
        }
    } else if (!asset.mPreset.empty()) {
        files.push_back({asset.mPreset.front(), config.presetFile(asset.mPreset.front())});
    } else if (asset.mFileReplaced) {
        // A host's path is already full, so no folder goes in front.
        files.push_back({asset.mName, asset.mName});
    } else {
        files.push_back({asset.mName, config.assetFile(asset.mName)});
    }
    return files;
}

} // namespace Core
} // namespace Orvane
