/*
 * Supplies a text track with what draws its text: a bubble template's composition or, without a
 * usable bubble, a plain text source, plus the animators that move the characters. setBubble
 * builds a complete render off to the side and queues it; prepareForFrame takes it over on the
 * render thread, picks the animator groups visible at the frame's time and hands them to the
 * provider in use, returning flags for what changed. mRenderMutex guards the bubble package, both
 * renders and the plain text objects, mMutex the list of animations. The code here takes these two
 * one after the other, not nested.
 */
#include "edit/effects/QZTextEffectInternal.h"

#include <iterator>

#include <rapidjson/pointer.h>

#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/JwBubbleComp.h"
#include "edit/effects/QZTemplateRender.h"
#include "edit/effects/QZTextAnimationEffectImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "template/AssetConfig.h"
#include "template/Config.h"
#include "template/TemplateJson.h"
#include "text/TextAnimatorGroup.h"
#include "text/TextBuilder.h"
#include "text/TextProviderFactory.h"
#include "text/TextSourceProvider.h"

namespace QZEdit {

using namespace Orvane::Core;

// ---- Bubble render record ----

QZTextEffectInternal::TextRenderData::TextRenderData() = default;

QZTextEffectInternal::TextRenderData::~TextRenderData() {
    // Compositions and sources leave the manager before the provider they
    // draw with goes, and the provider before the builder it borrows.
    render.reset();
    textProvider.reset();
    textBuilder.reset();
}

// The static_cast holds because createRender's recipe makes the main composition a JwBubbleComp; a
// recipe with another factory would break it.
JwBubbleComp* QZTextEffectInternal::TextRenderData::bubbleComp() const {
    return render != nullptr ? static_cast<JwBubbleComp*>(render->mainComp()) : nullptr;
}

const std::vector<std::string>& QZTextEffectInternal::TextRenderData::compNames() const {
    // The result is returned by reference, so the empty list has to outlive the call.
    static const std::vector<std::string> kNone;
    return render != nullptr ? render->compNames() : kNone;
}

const std::vector<std::string>& QZTextEffectInternal::TextRenderData::sourceKeys() const {
    static const std::vector<std::string> kNone;
    return render != nullptr ? render->sourceKeys() : kNone;
}

const std::string& QZTextEffectInternal::TextRenderData::bubbleSourceKey() const {
    static const std::string kNone;
    return render != nullptr ? render->mainSourceKey() : kNone;
}

// ---- Construction ----

QZTextEffectInternal::QZTextEffectInternal(QZRenderTrackImpl* track) : mTrack(track) {
    mRenderManager = track != nullptr ? track->renderManager() : nullptr;
}

// Copies by building anew: the bubble's resource goes through setBubble, which loads the template
// again under its own names, and each animation is cloned for this track. Nothing drawable is
// shared with `other`, and its locks are free before this object takes its own.
QZTextEffectInternal::QZTextEffectInternal(QZRenderTrackImpl* track, QZTextEffectInternal& other)
    : QZTextEffectInternal(track) {
    QZJWResource bubble;
    {
        std::lock_guard<std::mutex> lock(other.mRenderMutex);
        if (other.mBubblePackage != nullptr) {
            bubble = QZJWResource(other.mBubblePackage->resource());
        }
    }
    if (bubble.isValid()) {
        setBubble(bubble);
    }
    std::vector<QZTextAnimationEffectImpl*> effects;
    other.getAnimations(effects);
    for (QZTextAnimationEffectImpl* effect : effects) {
        // An index of -1 appends, which keeps the animations in the order of the original.
        addAnimationByCopy(effect, -1);
    }
}

// Renders and plain text are deleted on the spot, not handed to a later frame, so the track must
// no longer be drawn when this runs.
QZTextEffectInternal::~QZTextEffectInternal() {
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        deletePureText();
        mCurrentRender.reset();
        mPendingRender.reset();
        mBubblePackage.reset();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // First to last, as they were added.
    for (auto& effect : mEffects) {
        effect.reset();
    }
    mEffects.clear();
}

RenderManager* QZTextEffectInternal::renderManager() {
    // A track made before it joined an edit finds the manager later.
    RenderManager* manager = mRenderManager.load();
    if (manager == nullptr && mTrack != nullptr) {
        manager = mTrack->renderManager();
        // Only a found manager ends the search; while the track has none, each call asks it again.
        mRenderManager = manager;
    }
    return manager;
}

// ---- Bubble ----

bool QZTextEffectInternal::hasBubble() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mBubblePackage != nullptr;
}

