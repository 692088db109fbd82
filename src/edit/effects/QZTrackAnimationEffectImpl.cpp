/*
 * Turns a template's table of per-frame transforms into the transform a layer has at a given time.
 * A resource becomes a package, the package's JSON fills mOriginal, mOriginal scaled to the
 * track's width gives mRescaled, and each drawn frame is interpolated from mRescaled. Loading and
 * size changes only raise mRescaleStale; the next use of the rescaled table lowers it and
 * rebuilds. mPackageMutex is not recursive, so the steps take it one after another and must not
 * call each other while holding it.
 */
#include "edit/effects/QZTrackAnimationEffectImpl.h"

#include <cmath>

#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Euler.h"
#include "foundation/JsonRead.h"
#include "foundation/MathUtils.h"
#include "foundation/Quaternion.h"
#include "template/Config.h"
#include "template/TemplateJson.h"

namespace QZEdit {

using Orvane::Core::TransformManager;
using Orvane::Core::Vec3;

QZTrackAnimationEffectImpl::QZTrackAnimationEffectImpl(QZRenderTrackImpl* track, const QZJWResource& resource,
                                                       double duration)
    : QZBaseEffectImpl(track, QZJWEffectTypeTrackAnimation) {
    setDuration(duration);
    // A refused resource leaves the effect without a package instead of failing the construction;
    // the manager's add methods then return null.
    setResource(resource, nullptr);
}

QZTrackAnimationEffectImpl::QZTrackAnimationEffectImpl(QZRenderTrackImpl* track,
                                                       const QZTrackAnimationEffectImpl& other)
    : QZBaseEffectImpl(track, other) {
    // resource() is not const because it locks the mutex, hence the cast; the source's package is
    // only read.
    auto& source = const_cast<QZTrackAnimationEffectImpl&>(other);
    QZJWResource* resource = source.resource();
    // The copy builds a package and tables of its own from the source's resource, so the two
    // effects share nothing that either could replace.
    setResource(resource != nullptr ? QZJWResource(*resource) : QZJWResource(), nullptr);
}

QZTrackAnimationEffectImpl::QZTrackAnimationEffectImpl(QZRenderTrackImpl* track, const rapidjson::Value& value)
    : QZBaseEffectImpl(track, QZJWEffectTypeTrackAnimation) {
    QZTrackAnimationEffectImpl::loadFromJson(value);
}

QZTrackAnimationEffectImpl::~QZTrackAnimationEffectImpl() = default;

QZBaseEffectImpl* QZTrackAnimationEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    return new QZTrackAnimationEffectImpl(track, *this);
}

QZPackage* QZTrackAnimationEffectImpl::package() {
    std::lock_guard<std::mutex> lock(mPackageMutex);
    return mPackage.get();
}

// The pointer leads into the package and outlives the lock: it holds only until the next
// successful setResource replaces the package.
QZJWResource* QZTrackAnimationEffectImpl::resource() {
    std::lock_guard<std::mutex> lock(mPackageMutex);
    return mPackage != nullptr ? &mPackage->resource() : nullptr;
}

double QZTrackAnimationEffectImpl::templateDuration() {
    std::lock_guard<std::mutex> lock(mPackageMutex);
    return mPackage != nullptr ? mPackage->resourceData().duration : 0.0;
}

// The checks and the building of the package work on locals, without the mutex, so drawing goes on
// with the old package meanwhile and a failure has nothing to undo.
bool QZTrackAnimationEffectImpl::setResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    QZJW_ERROR_CODE code = QZJW_ERROR_NONE;
    if (!resource.isValid()) {
        code = QZJW_ERROR_INVALID_RESOURCE;
    } else if (resource.resourceType() != QZJWResourceTypeTrackAnimation) {
        code = QZJW_ERROR_WRONG_RESOURCE_TYPE;
    }
    std::unique_ptr<QZPackage> made;
    if (code == QZJW_ERROR_NONE) {
        made.reset(QZPackage::createPackageFromResource(resource, nullptr));
        if (made == nullptr) {
            code = QZJW_ERROR_INVALID_RESOURCE;
        }
    }
    if (error != nullptr) {
        *error = code;
    }
    if (code != QZJW_ERROR_NONE) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mPackageMutex);
        // The cast relies on the resource type checked above; release() passes the ownership on to
        // mPackage.
        mPackage.reset(static_cast<QZTrackAnimationPackage*>(made.release()));
    }
    dropUnusablePack();
    // Called after the block above has ended, since it locks the same mutex itself.
    loadAnimationData();
    return true;
}

