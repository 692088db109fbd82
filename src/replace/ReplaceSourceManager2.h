#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

class AVSource;
class Config;
class RenderAVLayer;
class RenderComp;
class RenderContext;
class RenderLayer;
class RenderManager;
class TimeUnit;

// How media fill the target size of their placeholder ("adapt_type").
enum MediaAdaptType : int {
    kMediaAdaptNone = 0,    // own size, no fit composition
    kMediaAdaptFill = 1,    // cover the frame, centred
    kMediaAdaptFit = 2,     // all visible, centred
    kMediaAdaptStretch = 3, // scaled to the frame in each direction
    kMediaAdaptTransform = 4 // placed by the "transform" matrix
};

// Applies one replace description (a host's media files and texts for a
// template's placeholders) to a composition tree. Short-lived: build it, run
// replace once, read what it created, destroy it. Everything it creates is
// registered with, and owned by, the render manager.
class ReplaceSourceManager2 {
public:
    using TextImageCallback = std::function<std::pair<std::string, bool>(const rapidjson::Value&)>;

    // Media attributes of an entry ("attr" of a media entry).
    struct MediaAttr {
        Vec2 position{0.0f, 0.0f};
        int width = 0;
        int height = 0;
        int adaptType = kMediaAdaptNone;
        Affine transform{true};
        JwReplaceableAssetInfo assetInfo;
        bool positionSet = false;
        bool sizeSet = false;

        // Reads the known members of an "attr" object; wrong types keep
        // their defaults.
        static MediaAttr fromJson(const rapidjson::Value& object);
    };

    // Text attributes of an entry ("attr" of a text entry, "power_text").
    struct TextAttr {
        Vec2 position{0.0f, 0.0f};
        Color fill{-1.0f, -1.0f, -1.0f, -1.0f};
        Color stroke{-1.0f, -1.0f, -1.0f, -1.0f};
        int size = -1;
        float strokeWidth = 0.0f;
        std::string fontFamily;
        std::string fontFile;
        std::string text;
        bool adapt = false;
        bool strokeOverFill = false;
        bool positionSet = false;
        bool textSet = false;
        bool adaptSet = false;
        bool strokeWidthSet = false;
        bool strokeOverFillSet = false;

        static TextAttr fromJson(const rapidjson::Value& object);
    };

    // One element of a dynamic template's "replaces": the layers it changes
    // (each with the composition it was found in) and what goes into them.
    // A disabled record found no layer and is skipped.
    struct ReplaceableData {
        bool enabled = false;
        std::vector<RenderAVLayer*> layers; // not owned
        std::vector<RenderComp*> comps;     // not owned
        std::string mainFile;
        std::string file;
        int kind = 0; // 1 media, 2 text image, 3 power text; others do nothing
        MediaAttr mediaAttr;
        TextAttr textAttr;
    };

    ReplaceSourceManager2(RenderContext* context, TextImageCallback callback);
    ReplaceSourceManager2(RenderComp* comp, std::vector<std::string> sourceKeys, Config* config,
                          TextImageCallback callback);
    ReplaceSourceManager2(RenderComp* comp, std::vector<std::string> sourceKeys, TextImageCallback callback);
    ReplaceSourceManager2(const ReplaceSourceManager2&) = delete;
    ReplaceSourceManager2& operator=(const ReplaceSourceManager2&) = delete;

    static void replace(RenderContext* context, const std::string& json, TextImageCallback callback);
    static void replace(RenderComp* comp, std::vector<std::string> sourceKeys, const std::string& json,
                        Config* config, TextImageCallback callback);
    static void replace(RenderComp* comp, std::vector<std::string> sourceKeys, const std::string& json,
                        TextImageCallback callback);

    // Applies a description; failures are log lines.
    void replace(const std::string& json);

    // The records of a dynamic template's description, in entry order and,
    // within an entry, element order; empty (logged) when the description
    // does not parse or the template is not dynamic.
    std::vector<ReplaceableData> getReplacedLayers(const std::string& json);
    // Appends the records of the parsed description (its root array).
    void handleDynamicTemplate(const rapidjson::Value& root, std::vector<ReplaceableData>& out);

    // What this application created and left registered.
    std::vector<std::string>& getNewSources() { return mNewSources; }
    std::vector<std::string>& getNewComps() { return mNewComps; }

    // The source the layers of `oldSource` (or `layer` alone) are to show
    // instead of it: `newSource` itself or a fit composition of it.
    AVSource* replaceMediaFile(AVSource* newSource, AVSource* oldSource, const MediaAttr& attr, RenderAVLayer* layer);

