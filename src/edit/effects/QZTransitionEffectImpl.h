// The transition from a media track into the next track of its group: the
// blend of the outgoing and incoming pictures over the transition's length,
// drawn by a transition package's template. It ends at the track's end.
// Without a package it is not valid and the composite draws the two tracks
// plainly.
#pragma once

#include <memory>

#include <rapidjson/document.h>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/resources/QZJWResource.h"

namespace Orvane {
namespace Core {
class RenderComp;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZTransitionEffectImpl : public QZBaseEffectImpl {
public:
    // Follow and extend type 2: with its start of 0 it ends at the track's
    // end, one template run over its length.
    explicit QZTransitionEffectImpl(QZRenderTrackImpl* track);
    QZTransitionEffectImpl(QZRenderTrackImpl* track, const QZTransitionEffectImpl& other);
    // The base's defaults, then the object.
    QZTransitionEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value);
    ~QZTransitionEffectImpl() override;

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;
    QZPackage* package() override { return mPackage.get(); }
    // -201 for an invalid resource, -202 for one of another type. No
    // transition package can be built yet, so a valid transition resource
    // is refused as unusable (-201) too.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    QZJWResource resource() const;
    // Drops the package; the length becomes 0.
    void removeResource();
    // {"base": {...}, "tran": {"pack": {...}}}; a "pack" that cannot be
    // rebuilt is kept and written back as it was read.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

    // The outgoing and incoming pictures of the next draw.
    void setFirstTexture(Orvane::Core::GLTexture texture) { mFirst = texture; }
    void setSecondTexture(Orvane::Core::GLTexture texture) { mSecond = texture; }
    // Draws the blend at a track time into the composition's textures, so
    // that the result is its read texture.
    virtual void draw(const Orvane::Core::TimeUnit& time, Orvane::Core::RenderComp* comp);

protected:
    Orvane::Core::GLTexture mFirst;
    Orvane::Core::GLTexture mSecond;
    std::unique_ptr<QZPackage> mPackage;
};

} // namespace QZEdit
