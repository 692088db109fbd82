#include "edit/effects/QZTransitionEffectImpl.h"

#include "edit/resources/QZPackage.h"
#include "edit/tracks/QZRenderTrackImpl.h"

namespace QZEdit {

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track)
    : QZBaseEffectImpl(track, QZJWEffectTypeTransition) {
    setEffectFollowType(QZJWEffectTimeFollowTypeEnd);
    setEffectExtendType(QZJWEffectTimeExtendTypeStretch);
}

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track, const QZTransitionEffectImpl& other)
    : QZBaseEffectImpl(track, other) {
    setResource(other.resource(), nullptr);
}

QZTransitionEffectImpl::QZTransitionEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeTransition) {
    QZTransitionEffectImpl::loadFromJson(value);
}

QZTransitionEffectImpl::~QZTransitionEffectImpl() = default;

QZBaseEffectImpl* QZTransitionEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZTransitionEffectImpl(track, *this);
}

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
    dropUnusablePack();
    setDuration(0.0);
}

void QZTransitionEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    loadPack(value, "tran", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
}

void QZTransitionEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("tran");
    writer.StartObject();
    writePack(writer, mPackage.get());
    writer.EndObject();
    writer.EndObject();
}

void QZTransitionEffectImpl::draw(const Orvane::Core::TimeUnit&, Orvane::Core::RenderComp*) {}

} // namespace QZEdit
