/*
 * Keeps a text's content and look in mTextData and hands them to the text builder and provider of
 * mTextEffect when a frame is prepared. Setters check a value, store it under mTextMutex and
 * gather bits in mChangeFlags; preparePropertyForFrame takes the bits and a copy of the data in
 * one locked step, fills the builder, marks the provider stages to redo and measures the text. A
 * bubble replaces the measured box as the track's size. Style, bubble and animations come from
 * resource packages. Loading and copying end by raising kRebuildAll, so the next frame hands over
 * the full state.
 */
#include "edit/tracks/QZTextTrackImpl.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>

#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZTextAnimationEffectImpl.h"
#include "edit/effects/QZTextEffectInternal.h"
#include "edit/model/QZCompositeImpl.h"
#include "edit/resources/QZPackage.h"
#include "edit/resources/QZTemplateKindPackage.h"
#include "edit/resources/QZTextStylePackage.h"
#include "edit/values/QZErrorCode.h"
#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "text/TextBuilder.h"
#include "text/TextSourceProvider.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// The type words of a layer showing a source, and a nested composition
// with collapsed transformations.
constexpr long kSourceLayer = 0x1;
constexpr long kCollapsedCompLayer = 0x21001;

QZJWColor fromColor(const Color& c) {
    return QZJWColor{c.r(), c.g(), c.b(), c.a()};
}

// Each setter's own flags, by the field it writes.
constexpr uint32_t kContentFlags = QZTextTrackImpl::kRebuildTextMap;
constexpr uint32_t kLayoutFlags = QZTextTrackImpl::kRebuildTextMap | QZTextTrackImpl::kRebuildLayout;

// Whether a font size or stroke width (`what`) may be kept: refused (false)
// when not finite or negative (0 too unless `zeroAllowed`), held to `most`;
// logged either way.
bool holdTextMeasure(const std::string& track, const char* what, float& value, bool zeroAllowed, float most) {
    // The finite test is what stops a NaN, since each comparison with it is false. An infinite
    // value is refused here too and not held to the limit.
    if (!std::isfinite(value) || value < 0.0f || (value == 0.0f && !zeroAllowed)) {
        JWLogWarn("Track %s: %s %g refused, not a number %s %g", track.c_str(), what, static_cast<double>(value),
                  zeroAllowed ? "from 0 to" : "above 0 up to", static_cast<double>(most));
        return false;
    }
    if (value > most) {
        JWLogWarn("Track %s: %s %g held to %g", track.c_str(), what, static_cast<double>(value),
                  static_cast<double>(most));
        // Written through the reference, so the caller stores the limit in place of what it was
        // given.
        value = most;
    }
    return true;
}

bool holdFontSize(const std::string& track, float& size) {
    return holdTextMeasure(track, "font size", size, false, QZTextTrackImpl::kMaxFontSize);
}

// Unlike a font size, a width of 0 is accepted: it means that no stroke is drawn.
bool holdStrokeWidth(const std::string& track, float& width) {
    return holdTextMeasure(track, "stroke width", width, true, QZTextTrackImpl::kMaxStrokeWidth);
}

// Whether a stroke style, direction or alignment (`what`) is one of 0 to
// `last`; logged when not.
bool knownTextChoice(const std::string& track, const char* what, int64_t value, int32_t last) {
    // Compared as 64 bits, so a number from a document is judged before it is narrowed to the
    // 32-bit field.
    if (value >= 0 && value <= last) {
        return true;
    }
    JWLogWarn("Track %s: %s %lld refused, not 0 to %d", track.c_str(), what, static_cast<long long>(value), last);
    return false;
}

// A font file's name with a NUL inside would open the file named by the
// part before it: refused, logged.
bool fontPathUsable(const std::string& track, const std::string& path) {
    if (path.find('\0') == std::string::npos) {
        return true;
    }
    // c_str() ends at the NUL, so the log shows the part before it; the dots stand for the rest.
    JWLogWarn("Track %s: font file \"%s...\" refused: its name holds a NUL byte", track.c_str(), path.c_str());
    return false;
}

} // namespace

QZTextTrackImpl::QZTextTrackImpl(QZCompositeImpl* composite)
    : QZRenderTrackImpl(composite, QZJWTrackTypeText), mTextEffect(new QZTextEffectInternal(this)) {
    mTextData.fontFile = TextBuilder::defaultFontFile();
}