// The raw pointer is good until the next setBubble or removeBubble. A render made from the package
// shares its ownership and may keep it alive longer, but callers should not count on that.
QZTextBubblePackage* QZTextEffectInternal::bubblePackage() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mBubblePackage.get();
}

// Replaces the bubble at the next frame. An invalid resource or one of another kind changes
// nothing. A bubble template that gives no render is still kept as the package, so hasBubble() is
// true and toJson writes it while the text is drawn plain.
void QZTextEffectInternal::setBubble(const QZJWResource& resource) {
    if (!resource.isValid()) {
        return;
    }
    std::unique_ptr<QZPackage> made(QZPackage::createPackageFromResource(resource, nullptr));
    std::shared_ptr<QZTextBubblePackage> package;
    if (auto* bubble = dynamic_cast<QZTextBubblePackage*>(made.get())) {
        made.release();
        package.reset(bubble);
    }
    if (package == nullptr) {
        JWLogWarn("Text bubble refused: the resource is no text bubble template");
        return;
    }
    // Built before the lock is taken, so that the render thread does not wait on mRenderMutex
    // while a template loads.
    std::unique_ptr<TextRenderData> render = createRender(package);
    if (render == nullptr) {
        JWLogWarn("Text bubble %s cannot frame the text; the text stays plain", resource.resourcePath().c_str());
    }
    std::unique_ptr<TextRenderData> unused;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        mBubblePackage = std::move(package);
        // With two calls between frames, say A and then B, A is still pending here: it is dropped
        // unseen and the next frame takes B.
        unused = std::move(mPendingRender);
        mPendingRender = std::move(render);
        mChanged = true;
    }
    // Never shown, so no frame draws it.
    unused.reset();
    // Takes mMutex, hence the call after the block that holds mRenderMutex has closed.
    updateTimeLine();
}

void QZTextEffectInternal::removeBubble() {
    std::unique_ptr<TextRenderData> unused;
    std::lock_guard<std::mutex> lock(mRenderMutex);
    mBubblePackage.reset();
    // With the pending slot empty and mChanged set, the next prepareForFrame moves null into the
    // current render and falls back to plain text. Until then the current bubble stays untouched,
    // as a frame may be drawing it.
    unused = std::move(mPendingRender);
    mChanged = true;
}

std::unique_ptr<QZTextEffectInternal::TextRenderData>
QZTextEffectInternal::createRender(const std::shared_ptr<QZTextBubblePackage>& package) {
    RenderManager* manager = renderManager();
    Config* config = package->configObject();
    if (manager == nullptr || config == nullptr || !config->isValid()) {
        return nullptr;
    }
    // Composition names and asset keys carry the configuration's prefix, so
    // two loads of one template never share names.
    std::string textSource;
    {
        const std::string& text = config->configContent();
        rapidjson::Document document;
        if (TemplateJson::parse(document, text.data(), text.size()) == TemplateJson::kParsed) {
            const rapidjson::Value* name = rapidjson::Pointer("/bubble/text_source").Get(document);
            if (name != nullptr && name->IsString()) {
                // Asset keys in the loaded configuration are already prefixed, so the id must be
                // too: prefix "7_" and id "text" look for "7_text". A missing or non-string entry
                // leaves the name empty, and the bubble is refused below.
                textSource = config->prefix() + std::string(name->GetString(), name->GetStringLength());
            }
        }
    }
    AssetConfig* textAsset = nullptr;
    if (!textSource.empty()) {
        for (AssetConfig* asset : config->getAssets()) {
            // Type and key must both match; an asset of another type under the same key does not
            // count.
            if (asset != nullptr && asset->mAssetType == 6 && asset->mKey == textSource) {
                textAsset = asset;
                break;
            }
        }
    }
    if (textAsset == nullptr) {
        JWLogWarn("Text bubble template names no text asset as its \"/bubble/text_source\"");
        return nullptr;
    }

    std::unique_ptr<TextRenderData> data(new TextRenderData());
    // Shared ownership keeps the package, and the configuration it hands out, alive for as long as
    // this render exists, even after removeBubble has dropped the effect's own reference.
    // textRect() also reads its size from here.
    data->package = package;
    QZTemplateRender::Recipe recipe;
    recipe.errorText = "text bubble template error";
    recipe.makeMainComp = [](RenderManager* owner, const std::string& name) -> std::unique_ptr<RenderComp> {
        return std::make_unique<JwBubbleComp>(owner, name);
    };
    QZTemplateRender::Extras extras;
    // A key of its own for each build: the bubble on screen and the pending one that will replace
    // it are registered in the manager at the same time.
    extras.mainSourceKey = "bubble_m_" + Unique::getUniqueCounter();
    // The bubble's text asset is drawn by a provider of our own, which lays
    // out the track's text; the template's own text animation is left out.
    TextRenderData* target = data.get();
    extras.beforeAssets = [target, textAsset](RenderManager* owner, Config* from) {
        target->textProvider.reset(
            TextProviderFactory::createTextProvider(from->dataFile(textAsset->mTextAnim), owner, false));
        // Registered under the asset's own key, which is why this must happen before build makes
        // the asset sources: the template's compositions then find this source where they look for
        // the asset. The provider is passed as a raw pointer and stays owned by the render data.
        owner->createTextSource(target->textProvider.get(), textAsset->mKey, textAsset->mJson);
    };
    data->render = QZTemplateRender::build(manager, config, recipe, extras);
    // A template refused by build never reached its assets.
    if (data->render == nullptr || data->textProvider == nullptr) {
        return nullptr;
    }
    TextBuilder* original = data->textProvider->getTextBuilder();
    // The track's text is written into this copy, so the provider's original builder stays as the
    // template set it. setBuilder only borrows the copy, which the render data must therefore keep
    // until the provider is gone.
    data->textBuilder.reset(original != nullptr ? new TextBuilder(*original) : new TextBuilder(TextBuilder::LoadPerUse));
    data->textBuilder->setAdaptive(true, true);
    data->textProvider->setBuilder(data->textBuilder.get());
    return data;
}

