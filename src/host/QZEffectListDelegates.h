#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QZAnimationEffect;
class QZFilterEffect;
class QZGenericEffect;
class QZTrackAnimationEffect;
class QZVideoEffect;

// The effect lists of a visual track, one protocol per list. Adds take a
// template folder (generic effects: a built-in kind) and a list position:
// 0 in front, a negative one or one past the end appends. A failed add
// answers null, a remove of an unknown id changes nothing, and the lists
// answer nullopt once the track is gone (an empty list is an empty vector).

class QZFilterDelegate {
public:
    virtual ~QZFilterDelegate() = default;
    virtual std::shared_ptr<QZFilterEffect> addFilter(const std::string& path, int index) = 0;
    virtual std::shared_ptr<QZFilterEffect> addFilterByCopy(const std::shared_ptr<QZFilterEffect>& effect,
                                                            int index) = 0;
    virtual void removeFilter(const std::string& effectId) = 0;
    virtual std::optional<std::vector<std::shared_ptr<QZFilterEffect>>> getFilters() const = 0;
};

class QZAnimationDelegate {
public:
    virtual ~QZAnimationDelegate() = default;
    virtual std::shared_ptr<QZAnimationEffect> addAnimation(const std::string& path, int index) = 0;
    virtual std::shared_ptr<QZAnimationEffect> addAnimationByCopy(const std::shared_ptr<QZAnimationEffect>& effect,
                                                                  int index) = 0;
    virtual void removeAnimation(const std::string& effectId) = 0;
    virtual std::optional<std::vector<std::shared_ptr<QZAnimationEffect>>> getAnimations() const = 0;
};

class QZVideoEffectDelegate {
public:
    virtual ~QZVideoEffectDelegate() = default;
    virtual std::shared_ptr<QZVideoEffect> addVideoEffect(const std::string& path, int index) = 0;
    virtual std::shared_ptr<QZVideoEffect> addVideoEffectByCopy(const std::shared_ptr<QZVideoEffect>& effect,
                                                                int index) = 0;
    virtual void removeVideoEffect(const std::string& effectId) = 0;
    virtual std::optional<std::vector<std::shared_ptr<QZVideoEffect>>> getVideoEffects() const = 0;
};

// Built-in kinds: 0 colour adjustment, 1 chroma key, 2 Gaussian blur,
// 3 face beauty, 4 multiple colour key, 5 track matte.
class QZGenericEffectDelegate {
public:
    virtual ~QZGenericEffectDelegate() = default;
    virtual std::shared_ptr<QZGenericEffect> addGenericEffect(uint64_t type, int index) = 0;
    virtual std::shared_ptr<QZGenericEffect> addGenericEffectByCopy(const std::shared_ptr<QZGenericEffect>& effect,
                                                                    int index) = 0;
    virtual void removeGenericEffect(const std::string& effectId) = 0;
    virtual std::optional<std::vector<std::shared_ptr<QZGenericEffect>>> getGenericEffects() const = 0;
    // Those of one kind, in list order.
    virtual std::optional<std::vector<std::shared_ptr<QZGenericEffect>>> getGenericEffectsForType(
        uint64_t type) const = 0;
};

// Track animations have no copy operation.
class QZTrackAnimationDelegate {
public:
    virtual ~QZTrackAnimationDelegate() = default;
    virtual std::shared_ptr<QZTrackAnimationEffect> addTrackAnimation(const std::string& path, int index) = 0;
    virtual void removeTrackAnimation(const std::string& effectId) = 0;
    virtual std::optional<std::vector<std::shared_ptr<QZTrackAnimationEffect>>> getTrackAnimations() const = 0;
};