QZTextTrackImpl::QZTextTrackImpl(QZCompositeImpl* composite, QZTextTrackImpl* other)
    : QZRenderTrackImpl(composite, other), mTextEffect(new QZTextEffectInternal(this, *other->mTextEffect)) {
    QZJWResource style;
    {
        // Only the other track's mutex is held here, and it is released before setTextStyle, which
        // takes this track's own mutex several times.
        std::lock_guard<std::mutex> lock(other->mTextMutex);
        mTextData = other->mTextData;
        if (other->mStyle != nullptr) {
            style = QZJWResource(other->mStyle->resource());
        }
    }
    // The style's colours and stroke win over the copied ones.
    if (style.isValid()) {
        setTextStyle(style, nullptr);
    }
    std::lock_guard<std::mutex> lock(mTextMutex);
    // The new track's builder has seen none of the copied data, so the flags are set in full,
    // whatever the setters above raised.
    mChangeFlags = kRebuildAll;
}

QZTextTrackImpl::QZTextTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value)
    : QZRenderTrackImpl(composite, QZJWTrackTypeText), mTextEffect(new QZTextEffectInternal(this)) {
    mTextData.fontFile = TextBuilder::defaultFontFile();
    loadTrackFromJson(value);
}

QZTextTrackImpl::~QZTextTrackImpl() {
    // The layer lets go of the text's source before the source goes.
    AVSource* origin = layerOriginSource();
    // The layer's source is removed only if it is this text's own; another id is left alone.
    if (origin != nullptr && sourceID() == origin->key()) {
        removeSource();
    }
    mTextEffect.reset();
    mStyle.reset();
}

// ---- Text data ----

template <typename T> void QZTextTrackImpl::store(T QZTextDataPriv::*field, const T& value, uint32_t flags) {
    // Shared by the setters whose flags do not depend on the old value. It locks by itself, so it
    // must not be called with mTextMutex held.
    std::lock_guard<std::mutex> lock(mTextMutex);
    // Setting the same value again raises no flag and so costs no rebuild at the next frame.
    if (mTextData.*field == value) {
        return;
    }
    mTextData.*field = value;
    // Added to the bits already there: several setters may run between two frames, and the frame
    // must see the changes of all of them.
    mChangeFlags |= flags;
}

void QZTextTrackImpl::setContent(const std::string& text) {
    store(&QZTextDataPriv::content, text, kContentFlags);
}

void QZTextTrackImpl::setFillColor(const QZJWColor& color) {
    // A colour change asks for neither a new text map nor a new layout, which makes it lighter
    // than a change of content or font.
    store(&QZTextDataPriv::fillColor, packColor(color), kColorsChanged);
}

void QZTextTrackImpl::setStrokeColor(const QZJWColor& color) {
    store(&QZTextDataPriv::strokeColor, packColor(color), kColorsChanged);
}

// Does not go through store, because the flags depend on the old width as well. From 0 to 4, or 4
// to 0, the product is 0 and the shader is rebuilt too; from 2 to 4 it is 8 and the text map is
// enough.
void QZTextTrackImpl::setStrokeWidth(float width) {
    if (!holdStrokeWidth(trackId(), width)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mTextMutex);
    const float old = mTextData.strokeWidth;
    if (old == width) {
        return;
    }
    mTextData.strokeWidth = width;
    // A stroke switched on or off needs another shader.
    mChangeFlags |= old * width == 0.0f ? kRebuildTextMap | kRebuildShader : kRebuildTextMap;
}

void QZTextTrackImpl::setFontSize(float size) {
    // A refused size leaves the old one in place; one above the limit comes back lowered and is
    // stored.
    if (!holdFontSize(trackId(), size)) {
        return;
    }
    store(&QZTextDataPriv::fontSize, size, kContentFlags);
}

void QZTextTrackImpl::setFontFile(const std::string& path) {
    if (!fontPathUsable(trackId(), path)) {
        return;
    }
    store(&QZTextDataPriv::fontFile, path, kContentFlags);
}

void QZTextTrackImpl::setTracking(int tracking) {
    // Kept as given, without a range check; characterSpace scales it by the font size and limits
    // the result when the builder is filled.
    store(&QZTextDataPriv::tracking, static_cast<int32_t>(tracking), kLayoutFlags);
}