// ---- Plain text (mRenderMutex held) ----

void QZTextEffectInternal::createPureText() {
    // The builder stands for the whole set: with one present, a repeated call keeps the existing
    // provider and source.
    if (mPureTextBuilder != nullptr) {
        return;
    }
    mPureTextBuilder.reset(new TextBuilder(TextBuilder::LoadPerUse));
    RenderManager* manager = renderManager();
    mPureTextProvider.reset(TextProviderFactory::createTextProvider(mPureTextBuilder.get(), manager, true));
    if (manager != nullptr) {
        mPureTextSourceKey =
            manager->createTextSource(mPureTextProvider.get(), "p_text_" + Unique::getUniqueCounter(), std::string());
    }
}

void QZTextEffectInternal::deletePureText() {
    if (mPureTextBuilder == nullptr) {
        return;
    }
    // Taken down in the reverse order of creation: the source draws with the provider, and the
    // provider borrows the builder.
    if (!mPureTextSourceKey.empty() && renderManager() != nullptr) {
        renderManager()->removeSource(mPureTextSourceKey, true);
    }
    mPureTextSourceKey.clear();
    mPureTextProvider.reset();
    mPureTextBuilder.reset();
}

// ---- Text animations ----

QZTextAnimationEffectImpl* QZTextEffectInternal::insertAnimation(std::unique_ptr<QZTextAnimationEffectImpl> effect,
                                                                  int index) {
    // The one gate for all three ways of adding: the callers ignore setResource's result, because
    // an effect that got no template is not valid and is deleted here.
    if (!effect->isValid()) {
        return nullptr;
    }
    QZTextAnimationEffectImpl* kept = effect.get();
    std::lock_guard<std::mutex> lock(mMutex);
    // With three effects, index 1 puts the new one between the first and the second, while -1, 3
    // or more appends it.
    if (index < 0 || static_cast<size_t>(index) >= mEffects.size()) {
        mEffects.push_back(std::move(effect));
    } else {
        mEffects.insert(std::next(mEffects.begin(), index), std::move(effect));
    }
    return kept;
}

QZTextAnimationEffectImpl* QZTextEffectInternal::addAnimation(const QZJWResource& resource, double duration,
                                                               int index) {
    auto effect = std::make_unique<QZTextAnimationEffectImpl>(mTrack);
    effect->setResource(resource, nullptr);
    effect->setDuration(duration);
    return insertAnimation(std::move(effect), index);
}

