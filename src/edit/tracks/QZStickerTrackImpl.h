// The edit's visual track for a sticker: a small animated template folder
// whose main composition, built in the edit's render manager with the
// template's other compositions and assets, is the track's content.
//
// A new sticker is built on the host's thread by setResource and swapped in
// by the render thread at the next frame, which then removes the old one's
// compositions and sources. A host's replace description for the sticker's
// replaceable assets is applied once, on the render thread, to the sticker
// shown; what it creates goes with that sticker. The description is the
// host's alone: the project document does not keep it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "edit/resources/QZTemplateKindPackage.h"
#include "edit/tracks/QZRenderTrackImpl.h"

namespace QZEdit {

class QZTemplateRender;

class QZStickerTrackImpl : public QZRenderTrackImpl, public virtual QZJWStickerTrack {
public:
    // Returns the image file made for a text replacement and whether it
    // handled the text.
    using TextImageCallback = std::function<std::pair<std::string, bool>(const rapidjson::Value&)>;

    // `duration` 0 gives a 3-second track.
    QZStickerTrackImpl(QZCompositeImpl* composite, const QZJWResource& resource, double duration);
    // Copies loop, whatever the loop flag of `other`.
    QZStickerTrackImpl(QZCompositeImpl* composite, QZStickerTrackImpl* other);
    QZStickerTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value);
    ~QZStickerTrackImpl() override;

    // -201 for an invalid resource, a template that cannot be built or a
    // length that is no finite number, -202 for a resource that is no
    // sticker; the track is unchanged then. A length of 0 or less gives 3 s.
    bool setResource(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error);
    QZJWResource resource() override;
    bool isValid() override;
    double trackSourceDuration() const override;
    void setLoop(bool loop) override;

    // The JSON text of each "assets" entry of the sticker that the host may
    // replace; empty without a sticker.
    std::vector<std::string> getReplaceableAssets();
    // Applied at the next frame; a later description before that frame
    // takes the place of this one.
    void replaceWithJson(const std::string& json, TextImageCallback callback);
    // The main composition of the sticker about to be shown, else of the
    // one shown; null without either.
    Orvane::Core::RenderComp* getCurrentRender();

    // Render-track operations.
    // False while there is no sticker to show.
    bool visibleAtCurrentTime() override;
    bool showsAtCurrentTime() const override;
    void preparePropertyForFrame(const Orvane::Core::TimeUnit& t) override;
    Orvane::Core::AVSource* layerOriginSource() override;
    void generateSourceTime(const Orvane::Core::TimeUnit& t,
                            std::map<std::string, std::vector<double>>& times) override;
    void toJson(QZJsonWriter& writer) override;
    void loadTrackFromJson(const rapidjson::Value& value) override;
    QZRenderTrackImpl* clone() override;
    QZJWTrack* copyInto(QZCompositeImpl* target) override;

private:
    std::unique_ptr<QZTemplateRender> createRender(QZStickerPackage* package);
    // Render thread: makes a sticker built by setResource the one shown.
    void prepareRender();
    void applyReplacement();
    // The loop flag onto the main source of `render` as its loop mode.
    void applyLoop(QZTemplateRender* render, bool loop);

    std::atomic<bool> mNewRenderPending{false};
    // Set by the render thread once it draws the track and so points the
    // layer itself.
    bool mLayerTakenOver = false;
    std::unique_ptr<QZTemplateRender> mCurrentRender;
    std::unique_ptr<QZTemplateRender> mPendingRender;
    // Guards the renders, the package, the replacement and the flag above.
    mutable std::mutex mRenderMutex;
    std::unique_ptr<QZStickerPackage> mPackage;
    std::string mReplaceJson;
    TextImageCallback mTextImageCallback;
};

} // namespace QZEdit
