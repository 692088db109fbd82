#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/tree/ReplaceSourceManagerBase.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class AVSource;
class RenderAVLayer;
class RenderComp;
class RenderManager;

// One element of a dynamic template's description, as read.
struct ReplaceAssetData {
    std::string dKey;
    std::string dKeyPrefix;
    int type = 0;
    std::string text;
    std::string fill;
    std::string stroke;
    std::string fontFile;
    std::string file;
};

// One element of a dynamic template's description with the layers it
// fills.
struct ReplaceableData {
    bool enabled = false;
    std::vector<RenderAVLayer*> layers;
    std::vector<RenderComp*> comps;
    std::string json;
    std::string mainFile;
    ReplaceAssetData assetData;
};

// The older replace applier every render manager owns, offered to hosts:
// media and power texts by UI key (whole description arrays), and the
// replace description held by the template's Config. It keeps nothing of
// what it creates; the render manager owns it all. Silent on failure except
// for the description's own log lines.
class ReplaceSourceManager : public ReplaceSourceManagerBase {
public:
    explicit ReplaceSourceManager(RenderManager* manager);
    ~ReplaceSourceManager() override;
    ReplaceSourceManager(const ReplaceSourceManager&) = delete;
    ReplaceSourceManager& operator=(const ReplaceSourceManager&) = delete;

    // The replace manager of a render manager, or null.
    static ReplaceSourceManager* of(RenderManager* manager);

    // A description text; anything but an array does nothing.
    void replace_s(const std::string& json);
    // Elements with an integer "source_type" 0 or 1 (media) and 2 (power
    // text); other elements are skipped.
    void replace_s(const rapidjson::Value& array);
    void processMediaFile_s(const rapidjson::Value& element);
    void processText_s(const rapidjson::Value& element);

    // A W x H composition showing `source` scaled by the adapt type (1 fit,
    // 2 stretch, anything else fill); null when it cannot be made.
    RenderComp* createCompToCrop(int width, int height, AVSource* source, int adaptType);

    // The records of the Config's replace description (none for a normal
    // template, whose power texts are applied at once).
    std::vector<ReplaceableData> getReplacedLayers();
    void handleNormalTemplate(const rapidjson::Value& array, std::vector<ReplaceableData>& records);
    void handleDynamicTemplate(const rapidjson::Value& array, std::vector<ReplaceableData>& records);
    static void parseReplaceAssetJson(const rapidjson::Value& element, ReplaceAssetData& data);
    // Applies the enabled records by their element's "type" (1 media file,
    // 2 text drawn to an image, 3 text).
    void replace(const std::vector<ReplaceableData>& records);

    // The name of the image a type 2 record draws for `layerId` in `comp`:
    // characters outside [A-Za-z0-9_.&-] become '_'.
    static std::string textImageName(const std::string& comp, const std::string& layerId);

private:
    // Media attributes of this form ("attr").
    struct MediaAttr {
        Vec2 position{0.0f, 0.0f};
        int width = 0;
        int height = 0;
        int adaptType = 0;
        bool positionSet = false;
        bool sizeSet = false;
    };
    // Power-text attributes of this form ("power_text").
    struct TextAttr {
        Vec2 position{0.0f, 0.0f};
        Color fill{-1.0f, -1.0f, -1.0f, -1.0f};
        int size = -1;
        std::string fontFamily;
        std::string text;
        bool adapt = false;
        bool positionSet = false;
        bool textSet = false;
        bool adaptSet = false;
    };

    static MediaAttr readMediaAttr(const rapidjson::Value& element);
    static TextAttr readTextAttr(const rapidjson::Value& element);
    // The key of the source the layers of a placeholder of `width` x
    // `height` show for `file`: the file's own, or a fit composition's.
    std::string shownKey(AVSource* fileSource, int width, int height, int adaptType, const std::string& configJson);
    void applyPowerText(AVSource* source, const TextAttr& attr, const std::vector<RenderAVLayer*>& layers);
    // Resets the text data, then "text", "fill", "stroke", "font_file".
    static void applyRecordText(AVSource* source, const rapidjson::Value& element);
    void drawRecordText(const ReplaceableData& record, const rapidjson::Value& element);
    std::vector<RenderAVLayer*> layersWithUIKey(const std::string& key);

    RenderManager* mManager; // not owned
};

} // namespace Core
} // namespace Orvane