QZTextAnimationEffectImpl* QZTextEffectInternal::addAnimationByCopy(QZTextAnimationEffectImpl* effect, int index) {
    if (effect == nullptr) {
        return nullptr;
    }
    return insertAnimation(std::make_unique<QZTextAnimationEffectImpl>(mTrack, *effect), index);
}

QZTextAnimationEffectImpl* QZTextEffectInternal::addAnimationFromJson(const rapidjson::Value& value, int index) {
    return insertAnimation(std::make_unique<QZTextAnimationEffectImpl>(mTrack, value), index);
}

QZTextAnimationEffectImpl* QZTextEffectInternal::getAnimation(const std::string& uuid) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        if (effect->uuid() == uuid) {
            return effect.get();
        }
    }
    return nullptr;
}

// Appends to `out` without clearing it. The pointers outlive the lock, so the caller must not keep
// them past a removal.
void QZTextEffectInternal::getAnimations(std::vector<QZTextAnimationEffectImpl*>& out) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        out.push_back(effect.get());
    }
}

size_t QZTextEffectInternal::numAniamtions() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEffects.size();
}

bool QZTextEffectInternal::removeAnimation(const std::string& uuid) {
    // Moved out of the list under the lock and given up after it, so that the deferral does not
    // run with mMutex held.
    std::unique_ptr<QZTextAnimationEffectImpl> removed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mEffects.begin(); it != mEffects.end(); ++it) {
            if ((*it)->uuid() == uuid) {
                removed = std::move(*it);
                mEffects.erase(it);
                break;
            }
        }
    }
    if (removed == nullptr) {
        return false;
    }
    // The text source may still play its group until the next frame.
    QZDeferEffectDeletion(mTrack, std::move(removed));
    return true;
}

void QZTextEffectInternal::updateTimeLine() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& effect : mEffects) {
        // Each effect locks its own group mutex inside, so the order is mMutex first and the
        // effect's mutex second.
        effect->updateTimeLine();
    }
}

// ---- Frames (render thread) ----

int QZTextEffectInternal::prepareForFrame(const TimeUnit& time) {
    // One track-local time serves both the visibility test of the animators and the provider's
    // clock, so the two cannot disagree within a frame.
    const double local = mTrack != nullptr ? mTrack->speedTimeToLocal(time.seconds()) : time.seconds();
    bool changed = false;
    {
        // Declared before the lock, so the bubble that goes out is deleted after the mutex is
        // free, yet still on the render thread, as QZTemplateRender requires.
        std::unique_ptr<TextRenderData> replaced;
        std::lock_guard<std::mutex> lock(mRenderMutex);
        // Tests the render left by the previous frame. If frame 10 switches from plain text to a
        // bubble, the plain source survives frame 10, whose caller learns of the switch from the
        // returned flags, and is removed in frame 11.
        if (mCurrentRender != nullptr) {
            deletePureText();
        }
        changed = mChanged;
        if (mChanged) {
            // A bubble that gave no render, like no bubble, leaves the
            // text plain.
            replaced = std::move(mCurrentRender);
            mCurrentRender = std::move(mPendingRender);
        }
        if (mCurrentRender == nullptr) {
            createPureText();
        }
        mChanged = false;
    }

    int flags = 0;
    std::string ids;
    std::vector<TextAnimatorGroup*> groups;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& effect : mEffects) {
            if (effect->prepare()) {
                // Needed beside the id comparison below: a new template on the same effect keeps
                // its uuid, so the ids look unchanged although prepare() has replaced the group
                // the provider points to.
                flags |= kAnimatorsChanged;
            }
            // Only the group taken over above: a pending one that arrives
            // meanwhile is the host's until the next frame.
            TextAnimatorGroup* group = effect->playingGroup();
            if (group != nullptr && group->isValid() && group->isVisibleAtTime(local)) {
                // The ids of the visible effects in list order form the signature of this frame.
                // Effects A and B give "A|B|"; once B's time has passed it is "A|", which differs
                // from the last frame's and sets kAnimatorsChanged.
                ids += effect->uuid() + "|";
                groups.push_back(group);
            }
        }
    }
    if (changed) {
        flags |= kRenderChanged;
    }
    if (ids != mAnimatorIds) {
        flags |= kAnimatorsChanged;
    }

    std::lock_guard<std::mutex> lock(mRenderMutex);
    TextSourceProvider* provider =
        mCurrentRender != nullptr ? mCurrentRender->textProvider.get() : mPureTextProvider.get();
    // kRenderChanged alone is reason enough: a provider just taken over has not been given these
    // groups, even if the ids are the same. An empty list is passed too, which is how the last
    // animation is taken off the text.
    if (flags != 0) {
        mAnimatorIds = ids;
        if (provider != nullptr) {
            provider->setAnimators(groups);
        }
    }
    if (provider != nullptr) {
        provider->setCurrentTime(local);
    }
    return flags;
}

