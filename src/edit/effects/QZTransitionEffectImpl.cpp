#include "edit/effects/QZTransitionEffectImpl.h"

#include "edit/resources/QZPackage.h"
#include "foundation/Log.h"

namespace QZEdit {

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track) : QZEffectKind(track) {}

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track, const QZTransitionEffectImpl& other)
    : QZEffectKind(track, other) {}

QZTransitionEffectImpl::~QZTransitionEffectImpl() = default;

bool QZTransitionEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    QZJW_ERROR_CODE code = QZJW_ERROR_INVALID_RESOURCE;
    if (resource.isValid() && resource.resourceType() != QZJWResourceTypeTransition) {
        code = QZJW_ERROR_WRONG_RESOURCE_TYPE;
    }
    if (error != nullptr) {
        *error = code;
    }
    return false;
}

QZJWResource QZTransitionEffectImpl::resource() const {
    return mPackage != nullptr ? QZJWResource(mPackage->resource()) : QZJWResource();
}

void QZTransitionEffectImpl::removeResource() {
    mPackage.reset();
    setDuration(0.0);
}

void QZTransitionEffectImpl::loadFromJson(const rapidjson::Value& value) {
    if (value.IsObject()) {
        Orvane::Core::JWLogWarn("Transition skipped: its package kind cannot be loaded");
    }
}

void QZTransitionEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writer.Key("dur");
    writer.Double(duration());
    if (mPackage != nullptr) {
        writer.Key("pack");
        mPackage->toJson(writer);
    }
    writer.EndObject();
}

void QZTransitionEffectImpl::draw(const Orvane::Core::TimeUnit&, Orvane::Core::RenderComp*) {}

} // namespace QZEdit