void QZTextTrackImpl::setStrokeStyle(QZJWTextStrokeStyle style) {
    if (!knownTextChoice(trackId(), "stroke style", style, QZJWTextFillOverStroke)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mTextMutex);
    if (mTextData.strokeStyle == style) {
        return;
    }
    mTextData.strokeStyle = style;
    // The order matters only while a stroke is drawn.
    if (mTextData.strokeWidth > 0.0f) {
        mChangeFlags |= kRebuildShader;
    }
}

void QZTextTrackImpl::setTextDirection(QZJWTextDirectionType direction) {
    if (!knownTextChoice(trackId(), "text direction", direction, QZJWTextDirectionVertical)) {
        return;
    }
    store(&QZTextDataPriv::direction, static_cast<int32_t>(direction), kLayoutFlags);
}

void QZTextTrackImpl::setAlignment(QZJWTextAlignmentType alignment) {
    if (!knownTextChoice(trackId(), "text alignment", alignment, QZJWTextAlignmentCenter)) {
        return;
    }
    // Moves the lines without changing the glyphs' spacing or direction, so unlike those two
    // setters it raises the layout flag alone.
    store(&QZTextDataPriv::alignment, static_cast<int32_t>(alignment), static_cast<uint32_t>(kRebuildLayout));
}

std::string QZTextTrackImpl::content() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mTextData.content;
}

QZJWColor QZTextTrackImpl::fillColor() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return unpackColor(mTextData.fillColor);
}

QZJWColor QZTextTrackImpl::strokeColor() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return unpackColor(mTextData.strokeColor);
}

float QZTextTrackImpl::strokeWidth() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mTextData.strokeWidth;
}

float QZTextTrackImpl::fontSize() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mTextData.fontSize;
}

std::string QZTextTrackImpl::fontFile() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mTextData.fontFile;
}

int QZTextTrackImpl::tracking() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mTextData.tracking;
}

QZJWTextStrokeStyle QZTextTrackImpl::strokeStyle() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return static_cast<QZJWTextStrokeStyle>(mTextData.strokeStyle);
}

QZJWTextDirectionType QZTextTrackImpl::textDirection() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return static_cast<QZJWTextDirectionType>(mTextData.direction);
}

QZJWTextAlignmentType QZTextTrackImpl::alignment() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return static_cast<QZJWTextAlignmentType>(mTextData.alignment);
}

QZJWTextData QZTextTrackImpl::getCurrentTextProperty() {
    // One lock for the whole copy, so the fields belong together; calling the single getters in
    // turn could mix values from before and after a setter on another thread.
    std::lock_guard<std::mutex> lock(mTextMutex);
    QZJWTextData data;
    data.content = mTextData.content;
    data.fillColor = unpackColor(mTextData.fillColor);
    data.strokeColor = unpackColor(mTextData.strokeColor);
    data.strokeWidth = mTextData.strokeWidth;
    data.fontSize = mTextData.fontSize;
    data.fontFile = mTextData.fontFile;
    data.tracking = mTextData.tracking;
    data.strokeStyle = static_cast<QZJWTextStrokeStyle>(mTextData.strokeStyle);
    data.direction = static_cast<QZJWTextDirectionType>(mTextData.direction);
    data.alignment = static_cast<QZJWTextAlignmentType>(mTextData.alignment);
    return data;
}

// Four float channels go into one 32-bit value, so a colour read back can differ slightly from the
// one set. Note the order: alpha comes first in the call but last in QZJWColor.
uint32_t QZTextTrackImpl::packColor(const QZJWColor& color) {
    return TextBuilder::convertColor(color.a, color.r, color.g, color.b);
}

QZJWColor QZTextTrackImpl::unpackColor(uint32_t argb) {
    return fromColor(Color(argb));
}

// Gives thousandths of the font size: a tracking of 10 at size 48 is 10000 / 48 = 208.33, cut to
// 208; -10 gives -208. The same tracking therefore yields a smaller number at a larger size.
int32_t QZTextTrackImpl::characterSpace(int32_t tracking, float fontSize) {
    // A size of 0 (or a NaN) has no spacing to scale.
    if (!(fontSize > 0.0f)) {
        return 0;
    }
    const double space = static_cast<double>(static_cast<float>(tracking * 1000.0) / fontSize);
    // Converting a double outside the int32 range is undefined, so it is held to the ends first: a
    // tracking of 3000000 at size 1 would be 3000000000 and becomes INT32_MAX.
    if (space >= static_cast<double>(INT32_MAX) || space <= static_cast<double>(INT32_MIN)) {
        return space > 0.0 ? INT32_MAX : INT32_MIN;
    }
    return static_cast<int32_t>(space);
}

// Only looks at the bits; they are cleared by the frame that takes them.
uint32_t QZTextTrackImpl::changeFlags() const {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mChangeFlags;
}

// x and y are the box's origin, z its width and w its height. The value dates from the last frame
// that measured the text, and it is not renewed while a bubble is set.
Rect QZTextTrackImpl::textRectangle() const {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mTextRect;
}

// ---- Style ----

bool QZTextTrackImpl::setTextStyle(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    if (resource.resourceType() != QZJWResourceTypeTextStyle) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return false;
    }
    std::unique_ptr<QZPackage> made(QZPackage::createPackageFromResource(resource, editManager()));
    // A resource of the right type may still yield no package or an unreadable one. On the early
    // return `made` still owns whatever was created and deletes it.
    auto* style = dynamic_cast<QZTextStylePackage*>(made.get());
    if (style == nullptr || !style->isValid()) {
        // A style folder that no longer reads as one: the track keeps its look.
        JWLogWarn("Track %s: the text style cannot be read; the track is kept", trackId().c_str());
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    made.release();
    // Read into locals before mStyle takes the package over: once the lock below is released,
    // another call may replace the style and delete it.
    const Color fill = style->getFillColor();
    const Color stroke = style->getStrokeColor();
    const float width = style->getStrokeWidth();
    const int32_t order = style->getStrokeStyle();
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        mStyle.reset(style);
    }
    // Called after the lock is released, since each setter takes mTextMutex itself. They also
    // apply the usual checks, so a width the style gets wrong is refused and the track keeps its
    // old one.
    setFillColor(fromColor(fill));
    setStrokeColor(fromColor(stroke));
    setStrokeWidth(width);
    setStrokeStyle(static_cast<QZJWTextStrokeStyle>(order));
    setErrorCode(error, QZJW_ERROR_NONE);
    return true;
}

void QZTextTrackImpl::resetTextStyle() {
    setFillColor(QZJWColor{1.0f, 1.0f, 1.0f, 1.0f});
    setStrokeColor(QZJWColor{1.0f, 1.0f, 1.0f, 1.0f});
    setStrokeWidth(0.0f);
    setStrokeStyle(QZJWTextFillOverStroke);
    // Declared before the lock, so it is destroyed after it: locals go in reverse order, and the
    // package is deleted with the mutex already free.
    std::unique_ptr<QZTextStylePackage> dropped;
    std::lock_guard<std::mutex> lock(mTextMutex);
    dropped = std::move(mStyle);
}

QZJWResource QZTextTrackImpl::styleResource() {
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mStyle != nullptr ? QZJWResource(mStyle->resource()) : QZJWResource();
}

// ---- Bubble and text animations ----

bool QZTextTrackImpl::setBubble(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    if (resource.resourceType() != QZJWResourceTypeTextBubble) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return false;
    }
    // Set before the flag is raised, so the frame that takes the flag already finds the bubble.
    // The other way round, a frame in between could use the flag up on the old builder.
    mTextEffect->setBubble(resource);
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        mChangeFlags |= kRebuildTextMap;
    }
    setErrorCode(error, QZJW_ERROR_NONE);
    return true;
}

void QZTextTrackImpl::removeBubble() {
    mTextEffect->removeBubble();
    std::lock_guard<std::mutex> lock(mTextMutex);
    // Any raised flag makes the next frame hand the full text data to the builder in use, now with
    // the track's own font size, which is held back while a bubble is set.
    mChangeFlags |= kRebuildTextMap;
}

QZJWResource QZTextTrackImpl::bubbleResource() {
    QZTextBubblePackage* bubble = mTextEffect->bubblePackage();
    return bubble != nullptr ? QZJWResource(bubble->resource()) : QZJWResource();
}

bool QZTextTrackImpl::bubbleSize(int& width, int& height) {
    // Without a bubble the result is false and `width` and `height` are not touched, so callers
    // must not read them then.
    QZTextBubblePackage* bubble = mTextEffect->hasBubble() ? mTextEffect->bubblePackage() : nullptr;
    if (bubble == nullptr) {
        return false;
    }
    width = bubble->resourceData().width;
    height = bubble->resourceData().height;
    return true;
}

QZJWTextAnimationEffect* QZTextTrackImpl::addTextAnimation(const QZJWResource& resource, double duration, int index,
                                                           QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return nullptr;
    }
    if (resource.resourceType() != QZJWResourceTypeTextAnimation) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return nullptr;
    }
    QZTextAnimationEffectImpl* added = mTextEffect->addAnimation(resource, duration, index);
    // The effect's null is the sole sign of failure, and it is reported as an invalid resource
    // although the type was right.
    setErrorCode(error, added != nullptr ? QZJW_ERROR_NONE : QZJW_ERROR_INVALID_RESOURCE);
    return added;
}

QZJWTextAnimationEffect* QZTextTrackImpl::addTextAnimationByCopy(QZJWTextAnimationEffect* source, int index,
                                                                 QZJW_ERROR_CODE* error) {
    // A null source, or an effect of another implementation, gives null here and ends in the same
    // error as a failed copy.
    auto* effect = dynamic_cast<QZTextAnimationEffectImpl*>(source);
    QZTextAnimationEffectImpl* added = effect != nullptr ? mTextEffect->addAnimationByCopy(effect, index) : nullptr;
    setErrorCode(error, added != nullptr ? QZJW_ERROR_NONE : QZJW_ERROR_INVALID_RESOURCE);
    return added;
}

QZJWTextAnimationEffect* QZTextTrackImpl::getTextAnimation(const std::string& id) {
    return mTextEffect->getAnimation(id);
}

std::vector<QZJWTextAnimationEffect*> QZTextTrackImpl::getTextAnimations() {
    std::vector<QZTextAnimationEffectImpl*> effects;
    mTextEffect->getAnimations(effects);
    // A vector of implementation pointers is not a vector of interface pointers, so a new one is
    // built and each pointer converted. The effects themselves are not copied.
    return std::vector<QZJWTextAnimationEffect*>(effects.begin(), effects.end());
}

uint64_t QZTextTrackImpl::numTextAnimations() {
    return static_cast<uint64_t>(mTextEffect->numAniamtions());
}

bool QZTextTrackImpl::removeTextAnimation(const std::string& id) {
    return mTextEffect->removeAnimation(id);
}

// ---- Size and hit test ----

int QZTextTrackImpl::trackWidth() {
    int width = 0;
    int height = 0;
    // A bubble's size is fixed by its resource, so the track keeps it however long the text is.
    if (bubbleSize(width, height)) {
        return width;
    }
    // The fraction is cut off, not rounded: a measured width of 120.7 gives 120.
    return static_cast<int>(textRectangle().z);
}

int QZTextTrackImpl::trackHeight() {
    int width = 0;
    int height = 0;
    if (bubbleSize(width, height)) {
        return height;
    }
    return static_cast<int>(textRectangle().w);
}

Vec2 QZTextTrackImpl::trackAnchorPoint() {
    int width = 0;
    int height = 0;
    if (bubbleSize(width, height)) {
        return Vec2(static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f);
    }
    const Rect rect = textRectangle();
    // The centre in layout coordinates, including the box's origin: x -20, y 10, width 100 and
    // height 40 give (30, 30).
    return Vec2(rect.x + rect.z * 0.5f, rect.y + rect.w * 0.5f);
}

bool QZTextTrackImpl::trackHitTest(float x, float y) {
    int width = 0;
    int height = 0;
    Vec2 anchor;
    if (bubbleSize(width, height)) {
        anchor = Vec2(static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f);
    } else {
        const Rect rect = textRectangle();
        width = static_cast<int>(rect.z);
        // Uses the same measured box as trackAnchorPoint, but without x and y: a box of 100 by 40
        // gets the anchor (50, 20) wherever its origin lies.
        height = static_cast<int>(rect.w);
        // The box is laid around the text's own centre, not its layout origin.
        anchor = Vec2(rect.z * 0.5f, rect.w * 0.5f);
    }
    return hitTestBox(x, y, static_cast<float>(width), static_cast<float>(height), anchor);
}

// ---- Frames (render thread) ----

AVSource* QZTextTrackImpl::layerOriginSource() {
    // Looked up by key at each call, because the source is held by the render manager and the
    // effect's current id may change. Null without a manager, an id or a source of that id.
    RenderManager* manager = renderManager();
    const std::string key = mTextEffect->getCurrentSourceId();
    return manager != nullptr && !key.empty() ? manager->source(key) : nullptr;
}