// Takes the lock twice, once to copy out the text and the frame rate and once to fill the table,
// so that a draw does not wait for the JSON to be parsed.
void QZTrackAnimationEffectImpl::loadAnimationData() {
    std::string text;
    double fps = 0.0;
    {
        std::lock_guard<std::mutex> lock(mPackageMutex);
        if (mPackage == nullptr) {
            return;
        }
        text = mPackage->configContent();
        fps = mPackage->configObject()->frameRate();
    }
    rapidjson::Document document;
    if (Orvane::Core::TemplateJson::parse(document, text.data(), text.size()) !=
            Orvane::Core::TemplateJson::kParsed ||
        !document.IsObject()) {
        return;
    }
    auto transform = document.FindMember("transform");
    if (transform == document.MemberEnd() || !transform->value.IsObject()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mPackageMutex);
        mFps = fps;
        mOriginal.clear();
        long long start = 0;
        for (const auto& member : transform->value.GetObject()) {
            const std::string key(member.name.GetString(), member.name.GetStringLength());
            if (key == "index") {
                Orvane::Core::Json::whole(member.value, start);
            } else if (key == "value" && member.value.IsArray()) {
                mOriginal.load(member.value, nullptr);
            }
        }
        // JSON members come in any order, so the index is kept aside and applied after the loop,
        // when clear() and load() are done. It stays 0 when the template has no "index".
        mOriginal.setStartIndex(start);
    }
    // Raised only once mOriginal is complete. Raised earlier, a draw could lower it and rescale
    // the old table, and the new one would never be picked up.
    mRescaleStale = true;
}

TransformManager& QZTrackAnimationEffectImpl::rescaleTransform() {
    // Reading and lowering the flag is one step, before the rebuild: a change that arrives during
    // the rebuild raises it again and is not lost.
    if (mRescaleStale.exchange(false)) {
        generateRescaleTransform();
    }
    return mRescaled;
}

void QZTrackAnimationEffectImpl::generateRescaleTransform() {
    std::lock_guard<std::mutex> lock(mPackageMutex);
    // Emptied before the checks, so that each early return below leaves an empty table, for which
    // processTransformData writes nothing.
    mRescaled.clear();
    mRescaled.setStartIndex(mOriginal.startIndex());
    if (mPackage == nullptr || mTrack == nullptr) {
        return;
    }
    const QZResourceData& record = mPackage->resourceData();
    // A template without width has no scale: the track keeps still.
    if (record.width <= 0) {
        return;
    }
    // One factor for both axes keeps the motion's proportions: a template 720 wide on a track 1080
    // wide gives s = 1.5, whatever the heights.
    const float s = static_cast<float>(mTrack->width(false)) / static_cast<float>(record.width);
    // Positions centred on the template's frame, anchors on the animated
    // asset when the template names its size.
    const float px = -static_cast<float>(record.width) / 2.0f;
    const float py = -static_cast<float>(record.height) / 2.0f;
    float ax = px;
    float ay = py;
    if (mPackage->assetWidth() > 0 && mPackage->assetHeight() > 0) {
        ax = -static_cast<float>(mPackage->assetWidth()) / 2.0f;
        ay = -static_cast<float>(mPackage->assetHeight()) / 2.0f;
    }
    for (const auto& entry : mOriginal.transforms()) {
        const TransformManager::TransformData& from = *entry.second;
        // The table's keys count from the start index, which processTransformData subtracts before
        // its lookup, so it is added back here.
        TransformManager::TransformData* to = mRescaled.createDataAtTime(entry.first + mRescaled.startIndex());
        to->setAnchor(Vec3((from.anchor().x + ax) * s, (from.anchor().y + ay) * s, 0.0f));
        // With s = 1.5 and a template width of 720, a position x of 540 becomes (540 - 360) x 1.5
        // = 270, and the centre, 360, becomes 0.
        to->setPosition(Vec3((from.position().x + px) * s, (from.position().y + py) * s, 0.0f));
        // Scale, rotation and opacity do not depend on the frame's size, so s is left out. The
        // result is flat: z offsets are 0 and only the turn about z is kept.
        to->setScale(Vec3(from.scale().x, from.scale().y, 1.0f));
        to->setRotation(Vec3(0.0f, 0.0f, from.rotation().z));
        to->setAlpha(from.alpha());
    }
}

