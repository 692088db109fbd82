#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

// A light summary of a template's configuration text and, for a dynamic
// template (type bit 0x2), the plan of which segment plays when for a list
// of user media, with the resulting frame count.
class ConfigUtils {
public:
    enum DynamicStyle : int { kDynamicStyleNormal = 0, kDynamicStyleFront = 1 };

    struct CompData;

    struct LayerData {
        bool enabled = false;
        int startFrame = 0;
        int inFrame = 0;
        int outFrame = 0;
        std::string uuid;
        std::string uiKey;
        std::string source;
        int64_t type = 1024; // bit 0x1: a layer with a source
        CompData* owner = nullptr;
        // Left empty when the template plays: it would draw a composition
        // that contains it, or one past the nesting limit.
        bool cut = false;
    };

    struct CompData {
        DynamicStyle style = kDynamicStyleNormal;
        int time = 0; // frames before the composition (negative: overlap)
        double fps = 0.0;
        int64_t duration = 0;
        std::string name;
        std::vector<std::string> replaceKeys;
        std::vector<LayerData> layers;
    };

    struct Asset {
        std::string key;
        std::string name;
        bool hasUi = false;
    };

    struct OrderedComp {
        CompData* comp = nullptr;
        double startFrame = 0.0;
        int assetIndex = -1;
        double clipStartFrames = 0.0;
        double clipFrames = 0.0;
    };

    using PlanStarts = std::map<std::string, std::pair<CompData*, std::vector<uint64_t>>>;

    ConfigUtils(const std::string& configJson, const std::vector<JwReplaceableAssetInfo>& media,
                bool splitVideos);
    ConfigUtils(const ConfigUtils&) = delete;
    ConfigUtils& operator=(const ConfigUtils&) = delete;
    ~ConfigUtils();

    // False when the text does not parse to an object or the template's size
    // is beyond kMaxTemplateTextureSize.
    bool load(const std::string& configJson);
    void setReplaceFile(const std::vector<JwReplaceableAssetInfo>& media, bool splitVideos);
    // The keys of the composition assets showing source compositions that
    // `comp` draws, however deep (each key once).
    void computeReplaceNum(CompData* comp, std::vector<std::string>& keys);

    bool isValid() const { return mValid; }
    int getModuleType() const { return mModuleType; }
    int64_t getWidth() const { return mWidth; }
    int64_t getHeight() const { return mHeight; }
    const std::string& getDescription() const { return mDescription; }
    const std::string& getUUid() const { return mUuid; }
    uint64_t getFrameCount() const { return mFrameCount; }
    // Frames / frames per second; 0 without a frame rate.
    float getDuration() const;
    int getTemplateType() const { return mTemplateType; }
    const std::string& getVersion() const { return mVersion; }
    const std::string& getUiVersion() const { return mUiVersion; }

    // The plan in play order, and every start frame of each planned composition.
    const std::vector<OrderedComp>& plan() const { return mPlan; }
    const PlanStarts& planStarts() const { return mPlanStarts; }

    // Seconds of a video file; the planner's probe of a medium it spreads.
    static double probeVideoDuration(const std::string& path);

private:
    using CompMap = std::map<std::string, std::unique_ptr<CompData>>;

    std::unique_ptr<CompData> readComp(const rapidjson::Value& object);
    void readComps(const rapidjson::Value& array, CompMap& into);
    void readAssets(const rapidjson::Value& array);
    void readFps(const rapidjson::Value& value);
    void applyOffsets(CompData& comp) const;
    // Marks the layers the template player leaves empty (see
    // CompositionNesting), with the compositions in the order it walks them.
    void cutNesting();
    // The composition a layer draws through a composition asset, or null.
    CompData* innerComp(const LayerData& layer) const;
    void place(CompData* comp, int64_t& cursor, int assetIndex = -1, double clipStartFrames = 0.0);
    bool spreadVideo(const std::vector<JwReplaceableAssetInfo>& media, size_t index, size_t step,
                     int64_t& cursor);
    LayerData* replaceableLayerOf(CompData* segment);
    bool sizeInRange() const;

    std::string mVersion = "1.0.0";
    std::string mUiVersion = "1.0";
    std::string mDescription;
    std::string mUuid;
    bool mSplitVideos = false;
    bool mValid = false;
    float mFps = 0.0f;
    uint64_t mFrameCount = 0;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    int mTemplateType = 1;
    int mModuleType = 0;
    CompMap mOtherComps;
    CompMap mSourceComps;
    std::vector<std::unique_ptr<CompData>> mSegments;
    std::unique_ptr<CompData> mEntrance;
    std::unique_ptr<CompData> mExit;
    // Read only for the nesting they add.
    std::unique_ptr<CompData> mForeground;
    std::unique_ptr<CompData> mBackground;
    // Every composition by name, as the template player registers them: the
    // first of a name among sources, others, entrance, exit, foreground,
    // background and segments.
    std::map<std::string, CompData*> mCompsByName;
    std::map<std::string, Asset*> mCompAssets;
    std::vector<std::unique_ptr<Asset>> mAssets;
    std::vector<OrderedComp> mPlan;
    PlanStarts mPlanStarts;
    // "offsets" of a dynamic template: composition name to (style, time).
    std::map<std::string, std::pair<int, int>> mOffsets;
};

} // namespace Core
} // namespace Orvane
