// A track animation template: a per-frame transform authored for a frame of
// "size" and an animated asset of "trackanim" "asset_size".
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "edit/resources/QZConfigBasedPackage.h"

namespace QZEdit {

class QZTrackAnimationPackage : public QZConfigBasedPackage {
public:
    explicit QZTrackAnimationPackage(const std::string& folder);
    ~QZTrackAnimationPackage() override = default;

    bool isValid() const override { return isKindValid(); }
    int32_t assetWidth() const { return mAssetWidth; }
    int32_t assetHeight() const { return mAssetHeight; }
    // The configuration text as the template's Config holds it.
    std::string configContent();

private:
    QZTrackAnimationPackage(const std::string& folder, rapidjson::Document&& config);

    int32_t mAssetWidth = 0;
    int32_t mAssetHeight = 0;
};

} // namespace QZEdit