namespace {

void applyEntry(const TransformManager::TransformData& entry, TransformManager& target) {
    target.setAlphaAtTime(entry.alpha(), 0);
    target.setAnchorAtTime(entry.anchor(), 0);
    target.setPositionAtTime(entry.position(), 0);
    target.setScaleAtTime(entry.scale(), 0);
    target.setRotationAtTime(entry.rotation(), 0);
}

} // namespace

void QZTrackAnimationEffectImpl::processTransformData(double seconds, TransformManager* target) {
    // Comes before the lock because generateRescaleTransform takes the same mutex.
    if (mRescaleStale.exchange(false)) {
        generateRescaleTransform();
    }
    std::lock_guard<std::mutex> lock(mPackageMutex);
    auto& table = mRescaled.transforms();
    if (target == nullptr || table.empty()) {
        return;
    }
    // Seconds become a frame relative to the start index: at 30 frames a second and index 10, 0.5
    // s gives 15 - 10 = 5.
    const double key = seconds * mFps - static_cast<double>(mRescaled.startIndex());
    // The first frame at or after `key`, found in the ordered table rather
    // than walked to on every frame drawn.
    auto next = table.end();
    // A key at or before the first entry takes that entry; the negated test sends a NaN key there
    // too.
    if (!(key > static_cast<double>(table.begin()->first))) {
        next = table.begin();
    } else if (key <= static_cast<double>(table.rbegin()->first)) {
        // The table may have gaps: with frames 4 and 8, key 4.3 looks up 5 and finds 8. As key is
        // no greater than the last frame, an entry is always found.
        next = table.lower_bound(static_cast<long long>(std::ceil(key)));
    }
    // Past the last frame the track holds the last transform.
    if (next == table.end()) {
        applyEntry(*table.rbegin()->second, *target);
        return;
    }
    // Keys within a hundredth of a frame take that frame as it is.
    if (next == table.begin() || std::fabs(key - static_cast<double>(next->first)) < 0.01) {
        applyEntry(*next->second, *target);
        return;
    }
    auto previous = std::prev(next);
    const TransformManager::TransformData& p = *previous->second;
    const TransformManager::TransformData& n = *next->second;
    // Key 4.3 between frames 4 and 8 gives r = 0.3 / 4 = 0.075. The two keys differ, so the
    // divisor is at least 1.
    const float r = static_cast<float>((key - static_cast<double>(previous->first)) /
                                       static_cast<double>(next->first - previous->first));
    target->setAlphaAtTime(Orvane::Core::Lerp(p.alpha(), n.alpha(), r), 0);
    target->setAnchorAtTime(Orvane::Core::Lerp(p.anchor(), n.anchor(), r), 0);
    target->setPositionAtTime(Orvane::Core::Lerp(p.position(), n.position(), r), 0);
    target->setScaleAtTime(Orvane::Core::Lerp(p.scale(), n.scale(), r), 0);
    // Turns that differ by no more than 0.1 take the next frame's rotation as it is; larger ones
    // are blended as quaternions.
    if (std::fabs(p.rotation().z - n.rotation().z) <= 0.1f) {
        target->setRotationAtTime(n.rotation(), 0);
    } else {
        const Orvane::Core::Quaternion q = Orvane::Core::Quaternion::lerp(p.quaternion(), n.quaternion(), r);
        Orvane::Core::Euler euler;
        euler.setWithQuaternion(q, Orvane::Core::Euler::Unset);
        // The blended angle is in radians, and 57.29578 (180 / pi) makes it degrees.
        target->setRotationAtTime(Vec3(0.0f, 0.0f, euler.z * 57.29578f), 0);
    }
}

void QZTrackAnimationEffectImpl::loadFromJson(const rapidjson::Value& value) {
    QZBaseEffectImpl::loadFromJson(value);
    // The pack goes through setResource, so a loaded effect passes the same checks and fills its
    // tables the same way as one given by the host.
    loadPack(value, "t_anim", [this](const QZJWResource& resource) { return setResource(resource, nullptr); });
}

void QZTrackAnimationEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("t_anim");
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mPackageMutex);
        // Locked so that setResource cannot replace the package while it is written.
        writePack(writer, mPackage.get());
    }
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit
