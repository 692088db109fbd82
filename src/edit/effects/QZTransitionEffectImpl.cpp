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
    if (!value.IsObject()) {
        return;
    }
    auto tran = value.FindMember("tran");
    if (tran == value.MemberEnd() || !tran->value.IsObject()) {
        return;
    }
    auto pack = tran->value.FindMember("pack");
    if (pack == tran->value.MemberEnd() || !pack->value.IsObject()) {
        return;
    }
    QZEditManagerInternal* manager = mTrack != nullptr ? mTrack->editManager() : nullptr;
    const QZJWResource resource = QZPackage::createResourceFromJson(pack->value, manager);
    if (setResource(resource, nullptr)) {
        dropUnusablePack();
    } else {
        keepUnusablePack(pack->value);
    }
}

void QZTransitionEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("tran");
    writer.StartObject();
    if (mPackage != nullptr) {
        writer.Key("pack");
        mPackage->toJson(writer);
    } else {
        writeUnusablePack(writer);
    }
    writer.EndObject();
    writer.EndObject();
}

void QZTransitionEffectImpl::draw(const Orvane::Core::TimeUnit&, Orvane::Core::RenderComp*) {}

} // namespace QZEdit