void QZTextTrackImpl::unprepare() {
    mTextEffect->unprepare();
    QZRenderTrackImpl::unprepare();
}

void QZTextTrackImpl::updateTimeLine() {
    QZRenderTrackImpl::updateTimeLine();
    mTextEffect->updateTimeLine();
}

// Hands over the full set of values, not just the changed ones, since the builder may be a new one
// that has none of them. Which stages are redone is decided by the caller's marks on the provider.
void QZTextTrackImpl::applyTextData(const QZTextDataPriv& data, TextBuilder* builder, bool withFontSize) {
    // Left out while a bubble is shown, so the size in the bubble's template stands.
    if (withFontSize) {
        builder->setFontSize(data.fontSize);
    }
    builder->setAlignment(static_cast<TextBuilder::TextAlignmentType>(data.alignment));
    builder->setContent(data.content);
    builder->setFontColor(data.fillColor);
    builder->setStrokeColor(data.strokeColor);
    builder->setStrokeWidth(data.strokeWidth);
    // A path, or a registered or installed font file of that name, or a
    // family of that name, as template texts find theirs; the default font
    // for a name that finds no font that opens.
    const std::string& name = data.fontFile;
    const std::string font = TextBuilder::resolveFontFile(name, name, "", name, "Track " + trackId());
    builder->setFontFromFile(font, std::string(), std::string());
    // The track's own size, also while a bubble keeps the template's.
    builder->setCharacterSpace(characterSpace(data.tracking, data.fontSize));
    builder->setTextDirection(static_cast<TextBuilder::TextDirectionType>(data.direction));
    builder->setStrokeStyle(static_cast<TextBuilder::TextStrokeStyle>(data.strokeStyle));
}

void QZTextTrackImpl::preparePropertyForFrame(const TimeUnit& t) {
    syncLayerTiming();
    const double fps = parentFps();
    // The effect counts from the layer's start: with a start at 2 s, a frame at 5 s is 3 s for the
    // animations.
    const TimeUnit local(t.seconds() - layerStartTime().seconds(), fps);
    // Comes before the builder and provider are fetched, as preparing may change which of them are
    // current. The result is a set of bits, read further down.
    const int changed = mTextEffect->prepareForFrame(local);
    const bool bubble = mTextEffect->hasBubble();
    uint32_t flags = 0;
    QZTextDataPriv data;
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        // Bits and data are taken under one lock, so they match. A setter that runs after this
        // raises its bit again and is served by the next frame; setters are not held up while the
        // text is built.
        flags = mChangeFlags;
        mChangeFlags = 0;
        // The copy, with its strings, is saved on frames where no setter has changed anything.
        if (flags != 0) {
            data = mTextData;
        }
    }
    TextSourceProvider* provider = nullptr;
    if (flags != 0) {
        TextBuilder* builder = mTextEffect->getCurrentTextBuilder();
        provider = mTextEffect->getCurrentProvider();
        if (builder != nullptr) {
            applyTextData(data, builder, !bubble);
        }
        if (provider != nullptr) {
            // The builder only has the new values; these marks tell the provider which of its
            // stages are out of date. The bits are independent, so one frame may set several
            // marks.
            if ((flags & kRebuildTextMap) != 0) {
                provider->markRebuildTextMap();
            }
            if ((flags & kRebuildLayout) != 0) {
                provider->markRebuildTextLayout();
            }
            if ((flags & kColorsChanged) != 0) {
                provider->markTextAnimChanged();
            }
            if ((flags & kRebuildShader) != 0) {
                provider->markRebuildShader();
            }
            // Measured from a frame read at time 0 and without animation, so the track's size and
            // centre do not move as the letters do. The read comes first, as it lays the text out
            // with the new values.
            if (!bubble) {
                provider->readFrame(renderManager(), TimeUnit(0LL, fps));
                const Rect measured = provider->getPureTextRectWithoutAnim();
                // Locked just for the store, after the measuring, since textRectangle may be
                // called from another thread.
                std::lock_guard<std::mutex> lock(mTextMutex);
                mTextRect = measured;
            }
        }
        // The track's centre follows the measured box, so a new text may shift the transform as
        // well.
        markTransformChanged();
    }
    // Applies even when no setter ran: a change in the effect alone still needs the text laid out
    // again.
    if (changed > 0) {
        provider = provider != nullptr ? provider : mTextEffect->getCurrentProvider();
        if (provider != nullptr) {
            provider->markRebuildTextLayout();
        }
    }
    // Bit 0 also points the layer at the effect's current source. A result of 2 thus lays the text
    // out again and leaves the layer as it is, while 1 or 3 does both.
    if ((changed & 1) != 0) {
        const std::string key = mTextEffect->getCurrentSourceId();
        if (!key.empty()) {
            // The type goes with the source: a bubble is shown as a nested composition, plain text
            // as a single source, so the two are changed together.
            setLayerType(bubble ? kCollapsedCompLayer : kSourceLayer, false);
            setSourceID(key, true);
        }
    }
    QZRenderTrackImpl::preparePropertyForFrame(t);
}

