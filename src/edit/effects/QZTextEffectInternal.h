// What a text track's text is drawn as, and which text animations move its
// characters. Without a bubble the text is plain: a builder drawn by a text
// source of its own ("p_text_<n>"). With a bubble the text sits inside a
// bubble template loaded into the edit's render manager: the template asset
// the bubble names as its text source draws the track's text, and the track
// shows the template's main composition ("bubble_m_<n>"), looping, instead.
// Either way the track's text animation effects supply the animator groups
// that the current text source plays.
//
// The text track calls prepareForFrame once a frame and, when the result has
// bit 1, points its layer at getCurrentSourceId(); any result other than 0
// means the text needs laying out again (bit 2: the playing animator groups
// changed).
//
// Threads: host calls (bubble, animation list, JSON) may come from any
// thread; prepareForFrame, unprepare and deferred deletions run on the render
// thread. A bubble is built on the caller's thread as pending and taken over
// at the next frame. mRenderMutex guards the bubble, the renders and the
// plain-text objects; mMutex guards the animation list. The two are never
// held together.
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/resources/QZJWResource.h"
#include "edit/resources/QZTemplateKindPackage.h"
#include "edit/values/QZJsonWriter.h"
#include "foundation/Rect.h"
#include "foundation/TimeUnit.h"

namespace Orvane {
namespace Core {
class RenderManager;
class TextBuilder;
class TextSourceProvider;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class JwBubbleComp;
class QZRenderTrackImpl;
class QZTemplateRender;
class QZTextAnimationEffectImpl;

class QZTextEffectInternal {
public:
    // Change flags of prepareForFrame.
    enum : int {
        // The render changed: the layer shows getCurrentSourceId() now.
        kRenderChanged = 1,
        // The animator groups handed to the text source changed.
        kAnimatorsChanged = 2,
    };

    // One bubble template loaded into the render manager. Deleting it takes
    // its compositions and sources out of the manager.
    struct TextRenderData {
        TextRenderData();
        ~TextRenderData();
        TextRenderData(const TextRenderData&) = delete;
        TextRenderData& operator=(const TextRenderData&) = delete;

        // Null when the template had no composition of its main name.
        JwBubbleComp* bubbleComp() const;
        // Every composition and source the render registered.
        const std::vector<std::string>& compNames() const;
        const std::vector<std::string>& sourceKeys() const;
        // The composition source over bubbleComp: "bubble_m_<n>".
        const std::string& bubbleSourceKey() const;

        // Shared, so that a bubble replaced while this render is still
        // shown stays alive as long as the render.
        std::shared_ptr<QZTextBubblePackage> package;
        // The text layout inside the bubble (adaptive size on).
        std::unique_ptr<Orvane::Core::TextBuilder> textBuilder;
        // The source of the template's text asset; draws textBuilder.
        std::unique_ptr<Orvane::Core::TextSourceProvider> textProvider;
        // The template's compositions and sources; released first.
        std::unique_ptr<QZTemplateRender> render;
    };

    // `track` is the text track (as its render-track base): its edit gives
    // the render manager, its speed maps times to local ones.
    explicit QZTextEffectInternal(QZRenderTrackImpl* track);
    // For `track`, the bubble and text animations of `other`.
    QZTextEffectInternal(QZRenderTrackImpl* track, QZTextEffectInternal& other);
    ~QZTextEffectInternal();
    QZTextEffectInternal(const QZTextEffectInternal&) = delete;
    QZTextEffectInternal& operator=(const QZTextEffectInternal&) = delete;

    bool hasBubble();
    QZTextBubblePackage* bubblePackage();
    // An invalid resource, or one that is no text bubble, changes nothing. A
    // bubble whose template cannot frame the text is kept (and saved) but
    // the text stays plain.
    void setBubble(const QZJWResource& resource);
    // The current bubble stays on screen until the next frame.
    void removeBubble();

    // Null (and nothing added) when the effect gets no template. A negative
    // index, or one past the end, appends.
    QZTextAnimationEffectImpl* addAnimation(const QZJWResource& resource, double duration, int index);
    QZTextAnimationEffectImpl* addAnimationByCopy(QZTextAnimationEffectImpl* effect, int index);
    QZTextAnimationEffectImpl* addAnimationFromJson(const rapidjson::Value& value, int index);
    QZTextAnimationEffectImpl* getAnimation(const std::string& uuid);
    // Appends; does not clear `out`.
    void getAnimations(std::vector<QZTextAnimationEffectImpl*>& out);
    size_t numAniamtions();
    // Out of the list at once; deleted on the render thread at the next draw.
    bool removeAnimation(const std::string& uuid);
    void updateTimeLine();

    // Render thread, once a frame: swaps in a pending bubble, keeps plain
    // text and bubble exclusive, hands the visible animator groups to the
    // current text source and sets its time. Returns kRenderChanged |
    // kAnimatorsChanged bits.
    int prepareForFrame(const Orvane::Core::TimeUnit& time);

    // Null without a bubble render; else the pending one, else the current.
    TextRenderData* getCurrentBubbleData();
    Orvane::Core::TextSourceProvider* getCurrentProvider();
    // Makes the plain text objects when there is no bubble render.
    Orvane::Core::TextBuilder* getCurrentTextBuilder();
    std::string getCurrentSourceId();
    // With a bubble render, the template's size at the origin; else the
    // plain text's box; empty before there is either.
    Orvane::Core::Rect textRect();
    void unprepare();

    // {"bubble": pack, "t_anims": [...]}; "bubble" only with a bubble.
    void loadFromJson(const rapidjson::Value& value);
    void toJson(QZJsonWriter& writer);

private:
    Orvane::Core::RenderManager* renderManager();
    std::unique_ptr<TextRenderData> createRender(const std::shared_ptr<QZTextBubblePackage>& package);
    TextRenderData* currentBubbleDataLocked() const;
    // Plain text objects; mRenderMutex held.
    void createPureText();
    void deletePureText();
    QZTextAnimationEffectImpl* insertAnimation(std::unique_ptr<QZTextAnimationEffectImpl> effect, int index);

    QZRenderTrackImpl* mTrack;
    // Set once, by whichever thread first finds the track in an edit.
    std::atomic<Orvane::Core::RenderManager*> mRenderManager{nullptr};

    // Guards everything down to mEffects.
    std::mutex mRenderMutex;
    std::shared_ptr<QZTextBubblePackage> mBubblePackage;
    std::unique_ptr<Orvane::Core::TextBuilder> mPureTextBuilder;
    std::unique_ptr<Orvane::Core::TextSourceProvider> mPureTextProvider;
    std::string mPureTextSourceKey;
    // The bubble was set or removed since the last frame.
    bool mChanged = true;
    std::unique_ptr<TextRenderData> mCurrentRender;
    std::unique_ptr<TextRenderData> mPendingRender;

    // Guards mEffects.
    std::mutex mMutex;
    std::list<std::unique_ptr<QZTextAnimationEffectImpl>> mEffects;
    // Render thread: the uuids (each followed by "|") of the effects whose
    // groups the text source plays.
    std::string mAnimatorIds;
};

} // namespace QZEdit
