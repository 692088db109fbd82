// What the six generic effect kinds share: the attribute map, its pushes
// into the wrapped render effect, the three ways of construction and the
// {"base", "gen"} JSON. A kind supplies its attribute table and the render
// effect it wraps.
//
// The host pushes attributes on its own thread while the render thread
// draws the render effect, whose settings are plain members: both take the
// effect's own mutex. The render effect itself is made on the render thread
// (its constructor reads the track's parent, which that thread sets while it
// draws); pushes made before it exists wait and reach it when it is made.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/effects/generic/QZGenericAttribute.h"

namespace Orvane {
namespace Core {
class RenderEffect;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZGenericEffectImpl : public QZJWGenericEffect, public QZBaseEffectImpl {
public:
    ~QZGenericEffectImpl() override;

    // A generic effect needs no package.
    bool isValid() override { return true; }
    QZPackage* package() override { return nullptr; }
    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override;

    QZJWGenericEffectType genericEffectType() const override { return mGenericType; }
    void resetAttributes() override;
    bool setAttribute(const std::string& name, QZJWVariant value) override;
    bool setAttributeFloat(const std::string& name, float value) override;
    bool setAttributeColor(const std::string& name, const std::string& text) override;
    bool attribute(const std::string& name, QZJWVariant& out) override;
    const std::map<std::string, QZJWVariant>& getAttributes() override { return mAttributes; }

    // The wrapped render effect, made on first use without a destination of
    // its own: it draws into whatever destination is bound. A caller that may
    // meet a host's pushes holds lockEffect().
    Orvane::Core::RenderEffect* internalEffect();
    std::unique_lock<std::mutex> lockEffect() { return std::unique_lock<std::mutex>(mEffectMutex); }

    // Render thread: whether the effect draws at `local` seconds on its
    // track (visible, lasting, its render effect valid); an effect that does
    // not is unprepared.
    bool prepareToDraw(double local);
    // Draws `input` into the bound destination.
    void drawInto(Orvane::Core::GLTexture input, const Orvane::Core::TimeUnit& local);
    void unprepare() override;
    void generateSourceTime(const Orvane::Core::TimeUnit& local,
                            std::map<std::string, std::vector<double>>& times) override;

    // {"base": {...}, "gen": {"g_type": n, "attr": {name: variant text}}}.
    void loadFromJson(const rapidjson::Value& value) override;
    void toJson(QZJsonWriter& writer) override;

protected:
    QZGenericEffectImpl(QZRenderTrackImpl* track, QZJWGenericEffectType type);
    QZGenericEffectImpl(QZRenderTrackImpl* track, const QZGenericEffectImpl& other);

    // The kind's names, defaults, value kinds and pushes, in name order.
    virtual const QZGenericAttributeTable& attributeTable() const = 0;
    // The kind's render effect for `track` as its layer; the caller owns it.
    virtual Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) = 0;
    // The map holds exactly the table's defaults; nothing is pushed.
    virtual void initAttributeData();
    // Pushes one stored value; names the kind does not have are ignored.
    virtual void applyAttribute(const std::string& name, const QZJWVariant& value);

    // The ends of the kinds' three constructors: defaults stored and pushed;
    // defaults then the JSON's attributes; defaults then `other`'s values.
    void constructFresh();
    void constructFromJson(const rapidjson::Value& value);
    void constructCopy(const QZGenericEffectImpl& other);

private:
    const QZGenericAttribute* findAttribute(const std::string& name) const;
    // Under mEffectMutex.
    bool setAttributeLocked(const std::string& name, const QZJWVariant& value);
    Orvane::Core::RenderEffect* internalEffectLocked();

    const QZJWGenericEffectType mGenericType;
    std::unique_ptr<Orvane::Core::RenderEffect> mInternalEffect;
    std::map<std::string, QZJWVariant> mAttributes;
    // Values pushed before the render effect exists, by name.
    std::map<std::string, QZJWVariant> mPendingPushes;
    mutable std::mutex mEffectMutex;
};

} // namespace QZEdit