// ---- Document ----

void QZTextTrackImpl::writeTextAttributes(QZJsonWriter& writer) const {
    // Reads mTextData without locking; toJson holds mTextMutex around the call. The keys must stay
    // the same as those in readTextAttributes.
    const QZTextDataPriv& d = mTextData;
    writer.StartObject();
    writer.Key("cont");
    // Written with its length, so a text holding a NUL byte is not cut short.
    writer.String(d.content.c_str(), static_cast<rapidjson::SizeType>(d.content.size()));
    writer.Key("f_color");
    // Saved in packed form, the same 32-bit value that is kept in memory, so saving and loading
    // does not alter the colour.
    writer.Uint(d.fillColor);
    writer.Key("s_color");
    writer.Uint(d.strokeColor);
    writer.Key("s_width");
    writer.Double(static_cast<double>(d.strokeWidth));
    writer.Key("f_size");
    writer.Double(static_cast<double>(d.fontSize));
    writer.Key("f_file");
    writer.String(d.fontFile.c_str(), static_cast<rapidjson::SizeType>(d.fontFile.size()));
    writer.Key("tracking");
    writer.Int(d.tracking);
    writer.Key("s_style");
    writer.Int(d.strokeStyle);
    writer.Key("direct_t");
    writer.Int(d.direction);
    writer.Key("align_t");
    writer.Int(d.alignment);
    writer.EndObject();
}

void QZTextTrackImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writeBase(writer);
    writer.Key("text_o");
    writer.StartObject();
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        writer.Key("t_attr");
        writeTextAttributes(writer);
        // "style_p" is left out without a style; "t_attr" and "t_anims" are written in either
        // case.
        if (mStyle != nullptr) {
            writer.Key("style_p");
            mStyle->toJson(writer);
        }
    }
    writer.Key("t_anims");
    // Outside the lock, which covers the text data and the style but not the effect.
    mTextEffect->toJson(writer);
    writer.EndObject();
    writer.EndObject();
}

void QZTextTrackImpl::readTextAttributes(const rapidjson::Value& attributes) {
    const std::string id = trackId();
    // Held over the whole loop, so the fields are written directly; the setters would lock again.
    // No change flags are raised here, and loadTrackFromJson makes up for that at its end.
    std::lock_guard<std::mutex> lock(mTextMutex);
    QZTextDataPriv& d = mTextData;
    for (const auto& member : attributes.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        // Stays true for a key that is not known, so such members are passed over without a
        // warning. Members that are missing leave their field as it was.
        bool read = true;
        if (key == "cont") {
            read = v.IsString();
            if (read) {
                d.content.assign(v.GetString(), v.GetStringLength());
            }
        } else if (key == "f_color" || key == "s_color") {
            read = Orvane::Core::Json::whole(v, key == "f_color" ? d.fillColor : d.strokeColor);
        } else if (key == "s_width" || key == "f_size") {
            read = v.IsNumber();
            float measure = read ? static_cast<float>(v.GetDouble()) : 0.0f;
            // A number out of range is logged by the check itself and leaves `read` true, so a
            // size of -5 gives one warning, not a second about its type.
            if (read && (key == "s_width" ? holdStrokeWidth(id, measure) : holdFontSize(id, measure))) {
                (key == "s_width" ? d.strokeWidth : d.fontSize) = measure;
            }
        } else if (key == "f_file") {
            read = v.IsString();
            const std::string path = read ? std::string(v.GetString(), v.GetStringLength()) : std::string();
            if (read && fontPathUsable(id, path)) {
                d.fontFile = path;
            }
        } else if (key == "tracking" || key == "s_style" || key == "direct_t" || key == "align_t") {
            int32_t& field = key == "tracking"   ? d.tracking
                             : key == "s_style"  ? d.strokeStyle
                             : key == "direct_t" ? d.direction
                                                 : d.alignment;
            // Has no meaning for "tracking", which is tested against the int32 range alone.
            const int32_t last = key == "s_style"    ? int32_t{QZJWTextFillOverStroke}
                                 : key == "direct_t" ? int32_t{QZJWTextDirectionVertical}
                                                     : int32_t{QZJWTextAlignmentCenter};
            int64_t whole = 0;
            // Checked before narrowing: 4294967297 cast to 32 bits would be 1 and pass for a valid
            // choice.
            read = Orvane::Core::Json::whole(v, whole) && whole >= INT32_MIN && whole <= INT32_MAX;
            if (read && (key == "tracking" || knownTextChoice(id, key.c_str(), whole, last))) {
                field = static_cast<int32_t>(whole);
            }
        }
        if (!read) {
            JWLogWarn("Text track %s: \"t_attr\" member \"%s\" has the wrong type; it is skipped",
                      trackId().c_str(), key.c_str());
        }
    }
}

