/*
 * Holds transforms by frame key and answers, for a frame, with one property or a composed matrix.
 * load, loadNewData and the AtTime setters fill an ordered map whose keys are frames less
 * mStartIndex; the queries go through lookup, which yields one entry, or two neighbours and a
 * weight to blend them by. Each entry caches its own matrices and drops them when a property in
 * them changes, while blended matrices are made anew on each call. Changes also raise a revision
 * counter shared by all managers, which lets a holder of derived results notice that something
 * moved.
 */
#include "template/TransformManager.h"

#include "foundation/CoordinateConversion.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <iterator>

#include "foundation/Euler.h"
#include "template/TemplateDataFiles.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// One count for all managers, so a change in one of them also raises it for the others. Relaxed
// order is enough to count, but a reader must not take a new value as proof that other memory is
// visible to it.
std::atomic<uint64_t> gRevision{0};

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Reads an array of two or three numbers; two give z = defaultZ.
bool readVec3(const rapidjson::Value& value, float defaultZ, Vec3& out) {
    if (!value.IsArray() || (value.Size() != 2 && value.Size() != 3)) {
        return false;
    }
    // Every element is tested before `out` is written, so a refused array leaves `out` as it was.
    for (auto it = value.Begin(); it != value.End(); ++it) {
        if (!it->IsNumber()) {
            return false;
        }
    }
    out.set(static_cast<float>(value[0].GetDouble()), static_cast<float>(value[1].GetDouble()),
            value.Size() == 3 ? static_cast<float>(value[2].GetDouble()) : defaultZ);
    return true;
}

// Takes radians, the unit in which mRotation is kept.
Quaternion quaternionOf(float x, float y, float z) {
    Quaternion q;
    q.setWithEuler(Euler(x, y, z, Euler::XYZ));
    return q;
}

// frame - start without signed overflow (saturating).
long long keyOf(long long frame, long long start) {
    long long key = 0;
    if (__builtin_sub_overflow(frame, start, &key)) {
        // The difference overflows only when the two have opposite signs or frame is 0 and start
        // is LLONG_MIN, so the sign of frame tells the direction: LLONG_MAX less -1 is held at
        // LLONG_MAX.
        return frame < 0 ? LLONG_MIN : LLONG_MAX;
    }
    return key;
}

Vec3 lerp3(const Vec3& a, const Vec3& b, float t) {
    return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

} // namespace

// Returned when there are no entries, and compared with the anchor offset to see whether there is
// one to apply.
const Mat4 TransformManager::mIdentity = Mat4(true);

// ---------------------------------------------------------------------------
// TransformData

TransformManager::TransformData::TransformData() : mScale(1.0f, 1.0f, 1.0f) {}

TransformManager::TransformData::TransformData(const rapidjson::Value& object, ReadNotes* notes)
    : TransformData() {
    // The default constructor has already run, so a value that is not an object yields a usable
    // entry with default properties, as does an object that lacks some keys.
    if (!object.IsObject()) {
        return;
    }
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const rapidjson::Value& name = it->name;
        const rapidjson::Value& value = it->value;
        // Known keys are single characters; longer names are passed over without a note.
        if (name.GetStringLength() != 1) {
            continue;
        }
        const char key = name.GetString()[0];
        bool read = true;
        Vec3 v;
        switch (key) {
        case 'a':
            // The assignment inside the condition is meant: it calls the setter only for a
            // readable value and leaves the outcome in `read` for the note below. With two
            // numbers, z becomes 0 here and for the position, but 1 for the scale, where 0 would
            // flatten the layer.
            if ((read = readVec3(value, 0.0f, v))) setAnchor(v);
            break;
        case 'p':
            if ((read = readVec3(value, 0.0f, v))) setPosition(v);
            break;
        case 's':
            if ((read = readVec3(value, 1.0f, v))) setScale(v);
            break;
        case 'r':
            // A single number turns about z. An array needs three numbers at its front, and
            // elements after the third are ignored.
            if (value.IsNumber()) {
                setRotation(Vec3(0.0f, 0.0f, static_cast<float>(value.GetDouble())));
            } else if (value.IsArray() && value.Size() >= 3 && value[0].IsNumber() && value[1].IsNumber() &&
                       value[2].IsNumber()) {
                setRotation(Vec3(static_cast<float>(value[0].GetDouble()),
                                 static_cast<float>(value[1].GetDouble()),
                                 static_cast<float>(value[2].GetDouble())));
            } else {
                read = false;
            }
            break;
        case 't':
            if ((read = value.IsNumber())) {
                const double alpha = value.GetDouble();
                // 1.5 is held to 1 and -0.2 to 0. The note keeps the number as given, so a message
                // can show it.
                const double held = std::min(1.0, std::max(0.0, alpha));
                if (held != alpha && notes != nullptr) {
                    notes->heldOpacity = alpha;
                }
                setAlpha(static_cast<float>(held));
            }
            break;
        default:
            break;
        }
        // `read` is false only for a known key with an unusable value, since an unknown single
        // letter leaves it true. The property then keeps its default.
        if (!read && notes != nullptr) {
            notes->skipped.emplace_back(key, TemplateJson::shortText(value));
        }
    }
}