    // A W x H composition showing `source` as the adapt type says; null for
    // adapt type 0.
    static RenderComp* createCompToCrop(RenderManager* manager, int width, int height, AVSource* source,
                                        const MediaAttr& attr, bool looping);
    static RenderComp* createCompToCrop(RenderManager* manager, int width, int height, AVSource* source,
                                        MediaAdaptType adaptType);
    // The same with the composition's length given by the caller.
    static RenderComp* createCompToCrop(RenderManager* manager, int width, int height, AVSource* source,
                                        const MediaAttr& attr, const TimeUnit& length);

    // Writes the attributes into the asset's "ui" text box and gets an image
    // of it: from the host when its callback answers done, else drawn here
    // and saved at the host's path. The path, or "" when there is none.
    static std::string drawTextImage(rapidjson::Document& asset, const TextAttr& attr,
                                     const TextImageCallback& callback);
    // Overrides what the attributes give of a text source's user text data;
    // a position places `layer` (or every layer of the source) so that the
    // text box starts there.
    static void replacePowerText(AVSource* source, const TextAttr& attr, RenderAVLayer* layer);

    // Puts the layer's top-left corner on (x, y) of its composition at its in
    // point, upright and unscaled whatever its transform parent does; the
    // template's transform keyframes are dropped.
    static void placeLayer(RenderLayer* layer, const Vec2& position);
    // The same with the point given in the layer's own space at (0, 0).
    static void placeLayer(RenderLayer* layer, const Vec2& position, const Vec2& localOrigin);

private:
    void applyEntry(size_t index, const rapidjson::Value& entry);
    // The source of replaceable asset `index` when `accept` takes its kind;
    // an entry (of kind `entryKind`) for an asset of another kind changes
    // nothing, and says so once.
    AVSource* replaceableSource(size_t index, const char* entryKind, const std::function<bool(int assetType)>& accept);
    // Replaces `oldSource` (for every layer using it, or for `layer` alone)
    // by the media file; returns the shown source, null when the file does
    // not open (the placeholder stays as it was).
    AVSource* replaceWithMediaFile(AVSource* oldSource, const std::string& path, const MediaAttr& attr,
                                   RenderAVLayer* layer);
    // A registered media source of the file, or null (nothing left
    // registered) when it does not open.
    AVSource* openMediaSource(const std::string& path, const std::string& configJson);
    // Kind 2 entries: the placeholder shows the entry's text as an image.
    void replaceTextImage(AVSource* source, const TextAttr& attr);
    // Puts the image at `path` in the place of `oldSource` under its key;
    // false (the placeholder stays) when it does not open.
    bool showImage(AVSource* oldSource, const std::string& path);
    // Precise entries (one element of a "replaces" array), by key.
    void preciseReplace(const rapidjson::Value& entry);
    void preciseMediaReplace(const rapidjson::Value& entry);
    void preciseTextReplace(const rapidjson::Value& entry);
    void precisePowerTextReplace(const rapidjson::Value& entry);
    // Key mode: the sources among mSourceKeys whose asset has ui key `key`
    // and that `accept` takes (given the parsed asset); logged when none.
    std::vector<AVSource*> selectSources(const std::string& key,
                                         const std::function<bool(AVSource*, const rapidjson::Value&)>& accept);
    // Layer mode: the source layers with UI key `key` under `root`; logged
    // when none.
    static std::vector<RenderAVLayer*> findLayers(RenderComp* root, const std::string& key);
    // Dynamic templates: the layers of element `index` of a "replaces" array
    // whose entry has main file `mainFileIndex` (-1 none).
    void findDynamicLayers(const rapidjson::Value& element, long mainFileIndex, rapidjson::SizeType index,
                           ReplaceableData& data);
    void applyReplaceable(const ReplaceableData& data);
    void applyDynamicTextImage(const ReplaceableData& data);
    // Shows `media` in each layer, through a fit composition where the
    // attributes ask for one; keys of fit composition sources go to
    // mNewSources.
    void showMediaInLayers(AVSource* media, const MediaAttr& attr, const std::vector<RenderAVLayer*>& layers);
    void cleanUp();

    RenderContext* mRenderContext = nullptr; // not owned
    RenderManager* mManager = nullptr;       // not owned
    RenderComp* mComp = nullptr;             // not owned
    std::vector<std::string> mSourceKeys;
    Config* mConfig = nullptr; // not owned
    TextImageCallback mTextImageCallback;
    std::vector<std::string> mNewSources;
    std::vector<std::string> mNewComps;
};

} // namespace Core
} // namespace Orvane
