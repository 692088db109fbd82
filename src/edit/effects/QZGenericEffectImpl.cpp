/*
 * Keeps the named attributes of an effect and feeds them to a RenderEffect that is created on
 * first use. Values are checked against attributeTable, stored in mAttributes for reading and
 * saving, and either pushed to the live effect or held in mPendingPushes until
 * internalEffectLocked creates it. mEffectMutex guards all of this; the methods that end in
 * Locked, and the helpers initAttributeData and applyAttribute, expect the caller to hold it. A
 * new object is completed by one of the construct methods, which fill in the attributes.
 */
#include "edit/effects/QZGenericEffectImpl.h"

#include "composition/effects/RenderEffect.h"
#include "edit/effects/generic/QZGenericEffectFactory.h"
#include "foundation/Color.h"
#include "foundation/Log.h"

namespace QZEdit {

using Orvane::Core::GLTexture;
using Orvane::Core::RenderEffect;
using Orvane::Core::TimeUnit;

QZGenericEffectImpl::QZGenericEffectImpl(QZRenderTrackImpl* track, QZJWGenericEffectType type)
    : QZBaseEffectImpl(track, QZJWEffectTypeGeneric), mGenericType(type) {}

QZGenericEffectImpl::QZGenericEffectImpl(QZRenderTrackImpl* track, const QZGenericEffectImpl& other)
    : QZBaseEffectImpl(track, other), mGenericType(other.mGenericType) {}

QZGenericEffectImpl::~QZGenericEffectImpl() = default;

QZBaseEffectImpl* QZGenericEffectImpl::copyFor(QZRenderTrackImpl* track) const {
    // Goes through the factory instead of calling new, so the factory decides which class the copy
    // gets.
    return QZGenericEffectFactory::copy(track, *this);
}

void QZGenericEffectImpl::constructFresh() {
    // Beyond filling mAttributes, this queues the defaults as pushes, so the effect receives them
    // when it is created.
    resetAttributes();
}

void QZGenericEffectImpl::constructFromJson(const rapidjson::Value& value) {
    {
        // The lock ends with this block because loadFromJson calls setAttribute, which takes the
        // same non-recursive mutex; holding it any longer would deadlock.
        std::lock_guard<std::mutex> lock(mEffectMutex);
        initAttributeData();
    }
    loadFromJson(value);
}

void QZGenericEffectImpl::constructCopy(const QZGenericEffectImpl& other) {
    std::map<std::string, QZJWVariant> values;
    {
        // The source's values are copied out under its mutex, which is released before this
        // object's own is taken. The two are never held together, so two effects copied from each
        // other cannot block.
        std::lock_guard<std::mutex> lock(other.mEffectMutex);
        values = other.mAttributes;
    }
    std::lock_guard<std::mutex> lock(mEffectMutex);
    // Defaults go in first, so an attribute whose copied value is refused still has a value.
    initAttributeData();
    for (const auto& entry : values) {
        setAttributeLocked(entry.first, entry.second);
    }
}

void QZGenericEffectImpl::initAttributeData() {
    // Clearing first leaves exactly the table's names in the map. This touches the stored values
    // only and pushes nothing to the effect.
    mAttributes.clear();
    for (const QZGenericAttribute& row : attributeTable()) {
        mAttributes[row.name] = row.defaultValue;
    }
}

const QZGenericAttribute* QZGenericEffectImpl::findAttribute(const std::string& name) const {
    for (const QZGenericAttribute& row : attributeTable()) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

void QZGenericEffectImpl::applyAttribute(const std::string& name, const QZJWVariant& value) {
    const QZGenericAttribute* row = findAttribute(name);
    // Does nothing for an unknown name, without a live effect or for a value of a kind the row
    // cannot push, so `push` is reached only with a value it can take.
    if (row != nullptr && mInternalEffect != nullptr && QZGenericValueFits(row->pushes, value)) {
        row->push(*mInternalEffect, value);
    }
}

void QZGenericEffectImpl::resetAttributes() {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    initAttributeData();
    // Walks a copy, because setAttributeLocked writes to mAttributes. Going through it also pushes
    // the defaults to a live effect, or queues them in place of values still waiting.
    const std::map<std::string, QZJWVariant> defaults = mAttributes;
    for (const auto& entry : defaults) {
        setAttributeLocked(entry.first, entry.second);
    }
}

bool QZGenericEffectImpl::setAttributeLocked(const std::string& name, const QZJWVariant& value) {
    const QZGenericAttribute* row = findAttribute(name);
    // A row has two tests: `accepts` decides whether the value may be stored, `pushes` whether the
    // effect can take it. Failing the first returns false and changes nothing.
    if (row == nullptr || !QZGenericValueFits(row->accepts, value)) {
        return false;
    }
    mAttributes[name] = value;
    // Stored but not pushed still counts as success: the value can be read back and saved, while
    // the effect keeps what it had.
    if (!QZGenericValueFits(row->pushes, value)) {
        return true;
    }
    if (mInternalEffect != nullptr) {
        applyAttribute(name, value);
    } else {
        // Keyed by name, so the last value wins. Example: setting an attribute to 0.2 and then 0.7
        // before the effect exists pushes 0.7 alone.
        mPendingPushes[name] = value;
    }
    return true;
}

bool QZGenericEffectImpl::setAttribute(const std::string& name, QZJWVariant value) {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    return setAttributeLocked(name, value);
}

bool QZGenericEffectImpl::setAttributeFloat(const std::string& name, float value) {
    return setAttribute(name, QZJWVariant(value));
}

bool QZGenericEffectImpl::setAttributeColor(const std::string& name, const std::string& text) {
    // Color parses the text, and its four channels are repacked as the variant's colour type; the
    // table then decides whether the attribute takes a colour.
    const Orvane::Core::Color colour(text);
    return setAttribute(name, QZJWVariant(QZJWColor{colour.r(), colour.g(), colour.b(), colour.a()}));
}

bool QZGenericEffectImpl::attribute(const std::string& name, QZJWVariant& out) {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    auto it = mAttributes.find(name);
    // For an unknown name `out` is left as the caller passed it.
    if (it == mAttributes.end()) {
        return false;
    }
    out = it->second;
    return true;
}

RenderEffect* QZGenericEffectImpl::internalEffectLocked() {
    if (mInternalEffect == nullptr) {
        mInternalEffect.reset(createEffect(mTrack));
        // When creation fails the pending values are kept, and the next call that needs the effect
        // tries again.
        if (mInternalEffect == nullptr) {
            return nullptr;
        }
        mInternalEffect->setUseNewDestination(false);
        std::map<std::string, QZJWVariant> pending;
        // The swap empties the queue for good, so each value is pushed once. This comes after
        // mInternalEffect is set, because applyAttribute skips the push without a live effect.
        // Values go out in name order, not in the order they were set.
        pending.swap(mPendingPushes);
        for (const auto& entry : pending) {
            applyAttribute(entry.first, entry.second);
        }
    }
    return mInternalEffect.get();
}

RenderEffect* QZGenericEffectImpl::internalEffect() {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    return internalEffectLocked();
}

bool QZGenericEffectImpl::prepareToDraw(double local) {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    // The effect is created here even if it is hidden at this time, as its own isValid is part of
    // the test below.
    RenderEffect* effect = internalEffectLocked();
    if (effect == nullptr) {
        return false;
    }
    if (effect->isValid() && duration() > 0.0 && visibleAtTime(local)) {
        return true;
    }
    // An effect that is not to be drawn is unprepared at once. False therefore means either that
    // no effect could be made or that this one is to be passed over for the frame.
    effect->unprepare();
    return false;
}

void QZGenericEffectImpl::drawInto(GLTexture input, const TimeUnit& local) {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    if (RenderEffect* effect = internalEffectLocked()) {
        effect->draw(input, local);
    }
}

void QZGenericEffectImpl::unprepare() {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    // Looks at the pointer directly instead of calling internalEffectLocked, so that an unprepare
    // does not create an effect just to release it.
    if (mInternalEffect != nullptr) {
        mInternalEffect->unprepare();
    }
}

void QZGenericEffectImpl::generateSourceTime(const TimeUnit& local,
                                             std::map<std::string, std::vector<double>>& times) {
    std::lock_guard<std::mutex> lock(mEffectMutex);
    if (RenderEffect* effect = internalEffectLocked()) {
        effect->generateSourceTime(local, times);
    }
}

void QZGenericEffectImpl::loadFromJson(const rapidjson::Value& value) {
    // The base members are read first, and the early returns below keep them even when the "gen"
    // part is absent or malformed.
    QZBaseEffectImpl::loadFromJson(value);
    if (!value.IsObject()) {
        return;
    }
    auto gen = value.FindMember("gen");
    if (gen == value.MemberEnd() || !gen->value.IsObject()) {
        return;
    }
    auto attr = gen->value.FindMember("attr");
    if (attr == gen->value.MemberEnd()) {
        return;
    }
    if (!attr->value.IsObject()) {
        Orvane::Core::JWLogWarn("Generic effect: \"attr\" is not an object, no attribute read");
        return;
    }
    for (const auto& member : attr->value.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        QZJWVariant read;
        // Attribute values are written as strings, whatever their kind, and parsed back by the
        // variant. A bare number such as 0.5 without quotes is not parsed.
        if (member.value.IsString()) {
            read.setFromJsonString(member.value.GetString(), member.value.GetStringLength());
        }
        // setAttribute locks for each member, so the mutex must not be held around this loop. A
        // refused member is logged and skipped, and its attribute keeps the value it had.
        if (read.isNull() || !setAttribute(name, read)) {
            Orvane::Core::JWLogWarn(
                "Generic effect: attribute \"%s\" skipped, no such attribute or a value it cannot take",
                name.c_str());
        }
    }
}

void QZGenericEffectImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    QZBaseEffectImpl::toJson(writer);
    writer.Key("gen");
    writer.StartObject();
    writer.Key("g_type");
    writer.Int(mGenericType);
    writer.Key("attr");
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mEffectMutex);
        for (const auto& entry : mAttributes) {
            writer.Key(entry.first.c_str(), static_cast<rapidjson::SizeType>(entry.first.size()));
            // The string form matches what loadFromJson expects. All stored attributes are
            // written, defaults included, so a saved effect does not depend on later changes to
            // the table's defaults.
            const std::string text = entry.second.toJsonString();
            writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
    }
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
}

} // namespace QZEdit