// Setters of properties that enter a matrix must end here, or the entry would go on handing out
// its old cached matrices.
void TransformManager::TransformData::setDirty() {
    mCacheDirty = true;
    TransformManager::changed();
}

void TransformManager::TransformData::setAnchor(const Vec3& anchor) {
    mAnchor = anchor;
    setDirty();
}

void TransformManager::TransformData::setPosition(const Vec3& position) {
    mPosition = position;
    setDirty();
}

void TransformManager::TransformData::setScale(const Vec3& scale) {
    mScale = scale;
    setDirty();
}

void TransformManager::TransformData::setRotation(const Vec3& degrees) {
    mRotation = degrees * kDegreesToRadians;
    setDirty();
}

void TransformManager::TransformData::setAlpha(float alpha) {
    // Neither cached matrix depends on alpha, so both stay valid.
    mAlpha = alpha;
}

// Undoes the conversion made by setRotation, so callers see degrees in both directions, apart from
// float rounding.
Vec3 TransformManager::TransformData::rotation() const {
    return mRotation * kRadiansToDegrees;
}

Quaternion TransformManager::TransformData::quaternion() const {
    return quaternionOf(mRotation.x, mRotation.y, mRotation.z);
}

void TransformManager::TransformData::resetTransformCache(bool now) {
    // Without `now`, the matrices are only marked stale and go at the next aeTransform; with it,
    // their storage is emptied at once.
    mCacheDirty = true;
    if (now) {
        mGLTransform.reset();
        mAETransform.reset();
    }
}

// Leaves out z and the turns about x and y, and is not cached.
Mat4 TransformManager::TransformData::compose2D() const {
    Mat4 m;
    m.compose(Vec3(mAnchor.x, mAnchor.y, 0.0f), Vec3(mPosition.x, mPosition.y, 0.0f),
              quaternionOf(0.0f, 0.0f, mRotation.z), Vec3(mScale.x, mScale.y, 1.0f));
    return m;
}

Mat4 TransformManager::TransformData::aeTransform(bool is2D) {
    if (mCacheDirty) {
        resetTransformCache(true);
        // Must follow the reset, which sets the flag itself; in the other order the matrices would
        // be rebuilt on every call.
        mCacheDirty = false;
    }
    // The cached matrix is the 3D one and is built even for a 2D request, because transform reads
    // mAETransform after calling this.
    if (!mAETransform) {
        mAETransform.emplace(true);
        mAETransform->compose(mAnchor, mPosition, quaternion(), mScale);
    }
    return is2D ? compose2D() : *mAETransform;
}

Mat4 TransformManager::TransformData::transform(float w, float h, bool is2D) {
    // Has to come first: it drops a stale mGLTransform and makes sure that mAETransform, which is
    // dereferenced below, holds a matrix.
    const Mat4 ae = aeTransform(is2D);
    if (is2D) {
        return ConvertCoordinateFrom2DTo3D(ae, w, h);
    }
    // The cached GL matrix belongs to one frame size; another size makes it anew.
    if (!mGLTransform || mGLWidth != w || mGLHeight != h) {
        mGLTransform = ConvertCoordinateFrom2DTo3D(*mAETransform, w, h);
        mGLWidth = w;
        mGLHeight = h;
    }
    return *mGLTransform;
}

