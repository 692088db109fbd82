#pragma once

#include <map>
#include <string>

#include "composition/dynamic/DynamicComp.h"
#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

class BlurAmountEffect;

// How a user file fills a source composition (rx, ry: composition size over
// media size). Values above 7 (and below 0) centre the media and keep the
// scale.
enum DynamicSourceFillType : int32_t {
    kFillCover = 0,            // max(rx, ry): no border, overflow cut
    kFillContainBlurred = 1,   // min(rx, ry) over a blurred covering copy
    kFillContain = 2,          // min(rx, ry)
    kFillWidth = 3,            // rx
    kFillWidthBlurred = 4,     // rx over a blurred copy
    kFillHeight = 5,           // ry
    kFillHeightBlurred = 6,    // ry over a blurred copy
    kFillFrameContent = 7,     // the content layer of a frame effect takes it
};

// A slot of a dynamic template that shows one user file: it swaps the file
// into the layer that carries the media, fits it by the fill type and, for
// the blurred kinds, lays a blurred covering copy behind it. A still image
// is drawn once per file and its output reused.
class DynamicSourceComp : public DynamicComp {
public:
    // UI keys of the layers the file goes into: an authored placeholder whose
    // media alone changes, and the layer that is filled and fitted.
    static constexpr const char* kSourceImageKey = "_source_img_";
    static constexpr const char* kDynamicImageKey = "_dynamic_img_";
    // Strength of the blur behind the contained media.
    static constexpr float kBackgroundBlurScale = 20.0f;

    DynamicSourceComp(RenderComp* parent, std::string name);
    DynamicSourceComp(RenderComp* parent, int width, int height, int durationFrames, std::string name);
    // Copies hold no file yet: sourceFile() is empty.
    DynamicSourceComp(const DynamicSourceComp& other);
    DynamicSourceComp(DynamicSourceComp* other, std::map<std::string, std::string>& idMap);
    ~DynamicSourceComp() override;

    void loadFromJson(const rapidjson::Value& value, Config* config) override;
    void draw(GLTexture target, const TimeUnit& time) override;
    using RenderComp::draw;

    DynamicSourceFillType fillType() const { return mFillType; }
    // Does not refit a file already placed.
    void setFillType(DynamicSourceFillType type) { mFillType = type; }
    const std::string& sourceFile() const { return mSourceFile; }
    bool isAnimated() const { return mAnimated; }

    // The AV layer that carries the media, or null.
    RenderAVLayer* getReplaceableLayer() const;
    // Puts the file into the composition from `startTime` (the default
    // TimeUnit: frame 0 at the composition's rate); the layer now showing
    // it, or null.
    RenderAVLayer* setNewSourceFile(const JwReplaceableAssetInfo& asset, const TimeUnit& startTime);

    // The scale that fits media by fill type `fill`, from the ratios of the
    // composition's size to the media's (rx, ry); false for a kind that
    // keeps the scale. `blurred`: a blurred covering copy goes behind.
    static bool fitScale(int fill, float rx, float ry, float& scale, bool& blurred);
    // A blurred copy of `target` covering `comp`, inserted at the bottom of
    // its content; null when the target has no source.
    static RenderAVLayer* makeBlurredCopy(RenderComp* comp, RenderAVLayer* target, float rx, float ry);
    // Whether the blurred copy is blurred only where the composition shows
    // it (on by default; the picture is the same either way).
    static void setBlurShownPartOnly(bool only);

private:
    RenderAVLayer* avLayerWithUIKey(const std::string& key) const;
    RenderAVLayer* frameContentLayer() const;
    // Gives the layer a file source showing the asset; a file source other
    // layers share is left alone.
    void replaceSource(RenderAVLayer* layer, const JwReplaceableAssetInfo& asset);
    void addBlurredCopy(RenderAVLayer* target, float rx, float ry);
    void removeBlurredCopy();
    // The blur of the copy, when it is the copy's only effect.
    BlurAmountEffect* copyBlur() const;
    // The middle part of the copy that this composition's picture shows
    // (1, 1: all of it, or a placement other than the centred one).
    void shownPartOfCopy(float& widthPart, float& heightPart) const;

    DynamicSourceFillType mFillType = kFillCover;
    bool mContentDrawn = false;
    std::string mSourceFile;
    bool mAnimated = false;
    // The blurred layer of the last file, removed when a new file comes.
    RenderAVLayer* mBlurredCopy = nullptr;
};

} // namespace Core
} // namespace Orvane
