#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "composition/tree/OverlayManager.h"
#include "foundation/Mat4.h"
#include "foundation/TimeUnit.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

class AVSource;
class Config;
class RenderAVLayer;
class RenderComp;
class RenderContext;
class RenderLayer;
class StickerData;
class StickerMainComp;

// The stickers a render context plays over its template: small sticker
// templates (type bit 0x80), each shown by one layer of layer group 5 through
// a composition source of its main composition, placed and timed by the
// template's "sticker" settings. Hosts may call every operation from another
// thread than the drawing one; the operations take the context's draw lock
// and then the manager's mutex. A removed sticker is hidden at once and
// deleted at the start of the next draw. The Config of a sticker must outlive
// it; its StickerData also holds the sticker's playback state.
class StickerManager : public OverlayManager {
public:
    struct StickerRenderData {
        RenderAVLayer* layer = nullptr;
        StickerMainComp* mainComp = nullptr;
        Config* config = nullptr;
        // Made for the sticker: the template's compositions, later the fit
        // compositions of replaced media.
        std::vector<RenderComp*> comps;
        // The template's asset sources, the main composition's source, later
        // the sources of replaced media.
        std::vector<std::string> sources;
        // By replaceable-asset index.
        std::map<int, std::vector<RenderAVLayer*>> replaceableLayers;
        std::map<int, RenderLayer*> cropLayers;
        std::map<int, std::string> replacedPaths;
        // Composition sources of replaced videos and GIFs whose time follows
        // the sticker's loops.
        std::map<int, std::string> loopSources;
    };

    explicit StickerManager(RenderContext* context);
    ~StickerManager() override;

    // The sticker manager of a context, or null.
    static StickerManager* of(RenderContext* context);

    void beforeDraw() override { clearRemovedSticker(false); }

    // Loads the sticker template once (no lock of its own): its main
    // composition, null when the template has none.
    RenderComp* loadStickerTemplate(Config* config);

    // Make (or place again and move) the sticker of `config`, starting at
    // `startFrame` of the context, hidden. The sticker id, "" when none.
    std::string add(Config* config, int64_t startFrame, bool atStart);
    std::string insertAt(Config* config, int64_t startFrame, unsigned long index);
    std::string insertAbove(Config* config, int64_t startFrame, const std::string& otherId);
    std::string insertBelow(Config* config, int64_t startFrame, const std::string& otherId);
    void remove(const std::string& id);
    void removeAll();
    void swap(const std::string& id1, const std::string& id2);

    RenderAVLayer* layer(const std::string& id);
    void setEnable(const std::string& id, bool enabled);
    void setTranslate(const std::string& id, float x, float y);
    void setAnchor(const std::string& id, float x, float y);
    void setScale(const std::string& id, float x, float y);
    void setRotation(const std::string& id, float degrees);
    Vec3 position(const std::string& id);
    Vec3 anchor(const std::string& id);
    Vec3 rotation(const std::string& id);
    Vec3 scale(const std::string& id);
    void resetTransform(const std::string& id);
    void moveToCenter(const std::string& id);
    void restart(const std::string& id);
    void pause(const std::string& id);
    void resume(const std::string& id);
    bool paused(const std::string& id);

    // Called by the sticker's main composition during a draw.
    bool setStickerCurrentTime(RenderComp* comp, const TimeUnit& time);

    // Puts a media file into replaceable asset `index`: through a fit
    // composition of the asset's size, or directly.
    bool replaceSource(const std::string& id, const std::string& path, int index, bool followLoops);
    bool replaceSourceWithNoCrop(const std::string& id, const std::string& path, int index);
    RenderLayer* getCropLayer(const std::string& id, int index);
    bool getCropLayerTransform(const std::string& id, int index, Mat4& cropMatrix, Mat4& fullMatrix);
    bool setCropLayerTransform(const std::string& id, int index, const Mat4& matrix);
    std::map<int, std::string> getReplacedSourcePaths(const std::string& id);
    int getReplaceableAssetCount(const std::string& id);
    // The top-most sticker under a point of the context's frame, or "".
    std::string getStickerAtPoint(float x, float y);

    // Deletes the removed stickers (all: every sticker) and unloads the
    // sources replaced media took the place of. The drawing thread's step.
    void clearRemovedSticker(bool all);

private:
    enum class Place { Start, End, Index, Above, Below };
    std::string make(Config* config, int64_t startFrame, Place place, unsigned long index,
                     const std::string& otherId);
    // Position, anchor point and duration of the sticker's layer.
    void placeSticker(StickerRenderData& data, int64_t startFrame);
    void applyPlacement(StickerRenderData& data);
    void removeLocked(const std::string& id);
    // What a replacement of one asset works on.
    struct Replacement {
        StickerRenderData* data = nullptr;
        std::vector<RenderAVLayer*>* users = nullptr;
        AVSource* old = nullptr;
    };
    // The new file source for asset `index`, made and checked; null (and
    // nothing kept) when the sticker, the asset or the file is not usable.
    AVSource* openReplacement(const std::string& id, int index, const std::string& path, Replacement& out);
    // Points the asset's layers at `key` and queues the old source's unload.
    void showReplacement(Replacement& replacement, int index, const std::string& path, const std::string& key);
    // A transform value of the sticker's layer at frame 0.
    void setLayerValue(const std::string& id, void (RenderLayer::*setter)(const Vec3&, long long), const Vec3& value);
    Vec3 layerValue(const std::string& id, Vec3 (RenderLayer::*getter)(long long));
    StickerRenderData* find(const std::string& id);
    void deleteSticker(std::unique_ptr<StickerRenderData> data);

    std::map<std::string, std::unique_ptr<StickerRenderData>> mStickers;
    std::deque<std::string> mRemovedStickers;
    RenderContext* mContext;
    std::vector<std::string> mSourcesToUnload;
    // Guards the map, the queue and the unload list; taken after the draw
    // lock. Recursive: a draw that holds it may call back into the manager.
    std::recursive_mutex mMutex;
};

} // namespace Core
} // namespace Orvane
