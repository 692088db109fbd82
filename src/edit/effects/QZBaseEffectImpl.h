// What every effect of a track shares, implemented once for all kinds: its
// placement on the track's local timeline, its template speed, its id and
// the "base" object of its JSON, plus the stage it adds to the track's
// picture. A kind adds its package, render and own JSON keys.
//
// Host threads change the timing while the render thread reads it for the
// frame it draws, so every timing member is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <rapidjson/document.h>
#include <string>
#include <vector>

#include "edit/effects/QZJWEffect.h"
#include "edit/resources/QZJWResource.h"
#include "edit/values/QZJsonWriter.h"
#include "foundation/TimeUnit.h"
#include "gpu/GLTexture.h"

namespace QZEdit {

class QZPackage;
class QZRenderTrackImpl;

class QZBaseEffectImpl : public virtual QZJWBaseEffect {
public:
    ~QZBaseEffectImpl() override = default;

    bool isValid() override { return package() != nullptr; }
    QZJWEffectType type() override { return mType.load(); }
    double startTime() const override;
    double duration() const override;
    QZJWEffectTimeFollowType followType() override { return mFollowType.load(); }
    QZJWEffectTimeExtendType extendType() override { return mExtendType.load(); }
    std::string uuid() const override;
    // Non-finite times are refused with a warning.
    void setStartTime(double seconds) override;
    void setDuration(double seconds) override;
    void setEffectFollowType(QZJWEffectTimeFollowType type) override;
    void setEffectExtendType(QZJWEffectTimeExtendType type) override;
    // A speed that is not a finite positive number is refused with a warning.
    void setSpeed(float speed) override;
    void setDurationOfOneCycle(double seconds) override;
    float speed() const override { return mSpeed.load(); }
    double durationOfOneCycle() override;

    QZRenderTrackImpl* track() const { return mTrack; }
    // The placement on the track's local timeline.
    double rawStartTime() const;
    double rawDuration() const;
    // Runs after every change of timing, speed, follow or extend type.
    virtual void updateTimeLine() {}
    // `t` on the track's local timeline, within the seconds tolerance.
    virtual bool visibleAtTime(const double& t);
    // Reads the "base" member of `value`; a kind calls it on its own object
    // first.
    virtual void loadFromJson(const rapidjson::Value& value);
    // Writes the "base" key and object; a kind writes it inside its own
    // object, before its own keys.
    virtual void toJson(QZJsonWriter& writer);
    virtual QZPackage* package() = 0;

    // A new effect of the same kind for `track`, at the same settings.
    virtual QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const = 0;
    // The picture after this stage at a local track time (render thread).
    virtual Orvane::Core::GLTexture process(Orvane::Core::GLTexture input,
                                            const Orvane::Core::TimeUnit& local);
    virtual void markTrackContentChanged() {}
    virtual void unprepare() {}
    virtual void generateSourceTime(const Orvane::Core::TimeUnit&,
                                    std::map<std::string, std::vector<double>>&) {}

    // The time in a template of `length` seconds at `t` seconds after the
    // effect's start, by the extend type: false for an extend type that sets
    // no time. A template without length stays at 0.
    bool templateTime(double t, double length, double& out) const;

    // A "pack" the kind could not rebuild (its template is away) is kept as
    // read, so that saving the project gives it back unchanged.
    void keepUnusablePack(const rapidjson::Value& pack);
    void dropUnusablePack();
    bool hasUnusablePack() const;
    // Writes "pack" with the kept object; nothing when none is kept.
    void writeUnusablePack(QZJsonWriter& writer) const;

    // The "pack" object of `value`'s `key` object, rebuilt as a resource with
    // the track's edit manager and handed to `use`: one that `use` refuses
    // is kept as read, one it takes drops what was kept. Nothing without
    // such a "pack".
    void loadPack(const rapidjson::Value& value, const char* key,
                  const std::function<bool(const QZJWResource&)>& use);
    // Writes "pack" with `package`, or with the kept object without one.
    void writePack(QZJsonWriter& writer, QZPackage* package) const;

protected:
    QZBaseEffectImpl(QZRenderTrackImpl* track, QZJWEffectType type);
    // A copy for `track` under a new uuid.
    QZBaseEffectImpl(QZRenderTrackImpl* track, const QZBaseEffectImpl& other);

    QZRenderTrackImpl* mTrack;
    std::atomic<QZJWEffectType> mType;
    std::atomic<float> mSpeed{1.0f};
    std::atomic<double> mStartTime{0.0};
    std::atomic<double> mDuration{0.0};
    std::atomic<QZJWEffectTimeFollowType> mFollowType{QZJWEffectTimeFollowTypeStart};
    std::atomic<QZJWEffectTimeExtendType> mExtendType{QZJWEffectTimeExtendTypeStretch};

private:
    // The track's offset and local duration; 0 without a track.
    double trackOffset() const;
    double trackLength() const;
    double toLocal(double seconds) const;
    double toSpeed(double seconds) const;

    mutable std::mutex mMutex;
    // Guarded by mMutex.
    std::string mUuid;
    std::string mUnusablePack;
};

// Takes the effect out of use at once and deletes it at the track's next
// draw, on the render thread that may still be drawing it.
void QZDeferEffectDeletion(QZRenderTrackImpl* track, std::unique_ptr<QZBaseEffectImpl> effect);

} // namespace QZEdit