// ---------------------------------------------------------------------------
// TransformManager

TransformManager::TransformManager() : mAnchorOffsetMatrix(true) {}

TransformManager::TransformManager(const TransformManager& other)
    : mAnchorOffsetMatrix(other.mAnchorOffsetMatrix), mStartIndex(other.mStartIndex) {
    // Each entry is copied into an object of its own, so changing a transform in the copy leaves
    // the source alone.
    for (const auto& entry : other.mTransforms) {
        mTransforms[entry.first] = std::make_unique<TransformData>(*entry.second);
    }
}

TransformManager::~TransformManager() {
    // Goes through clear so that destroying a manager also raises the revision.
    clear();
}

Mat4 TransformManager::ConvertCoordinateFrom2DTo3D(const Mat4& m, float w, float h) {
    // The Core:: qualifier is needed, because the bare name would find this member again and
    // recurse without end.
    return Core::ConvertCoordinateFrom2DTo3D(m, w, h);
}

Mat4 TransformManager::ConvertCoordinateFrom3DTo2D(const Mat4& m, float w, float h) {
    return Core::ConvertCoordinateFrom3DTo2D(m, w, h);
}

uint64_t TransformManager::revision() {
    return gRevision.load(std::memory_order_relaxed);
}

void TransformManager::changed() {
    gRevision.fetch_add(1, std::memory_order_relaxed);
}

void TransformManager::clear() {
    mTransforms.clear();
    // Frames count from 0 again, so a start index has to be set after load, not before. The anchor
    // offset is left as it was.
    mStartIndex = 0;
    changed();
}

void TransformManager::unprepare() {
    for (auto& entry : mTransforms) {
        // Frees only the matrices. The properties stay, and the next query composes the matrices
        // again.
        entry.second->resetTransformCache(true);
    }
}

void TransformManager::load(const rapidjson::Value& value, RenderLayer* /*layer*/) {
    clear();
    mHeldOpacity = HeldOpacity();
    mSkippedKeys.clear();
    auto entry = [this](const rapidjson::Value& object) {
        TransformData::ReadNotes notes;
        auto made = std::make_unique<TransformData>(object, &notes);
        // The counter moves only for entries whose opacity was held, and the first such value is
        // kept: opacities of 1.5, 0.5 and 2 give a count of 2 and a first value of 1.5.
        if (notes.heldOpacity && mHeldOpacity.entries++ == 0) {
            mHeldOpacity.first = *notes.heldOpacity;
        }
        for (auto& skipped : notes.skipped) {
            // Unreadable values are gathered by key: a bad 'p' in four entries becomes one record
            // with the text of the first and a count of 4, which spares a record per frame.
            auto known =
                std::find_if(mSkippedKeys.begin(), mSkippedKeys.end(),
                             [&skipped](const SkippedKey& each) { return each.key == skipped.first; });
            if (known == mSkippedKeys.end()) {
                mSkippedKeys.push_back(SkippedKey{skipped.first, std::move(skipped.second), 1});
            } else {
                ++known->entries;
            }
        }
        return made;
    };
    if (value.IsObject()) {
        // A single object is filed under key 0, and since lookup holds to the nearest end, it
        // applies to all frames.
        mTransforms[0] = entry(value);
    } else if (value.IsArray()) {
        long long key = 0;
        for (auto it = value.Begin(); it != value.End(); ++it, ++key) {
            // An element that is not an object still takes its place with default properties, so
            // the elements after it keep their frame numbers.
            mTransforms[key] = entry(*it);
        }
    }
}

void TransformManager::load(const std::string& path, RenderLayer* layer) {
    rapidjson::Document document;
    // Returns before clear is reached, so a file that cannot be used leaves the earlier transforms
    // in place.
    if (!readTemplateDataFile(path, document).empty() || !document.IsArray()) {
        return;
    }
    load(document, layer);
}