QZTextEffectInternal::TextRenderData* QZTextEffectInternal::currentBubbleDataLocked() const {
    if (mBubblePackage == nullptr) {
        return nullptr;
    }
    // The pending render comes first, so that text set by the host lands in the bubble about to be
    // shown. prepareForFrame uses the current one instead, since that is what gets drawn.
    return mPendingRender != nullptr ? mPendingRender.get() : mCurrentRender.get();
}

QZTextEffectInternal::TextRenderData* QZTextEffectInternal::getCurrentBubbleData() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return currentBubbleDataLocked();
}

TextSourceProvider* QZTextEffectInternal::getCurrentProvider() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (TextRenderData* data = currentBubbleDataLocked()) {
        return data->textProvider.get();
    }
    // Null until createPureText has run, in a frame or through getCurrentTextBuilder; this getter
    // does not create it.
    return mPureTextProvider.get();
}

TextBuilder* QZTextEffectInternal::getCurrentTextBuilder() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (TextRenderData* data = currentBubbleDataLocked()) {
        return data->textBuilder.get();
    }
    // Made on demand, so that the host can set the text before the first frame is prepared.
    createPureText();
    return mPureTextBuilder.get();
}

std::string QZTextEffectInternal::getCurrentSourceId() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (TextRenderData* data = currentBubbleDataLocked()) {
        return data->bubbleSourceKey();
    }
    return mPureTextSourceKey;
}

Rect QZTextEffectInternal::textRect() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    if (TextRenderData* data = currentBubbleDataLocked()) {
        // A bubble answers with its template's declared size, however long the text is: a 300 by
        // 200 template gives Rect(0, 0, 300, 200). Plain text is measured by its provider.
        const QZResourceData& record = data->package->resourceData();
        return Rect(0.0f, 0.0f, static_cast<float>(record.width), static_cast<float>(record.height));
    }
    if (mPureTextProvider != nullptr) {
        return mPureTextProvider->getTextRect();
    }
    return Rect();
}

void QZTextEffectInternal::unprepare() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    // Only the current render can have been prepared for drawing; a pending one has not reached a
    // frame yet.
    if (mCurrentRender != nullptr && mCurrentRender->bubbleComp() != nullptr) {
        mCurrentRender->bubbleComp()->unprepare();
    }
}

// ---- Document ----

void QZTextEffectInternal::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    const rapidjson::Value* bubble = rapidjson::Pointer("/bubble").Get(value);
    // A document without a bubble leaves the present one in place, and the animations below are
    // added to those already in the list, so a clean load needs a fresh object.
    if (bubble != nullptr && bubble->IsObject()) {
        setBubble(QZPackage::createResourceFromJson(*bubble, mTrack != nullptr ? mTrack->editManager() : nullptr,
                                                    mTrack != nullptr ? "Track " + mTrack->trackId() : std::string()));
    }
    const rapidjson::Value* list = rapidjson::Pointer("/t_anims").Get(value);
    if (list != nullptr && list->IsArray()) {
        for (const rapidjson::Value& element : list->GetArray()) {
            if (addAnimationFromJson(element, -1) == nullptr) {
                JWLogWarn("Text track %s: a \"t_anims\" element gave no text animation; it is dropped",
                          mTrack != nullptr ? mTrack->trackId().c_str() : "?");
            }
        }
    }
}

void QZTextEffectInternal::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        if (mBubblePackage != nullptr) {
            writer.Key("bubble");
            mBubblePackage->toJson(writer);
        }
    }
    writer.Key("t_anims");
    writer.StartArray();
    // The list is copied under mMutex and written after its release, so the effects must not be
    // removed while the document is being written.
    std::vector<QZTextAnimationEffectImpl*> effects;
    getAnimations(effects);
    for (QZTextAnimationEffectImpl* effect : effects) {
        effect->toJson(writer);
    }
    writer.EndArray();
    writer.EndObject();
}

} // namespace QZEdit
