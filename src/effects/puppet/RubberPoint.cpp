/*
 * Takes one draggable pin through rest, drag and spring-back. startDragging sends the pin home,
 * changeLocation then records the latest finger position, and endDragging creates a spring for the
 * kinds that have one. After that update blends between the drag's two ends until the spring
 * converges and the pin is reset; with no spring it may add a wobble instead. The mesh itself is
 * moved through RubberEffect::moveRubberPin.
 */
#include "effects/puppet/RubberPoint.h"

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "effects/puppet/DampedSpring.h"
#include "effects/puppet/RubberEffect.h"
#include "effects/puppet/RubberizeEngine.h"

namespace Orvane {
namespace Core {

namespace {

struct KindSettings {
    bool wobbles;
    float frequency;
    float decay;
    float amplitude;
    bool springs;
    double stiffness;
    double damping;
};

KindSettings settingsFor(int kind) {
    switch (kind) {
    case 0:
        return {false, 0.0f, 0.0f, 0.0f, true, 140.0, 8.0};
    case 1:
        return {true, 6.0f, 5.0f, 2.5f, true, 200.0, 4.0};
    case 2:
        return {true, 3.0f, 4.0f, 4.5f, true, 250.0, 2.0};
    default:
        return {false, 0.0f, 0.0f, 0.0f, false, 0.0, 0.0};
    }
}

long long localFrame(RenderLayer* layer) {
    return layer != nullptr ? layer->currentLocalTime().frame() : 0;
}

double frameRate(RenderLayer* layer) {
    return layer != nullptr && layer->parentComp() != nullptr ? layer->parentComp()->frameRate() : 0.0;
}

// Holds a semaphore of count 1 for a scope.
class SemaphoreHold {
public:
    explicit SemaphoreHold(Semaphore& s) : mSemaphore(s) { mSemaphore.wait(); }
    ~SemaphoreHold() { mSemaphore.signal(); }
    // A copy would signal the semaphore a second time.
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;

private:
    Semaphore& mSemaphore;
};

} // namespace

RubberPoint::RubberPoint(RubberEffect* effect, unsigned index, int kind, const Vec2& position)
    : mEffect(effect), mIndex(index), mKind(kind), mHome(position), mCurrent(position), mDragging(false),
      mMoved(false), mReleaseFrame(0.0f), mSemaphore(1) {
    const KindSettings settings = settingsFor(kind);
    if (settings.wobbles) {
        mEngine = std::make_unique<RubberizeEngine>(effect != nullptr ? effect->parentLayer() : nullptr);
        mEngine->setFrequency(settings.frequency);
        mEngine->setDecay(settings.decay);
        mEngine->setAmplitude(settings.amplitude);
    }
}

RubberPoint::~RubberPoint() = default;

void RubberPoint::changeLocation(const Vec2& position) {
    mEffect->moveRubberPin(mIndex, position);
    mCurrent = position;
    // A running spring takes neither branch, so the swing leaves mHome alone and can still end
    // there.
    if (mDragging) {
        mMoved = true;
        mDragEnd = position;
    } else if (!mSpring) {
        mHome = position;
    }
}

void RubberPoint::startDragging() {
    SemaphoreHold hold(mSemaphore);
    // Also ends a swing still under way, so mDragStart below equals mHome.
    resetLocked();
    mDragging = true;
    mMoved = false;
    mDragStart = mCurrent;
}

void RubberPoint::endDragging() {
    SemaphoreHold hold(mSemaphore);
    if (mMoved) {
        const KindSettings settings = settingsFor(mKind);
        if (settings.springs) {
            mSpring = std::make_unique<DampedSpring>(1.0, 0.0, settings.stiffness, settings.damping, 1.0);
        }
        mReleaseFrame = static_cast<float>(localFrame(mEffect->parentLayer()));
    }
    mMoved = true;
    mDragging = false;
}

void RubberPoint::reset() {
    resetLocked();
}

void RubberPoint::resetLocked() {
    // The flags and the spring go first: with mDragging still set, changeLocation would record
    // home as a drag end.
    mDragging = false;
    mMoved = false;
    mSpring.reset();
    changeLocation(mHome);
}

void RubberPoint::update() {
    SemaphoreHold hold(mSemaphore);
    if (mDragging || !mSpring) {
        if (mEngine && !mEffect->isPosing()) {
            // Bypasses changeLocation so that mCurrent keeps the unwobbled position; otherwise
            // each frame would wobble the previous result.
            mEffect->moveRubberPin(mIndex, mEngine->rubberize(mCurrent.x, mCurrent.y));
        }
        return;
    }
    RenderLayer* layer = mEffect->parentLayer();
    const double rate = frameRate(layer);
    // Seconds since release: frame 45 after a release at frame 30, at 30 frames per second, gives
    // 0.5.
    const double t =
        rate > 0.0 ? (static_cast<double>(localFrame(layer)) - static_cast<double>(mReleaseFrame)) / rate : 0.0;
    mSpring->advance(t);
    const float s = static_cast<float>(mSpring->value());
    // A spring value of 1 is the release position and 0 the drag's start; 0.25 leaves a quarter of
    // the way, and a negative value overshoots the start.
    changeLocation(mDragStart * (1.0f - s) + mDragEnd * s);
    if (mSpring->hasConverged()) {
        resetLocked();
    }
}

} // namespace Core
} // namespace Orvane