void TransformManager::loadNewData(const rapidjson::Value& value, long long frame) {
    changed();
    auto replace = [this](long long key, const rapidjson::Value& object) {
        // Replaces the entry whole: a property missing from the new object falls back to its
        // default and does not keep the old value. Entries at other keys are untouched.
        mTransforms[key] = std::make_unique<TransformData>(object);
    };
    if (value.IsArray()) {
        long long i = 0;
        for (auto it = value.Begin(); it != value.End(); ++it, ++i) {
            // With frame 10, a start index of 4 and three elements, the keys written are 6, 7 and
            // 8.
            replace(keyOf(frame + i, mStartIndex), *it);
        }
    } else if (value.IsObject()) {
        replace(keyOf(frame, mStartIndex), value);
    }
}

void TransformManager::setAnchorOffset(const Vec3& offset) {
    // Starting from identity makes a new offset replace the former one instead of adding to it.
    mAnchorOffsetMatrix.setIdentity();
    mAnchorOffsetMatrix.setTranslate(-offset.x, -offset.y, -offset.z);
    changed();
}

void TransformManager::removeAnchorOffsetFrameData(const Vec3& offset) {
    // A zero offset would change nothing but would still drop the cached matrices of every entry.
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) {
        return;
    }
    for (auto& entry : mTransforms) {
        // Alters the stored anchors themselves, so a second call with the same offset subtracts it
        // again.
        entry.second->setAnchor(entry.second->anchor() - offset);
    }
}

TransformManager::TransformData* TransformManager::createDataAtTime(long long frame) {
    // operator[] puts in a null pointer for a new key, and it is filled at once because lookup's
    // callers dereference entries without a test. A new entry starts from defaults, not from a
    // blend of its neighbours, so setting one property at a new frame also fixes the others there.
    std::unique_ptr<TransformData>& slot = mTransforms[keyOf(frame, mStartIndex)];
    if (slot == nullptr) {
        slot = std::make_unique<TransformData>();
        changed();
    }
    return slot.get();
}

void TransformManager::setAnchorAtTime(const Vec3& anchor, long long frame) {
    createDataAtTime(frame)->setAnchor(anchor);
}

void TransformManager::setPositionAtTime(const Vec3& position, long long frame) {
    createDataAtTime(frame)->setPosition(position);
}

void TransformManager::setScaleAtTime(const Vec3& scale, long long frame) {
    createDataAtTime(frame)->setScale(scale);
}

void TransformManager::setRotationAtTime(const Vec3& degrees, long long frame) {
    createDataAtTime(frame)->setRotation(degrees);
}

void TransformManager::setAlphaAtTime(float alpha, long long frame) {
    createDataAtTime(frame)->setAlpha(alpha);
}

// Gives false when there are no entries. `second` is written only when a blend is needed and
// callers test it for null, so `out` should be a fresh Lookup.
bool TransformManager::lookup(long long frame, Lookup& out) {
    if (mTransforms.empty()) {
        return false;
    }
    const long long key = keyOf(frame, mStartIndex);
    auto it = mTransforms.lower_bound(key);
    // Covers a frame before the first key as well as one exactly on it: both get the first entry
    // unblended.
    if (it == mTransforms.begin()) {
        out.first = it->second.get();
        return true;
    }
    // Past the last key, the last entry holds.
    if (it == mTransforms.end()) {
        out.first = mTransforms.rbegin()->second.get();
        return true;
    }
    if (it->first == key) {
        out.first = it->second.get();
        return true;
    }
    auto before = std::prev(it);
    // Converted before subtracting, because keys held near the limits of long long could overflow
    // in an integer difference. Between the keys 10 and 20, key 13 gives t = 0.3.
    const double k0 = static_cast<double>(before->first);
    const double k1 = static_cast<double>(it->first);
    out.first = before->second.get();
    out.second = it->second.get();
    out.t = static_cast<float>((static_cast<double>(key) - k0) / (k1 - k0));
    return true;
}

Vec3 TransformManager::anchor(long long frame) {
    Lookup l;
    if (!lookup(frame, l)) return Vec3();
    if (l.second == nullptr) return l.first->anchor();
    return lerp3(l.first->anchor(), l.second->anchor(), l.t);
}

Vec3 TransformManager::position(long long frame) {
    Lookup l;
    if (!lookup(frame, l)) return Vec3();
    if (l.second == nullptr) return l.first->position();
    return lerp3(l.first->position(), l.second->position(), l.t);
}

