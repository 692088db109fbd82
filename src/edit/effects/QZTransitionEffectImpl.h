// The transition from a media track into the next track of its group: the
// blend of the outgoing and incoming pictures over the transition's length,
// drawn by a transition package's template. Without a package it is not
// valid and the composite draws the two tracks plainly.
#pragma once

#include <memory>

#include <rapidjson/document.h>

#include "edit/effects/QZEffectKind.h"
#include "edit/resources/QZJWResource.h"

namespace Orvane {
namespace Core {
class RenderComp;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZPackage;

class QZTransitionEffectImpl : public QZEffectKind<QZJWTransitionEffect, QZTransitionEffectImpl> {
public:
    explicit QZTransitionEffectImpl(QZRenderTrackImpl* track);
    QZTransitionEffectImpl(QZRenderTrackImpl* track, const QZTransitionEffectImpl& other);
    ~QZTransitionEffectImpl() override;

    bool isValid() override { return package() != nullptr; }
    // -201 for an invalid resource, -202 for one of another type. No
    // transition package can be built yet, so a valid transition resource
    // is refused as unusable (-201) too.
    bool setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error);
    QZPackage* package() const { return mPackage.get(); }
    QZJWResource resource() const;
    // Drops the package; the length becomes 0.
    void removeResource();
    void loadFromJson(const rapidjson::Value& value);
    void toJson(QZJsonWriter& writer) override;
    void updateTimeLine() {}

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