void QZTextTrackImpl::warnWithoutText(const rapidjson::Value& object, const rapidjson::Value* attributes) {
    {
        // Released before the rest, because the warning needs nothing from the text data.
        std::lock_guard<std::mutex> lock(mTextMutex);
        if (!mTextData.content.empty()) {
            return;
        }
    }
    // Laid out, an empty text draws nothing: said once, by the track.
    const rapidjson::Value* content =
        attributes != nullptr ? Orvane::Core::Json::member(*attributes, "cont") : nullptr;
    if (content != nullptr && !content->IsString()) {
        return; // Named with its type as it was read.
    }
    // Names the outermost thing that is missing: first "t_attr", then "cont" inside it, and last
    // an empty text.
    std::string why = attributes == nullptr ? "\"text_o\" has no \"t_attr\" object (the text and its look)"
                      : content == nullptr  ? "\"t_attr\" has no \"cont\" (the text it shows)"
                                            : "\"cont\" is empty";
    // Catches a text placed one level too high: {"text_o": {"cont": "Hi"}} is reported as lacking
    // "t_attr", with the hint on where "cont" belongs.
    if (content == nullptr && Orvane::Core::Json::member(object, "cont") != nullptr) {
        why += "; the \"cont\" of \"text_o\" belongs in its \"t_attr\"";
    }
    JWLogWarn("Text track %s: %s; the track shows no text", trackId().c_str(), why.c_str());
}

void QZTextTrackImpl::loadTrackFromJson(const rapidjson::Value& value) {
    // Read first, so the warnings below can name the track by its trackId().
    QZRenderTrackImpl::loadTrackFromJson(value);
    if (!value.IsObject()) {
        return;
    }
    const auto text = value.FindMember("text_o");
    if (text == value.MemberEnd() || !text->value.IsObject()) {
        JWLogWarn("Text track %s: no \"text_o\" object; only the base is read", trackId().c_str());
        return;
    }
    const rapidjson::Value& object = text->value;
    const auto attributes = object.FindMember("t_attr");
    const bool attributed = attributes != object.MemberEnd() && attributes->value.IsObject();
    if (attributed) {
        readTextAttributes(attributes->value);
    }
    warnWithoutText(object, attributed ? &attributes->value : nullptr);
    const auto style = object.FindMember("style_p");
    if (style != object.MemberEnd() && style->value.IsObject()) {
        // Applied after "t_attr", so the style's colours, stroke width and stroke order replace
        // the ones just read, as they do in a copied track. A style that cannot be read leaves
        // those values standing.
        setTextStyle(QZPackage::createResourceFromJson(style->value, editManager(), "Track " + trackId()), nullptr);
    }
    const auto effects = object.FindMember("t_anims");
    if (effects != object.MemberEnd() && effects->value.IsObject()) {
        mTextEffect->loadFromJson(effects->value);
    }
    std::lock_guard<std::mutex> lock(mTextMutex);
    // Needed because readTextAttributes raises no flags: without this, loaded text might not reach
    // the builder.
    mChangeFlags = kRebuildAll;
}

// ---- Copies ----

QZRenderTrackImpl* QZTextTrackImpl::clone() {
    return new QZTextTrackImpl(mComposite, this);
}

QZJWTrack* QZTextTrackImpl::copyInto(QZCompositeImpl* target) {
    return new QZTextTrackImpl(target, this);
}

} // namespace QZEdit