Vec3 TransformManager::scale(long long frame) {
    Lookup l;
    // Without entries the scale is 1, where the other vector queries give Vec3's default.
    if (!lookup(frame, l)) return Vec3(1.0f, 1.0f, 1.0f);
    if (l.second == nullptr) return l.first->scale();
    return lerp3(l.first->scale(), l.second->scale(), l.t);
}

Vec3 TransformManager::rotation(long long frame) {
    Lookup l;
    if (!lookup(frame, l)) return Vec3();
    if (l.second == nullptr) return l.first->rotation();
    // Blends the angles number by number: from 350 to 10 degrees, halfway is about 180.
    // aetransform blends quaternions instead, so between two keys the angle given here need not
    // match the matrix.
    return lerp3(l.first->rotation(), l.second->rotation(), l.t);
}

float TransformManager::alpha(long long frame) {
    Lookup l;
    if (!lookup(frame, l)) return 1.0f;
    if (l.second == nullptr) return l.first->alpha();
    return l.first->alpha() + (l.second->alpha() - l.first->alpha()) * l.t;
}

Mat4 TransformManager::aetransform(long long frame, bool is2D) {
    Lookup l;
    if (!lookup(frame, l)) return mIdentity;
    // On a key, or outside the range of keys, the entry's own matrix serves and its cache is used.
    if (l.second == nullptr) return l.first->aeTransform(is2D);
    const TransformData& a = *l.first;
    const TransformData& b = *l.second;
    const float t = l.t;
    Mat4 m(true);
    if (is2D) {
        // rotation() gives degrees while quaternionOf takes radians, hence the conversion back.
        const Vec3 ra = a.rotation() * kDegreesToRadians;
        const Vec3 rb = b.rotation() * kDegreesToRadians;
        // Blends the parts and composes once, because blending two finished matrices would shrink
        // and skew a turning layer. The z parts are flattened first, as compose2D does, so frames
        // on and between keys agree.
        m.compose(
            lerp3(Vec3(a.anchor().x, a.anchor().y, 0.0f), Vec3(b.anchor().x, b.anchor().y, 0.0f), t),
            lerp3(Vec3(a.position().x, a.position().y, 0.0f), Vec3(b.position().x, b.position().y, 0.0f), t),
            Quaternion::lerp(quaternionOf(0.0f, 0.0f, ra.z), quaternionOf(0.0f, 0.0f, rb.z), t),
            lerp3(Vec3(a.scale().x, a.scale().y, 1.0f), Vec3(b.scale().x, b.scale().y, 1.0f), t));
    } else {
        m.compose(lerp3(a.anchor(), b.anchor(), t), lerp3(a.position(), b.position(), t),
                  Quaternion::lerp(a.quaternion(), b.quaternion(), t), lerp3(a.scale(), b.scale(), t));
    }
    return m;
}

Mat4 TransformManager::aetransformWithAnchorOffset(long long frame, bool is2D) {
    // With no entries the result is identity even when an anchor offset has been set.
    if (mTransforms.empty()) return mIdentity;
    if (mAnchorOffsetMatrix == mIdentity) return aetransform(frame, is2D);
    // The offset stays on the right, as in transformWithAnchorOffset; matrix products do not
    // commute, so swapping the factors would give another placement.
    return aetransform(frame, is2D) * mAnchorOffsetMatrix;
}

Mat4 TransformManager::transform(long long frame, float w, float h, bool is2D) {
    Lookup l;
    if (!lookup(frame, l)) return mIdentity;
    if (l.second == nullptr) return l.first->transform(w, h, is2D);
    // Between two keys there is no entry to hold a cache, so both the blend and the conversion are
    // done on each call.
    return ConvertCoordinateFrom2DTo3D(aetransform(frame, is2D), w, h);
}

Mat4 TransformManager::transformWithAnchorOffset(long long frame, float w, float h, bool is2D) {
    if (mTransforms.empty()) return mIdentity;
    if (mAnchorOffsetMatrix == mIdentity) return transform(frame, w, h, is2D);
    // The offset matrix is converted with the same w and h as the transform, so that both factors
    // are in the same coordinates before they are multiplied.
    return transform(frame, w, h, is2D) * ConvertCoordinateFrom2DTo3D(mAnchorOffsetMatrix, w, h);
}

} // namespace Core
} // namespace Orvane
