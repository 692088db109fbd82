#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "composition/tree/DynamicConstructResult.h"
#include "composition/tree/OverlayManager.h"
#include "composition/tree/RenderManager.h"
#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

class DynamicComp;
class DynamicEntranceComp;
class DynamicExitComp;
class DynamicSegmentComp;
class DynamicSourceComp;

// The template player a host creates: a render manager that loads the whole
// template of its Config on construction (compositions from "comps", one
// source per asset, the order-independent-transparency switch) and offers the
// bracket that makes a drawn frame readable.
//
// A host, on its GL thread: construct a Config for the template folder and a
// RenderContext with it, then per frame draw(target), beginReadContent(),
// read or present the pixels, endReadContent(), stepForward();
// isComeToEnd() tells when the last frame was drawn.
//
// A dynamic template (type bit 0x2) is built from its blocks (source
// compositions, segments, entrance, exit, background, foreground) around the
// Config's replaceable files; the look-ups below find what shows a file.
class RenderContext : public RenderManager {
public:
    // With the host's GL context: also makes the frame preloader when the
    // settings enable the source cache.
    RenderContext(Config* config, void* glContext, bool forceFlip, unsigned int customOutputTexture,
                  int customOutputFrameBuffer);
    // Without a GL context and without a preloader: sources decode on the
    // render thread.
    RenderContext(Config* config, bool forceFlip, unsigned int customOutputTexture, int customOutputFrameBuffer);
    ~RenderContext() override;

    DynamicConstructResult* dynamicConstructResult(unsigned long index) override;
    void draw(GLTexture target) override;
    using RenderManager::draw;
    // A dynamic template's description changes layers of the compositions
    // built around the user's files, so it goes to the applier with this
    // context; other templates take the manager's way.
    void handleConfigReplaceJson(TextImageCallback callback) override;

    // Binds the finished frame for reading (the custom output frame buffer
    // when the final pass draws into one, else the composition's own
    // destination); endReadContent binds what was bound before. They must be
    // paired. Both do nothing on an invalid context.
    void beginReadContent();
    void endReadContent();

    // Whether the template's compositions and assets were loaded.
    bool isTemplateLoaded() const { return mTemplateLoaded; }

    // The filter, sticker or camera-template manager; null when no overlay
    // library is linked.
    OverlayManager* overlayManager(OverlayKind kind) const;

    // Dynamic templates.
    DynamicEntranceComp* entranceComp() const { return mEntranceComp; }
    DynamicExitComp* exitComp() const { return mExitComp; }
    // The source composition of "sources" with that name, or null.
    DynamicSourceComp* dynamicSourceComp(const std::string& name) const;
    // The placed segments (entrance, copies, exit) in timeline order.
    const std::vector<DynamicSegmentComp*>& placedSegments() const { return mPlacedSegments; }
    size_t dynamicConstructResultCount() const { return mConstructResults.size(); }
    // The first placed segment with a source composition showing `path`.
    DynamicSegmentComp* segmentThatUsesFile(const std::string& path) const;
    // Each placed segment once per source composition of it showing `path`.
    void segmentsThatUsesFile(const std::string& path, std::vector<DynamicSegmentComp*>& out) const;
    DynamicSourceComp* sourceCompThatUsesFile(const std::string& path) const;
    // The placed segment holding the user file with that index, or null.
    DynamicSegmentComp* segmentThatUsesFileAt(int index) const;

    // Places copies of the blocks on the main timeline for `files` and sets
    // the main duration; true when segments were placed. Loading calls it
    // with the Config's replaceable files; a replace description of the main
    // files may call it again (the timeline, results and placed segments
    // start over).
    bool constructDynamicCompWithFiles(const std::vector<JwReplaceableAssetInfo>& files);
    // The first segment template holding exactly `count` files, or null.
    DynamicSegmentComp* getRandomSegmentSupportNumOfSource(int count) const;

    // Builds the compositions of the config's "comps" into a manager: the
    // main one into the manager itself, every other one as a new composition
    // of the manager (a second one of the same name is dropped).
    static void loadCompositions(RenderManager* manager, Config* config);

    // Leaves empty every layer whose composition source would draw a
    // composition that already contains it (a loop of precompositions), or
    // one nesting RenderComp::kMaxNesting compositions already (logged
    // once). Walks from each composition given, in order, counted at least
    // as deep as given (1: the outermost), through every composition they
    // draw. Every loader of compositions calls it before anything walks them.
    static void breakCompositionLoops(const std::vector<std::pair<RenderComp*, int>>& starts);

private:
    void loadTemplate();
    // The above from the main composition, then the blocks of a dynamic
    // template (as drawn by the main composition), then every composition.
    void breakCompositionLoops();

    // Made first, deleted first, in kind order.
    void createOverlayManagers();
    void deleteOverlayManagers();

    void loadDynamicTemplate();
    // Places one copy of a segment template at the cursor and moves it on.
    RenderAVLayer* addNewSegmentLayer(TimeUnit& cursor, DynamicSegmentComp* segmentTemplate,
                                      const std::vector<JwReplaceableAssetInfo>& files,
                                      std::vector<RenderAVLayer*>& layersOut);
    // Puts a layer made by the construction into the main composition (at
    // the bottom of its content, or on top) and remembers it, so that the
    // next construction takes it out again.
    RenderAVLayer* placeLayer(std::unique_ptr<RenderAVLayer> layer, bool atStart);
    void removePlacedLayers();
    // The steps of the construction.
    void placeEntrance(const std::vector<JwReplaceableAssetInfo>& files, long long end, TimeUnit& cursor);
    void placeFiles(DynamicSegmentComp* segmentTemplate, const std::vector<JwReplaceableAssetInfo>& files,
                    size_t first, size_t count, TimeUnit& cursor);
    // Shows one video over copies of the single-file templates, piece after
    // piece; false when nothing could be placed.
    bool spreadVideo(const JwReplaceableAssetInfo& file, size_t step, TimeUnit& cursor);
    void placeExit(const std::vector<JwReplaceableAssetInfo>& files, size_t start, TimeUnit& cursor);
    void setDurationFromCursor(const TimeUnit& cursor);
    // Repeats a background (below everything) or foreground over the whole
    // main duration.
    void fillTimeline(DynamicComp* block, bool below);

    bool mTemplateLoaded = false;
    std::unique_ptr<OverlayManager> mOverlayManagers[kOverlayKindCount];
    DynamicEntranceComp* mEntranceComp = nullptr;
    DynamicExitComp* mExitComp = nullptr;
    DynamicComp* mForegroundComp = nullptr;
    DynamicComp* mBackgroundComp = nullptr;
    std::vector<DynamicSourceComp*> mSourceComps;
    std::vector<DynamicSegmentComp*> mSegmentTemplates;
    std::vector<DynamicSegmentComp*> mPlacedSegments;
    std::vector<DynamicConstructResult> mConstructResults;
    // Owned by the main composition's list while they are in it.
    std::vector<RenderAVLayer*> mPlacedLayers;
    // Per open beginReadContent: whether it pushed a destination.
    std::vector<bool> mReadPushes;
};

} // namespace Core
} // namespace Orvane
