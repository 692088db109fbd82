// Everything one template-folder package puts into the edit's render
// manager, recorded so that it can be taken out again: the template's
// compositions, its asset sources, a composition source over its main
// composition and, for the kinds that show the template through a layer of
// their own, that layer.
//
// How the kinds use it:
//   - Filters, animations (and later transitions and video effects) build a
//     record in setResource, on the caller's thread, and swap it in under
//     their own mutex at the next prepare:
//         auto render = QZTemplateRender::build(track->renderManager(), config,
//                                               {"filter template error", makeMainComp});
//         if (!render) -> setResource fails with -201; the previous render stays
//     and then, in prepare on the render thread:
//         render->createLayer(parent, trackW, trackH, templateW, templateH);
//     An animation names its placeholder in the recipe ("/videoanim/asset"):
//     that asset's source is then a texture source (textureSource()) that
//     the kind feeds the track picture with setMainTexture.
//   - A sticker track builds a record without layer and points its own
//     layer at mainSourceKey(); a replacement's new sources and compositions
//     join the record with adopt() so that they go with it.
// Threads: build on any thread (the render manager guards its registries),
// but make and fit the layer (createLayer, fitLayer) on the render thread
// only, where the track's size and frame rate are read: both write the
// layer tree that the render thread draws. The record's destructor deletes
// the layer and removes, with deletion, every composition and source it
// names; delete where no draw can still use it, that is on the render
// thread or once drawing has stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Orvane {
namespace Core {
class AVSource;
class Config;
class RenderAVLayer;
class RenderComp;
class RenderManager;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZTemplateRender {
public:
    // Makes the template's main composition, registered in `manager` under
    // `name` (as every RenderComp constructor does); kinds whose template
    // time follows the effect give a RenderComp subclass of their own.
    using MainCompFactory = std::function<std::unique_ptr<Orvane::Core::RenderComp>(
        Orvane::Core::RenderManager* manager, const std::string& name)>;

    struct Recipe {
        // Logged at error level when the template cannot be built.
        const char* errorText = "template error";
        // Null: a plain RenderComp.
        MainCompFactory makeMainComp;
        // JSON pointer into the template's configuration to the id of the
        // asset that shows the edit's own picture; null for none.
        const char* placeholder = nullptr;
        // A second such asset (a transition's incoming clip); null for none.
        // Naming the same asset as `placeholder` gives it to the first only.
        const char* secondPlaceholder = nullptr;
    };

    // What a kind that shows the template through its own source adds.
    struct Extras {
        // The key of the composition source over the main composition;
        // empty: a generated id.
        std::string mainSourceKey;
        // Runs once the compositions are in, before the assets' sources are
        // made: a source it registers under an asset's key stands for that
        // asset (a taken key makes nothing) and is removed with the record.
        std::function<void(Orvane::Core::RenderManager* manager, Orvane::Core::Config* config)> beforeAssets;
    };

    // Null (and the error logged) when the Config is missing, invalid or has
    // no folder, or when its "comps" give no composition of the main name:
    // nothing of it is left in the render manager then.
    static std::unique_ptr<QZTemplateRender> build(Orvane::Core::RenderManager* manager, Orvane::Core::Config* config,
                                                   const Recipe& recipe);
    static std::unique_ptr<QZTemplateRender> build(Orvane::Core::RenderManager* manager, Orvane::Core::Config* config,
                                                   const Recipe& recipe, const Extras& extras);
    ~QZTemplateRender();
    QZTemplateRender(const QZTemplateRender&) = delete;
    QZTemplateRender& operator=(const QZTemplateRender&) = delete;

    // Render thread. The collapsed composition layer that shows the main
    // composition, inside `parent`, the template (templateWidth x templateHeight) centred
    // on and stretched to a picture of width x height. Owned by the record;
    // a second call returns the first layer.
    Orvane::Core::RenderAVLayer* createLayer(Orvane::Core::RenderComp* parent, int width, int height,
                                             int templateWidth, int templateHeight);
    // Render thread. After the picture's size or its composition changed:
    // the layer moves into `parent`, is fitted to width x height and attached again.
    void fitLayer(Orvane::Core::RenderComp* parent, int width, int height);

    // Sources and compositions made for this template elsewhere (a replace
    // description) that are to be removed with it.
    void adopt(const std::vector<std::string>& sourceKeys, const std::vector<std::string>& compNames);

    Orvane::Core::RenderComp* mainComp() const { return mMainComp; }
    const std::string& mainSourceKey() const { return mMainSourceKey; }
    Orvane::Core::AVSource* mainSource() const;
    Orvane::Core::RenderAVLayer* layer() const { return mLayer.get(); }
    // The texture source in the placeholder's place; null without one.
    Orvane::Core::AVSource* textureSource() const { return mTextureSource; }
    // The texture source in the second placeholder's place; null without one.
    Orvane::Core::AVSource* secondTextureSource() const { return mSecondTextureSource; }
    const std::vector<std::string>& compNames() const { return mCompNames; }
    const std::vector<std::string>& sourceKeys() const { return mSourceKeys; }
    // Whether a picture of width x height made for the template (its
    // compositions, its placeholder pictures) fits the declared-size budget
    // of the edit it draws in; logs one line naming the sizes when it does
    // not.
    bool withinEditBudget(const char* who, const char* what, int width, int height) const;

private:
    explicit QZTemplateRender(Orvane::Core::RenderManager* manager) : mManager(manager) {}
    void loadComps(Orvane::Core::Config* config, const Recipe& recipe, std::string& placeholderKey,
                   std::string& secondKey);
    // The texture source now under `key`; null when no asset has that key
    // or its picture is past the edit's budget.
    Orvane::Core::AVSource* replacePlaceholder(const std::string& key);
    void applyFit(int width, int height);

    Orvane::Core::RenderManager* mManager;
    std::vector<std::string> mCompNames;
    std::vector<std::string> mSourceKeys;
    Orvane::Core::RenderComp* mMainComp = nullptr;
    std::string mMainSourceKey;
    Orvane::Core::AVSource* mTextureSource = nullptr;
    Orvane::Core::AVSource* mSecondTextureSource = nullptr;
    std::unique_ptr<Orvane::Core::RenderAVLayer> mLayer;
    int mTemplateWidth = 0;
    int mTemplateHeight = 0;
};

} // namespace QZEdit
