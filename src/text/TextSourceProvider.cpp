/*
 * Prepares a text for drawing, frame by frame. Each read puts user settings and the animated
 * document into the builder, which makes a glyph atlas and a layout; the animators' values are
 * then combined into one record per glyph, from which the vertices are built. Setters and
 * preparation mark what is out of date in mRebuildFlags, and the read redoes the marked steps. The
 * atlas, its texture and the render target are reported to the host's frame keeper, and
 * letGoOfKept can drop them, after which the next read makes the atlas again.
 */
#include "text/TextSourceProvider.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "foundation/Affine.h"
#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "template/TemplateDataFiles.h"
#include "template/RenderSettings.h"
#include "text/TextAnimatorGroup.h"
#include "text/TextRenderHost.h"
#include "text/animation/AnimateAnchor.h"
#include "text/animation/AnimateDocument.h"
#include "text/animation/AnimateFillColor.h"
#include "text/animation/AnimateLineSpace.h"
#include "text/animation/AnimateOpacity.h"
#include "text/animation/AnimatePosition.h"
#include "text/animation/AnimateRotation.h"
#include "text/animation/AnimateScale.h"
#include "text/animation/AnimateSkew.h"
#include "text/animation/AnimateStrokeColor.h"
#include "text/animation/AnimateTracking.h"

namespace Orvane {
namespace Core {

namespace {

// "Not set" for the explicit animation time.
constexpr double kTimeNotSet = -std::numeric_limits<double>::max();

// An exact comparison works because the constructors assign this very constant. Unlike 0 or -1, it
// will not be mistaken for a real time.
bool timeIsSet(double t) {
    return t != kTimeNotSet;
}

} // namespace

// Owns its builder. Members are initialised in the order of their declaration, so mOwnedBuilder
// has to be declared before mBuilder, which takes its pointer from it.
TextSourceProvider::TextSourceProvider(const std::string& path, TextRenderHost* host, bool animationEnabled)
    : mRenderManager(host), mFilePath(path), mAnimationEnabled(animationEnabled),
      mOwnedBuilder(std::make_unique<TextBuilder>(TextBuilder::LoadPerUse)), mBuilder(mOwnedBuilder.get()),
      mCurrentTime(kTimeNotSet) {
    loadFile(path);
}

TextSourceProvider::TextSourceProvider(const rapidjson::Value& root, TextRenderHost* host, bool animationEnabled)
    : mRenderManager(host), mAnimationEnabled(animationEnabled),
      mOwnedBuilder(std::make_unique<TextBuilder>(TextBuilder::LoadPerUse)), mBuilder(mOwnedBuilder.get()),
      mCurrentTime(kTimeNotSet) {
    loadFromJson(root);
}

// Borrows the builder: mOwnedBuilder stays null, nothing is loaded, and the caller must keep the
// builder alive while this provider uses it.
TextSourceProvider::TextSourceProvider(TextBuilder* builder, TextRenderHost* host, bool animationEnabled)
    : mRenderManager(host), mAnimationEnabled(animationEnabled), mBuilder(builder), mCurrentTime(kTimeNotSet) {}

TextSourceProvider::~TextSourceProvider() {
    // The keeper was handed the address of mKept, which is about to go with this object.
    forgetKept();
}

// ---------------------------------------------------------------------------
// What the job keeps of the text

void TextSourceProvider::useKept() {
    FrameKeeper* keeper = mRenderManager != nullptr ? mRenderManager->frameKeeper() : nullptr;
    // The host may answer with another keeper than last time, or with none. The old one is told to
    // forget first, so that the text is not counted in two places.
    if (keeper != mKeptBy) {
        forgetKept();
        mKeptBy = keeper;
    }
    if (keeper == nullptr) {
        return;
    }
    // The cast makes the product 64 bits wide. A 1024 x 512 atlas counts as 2 MiB, and as 4 MiB
    // while its pixels and a texture both exist.
    const int64_t atlas =
        mTextMap != nullptr ? static_cast<int64_t>(mTextMap->mWidth) * mTextMap->mHeight * 4 : 0;
    // The atlas's pixels until they are uploaded, and its texture (an older
    // one until the upload).
    int64_t bytes =
        (mTextTexture ? atlas : 0) + (mTextMap != nullptr && mTextMap->mData != nullptr ? atlas : 0);
    if (mDestination != nullptr) {
        bytes += static_cast<int64_t>(mDestination->width()) * mDestination->height() * 4;
    }
    keeper->use(&mKept, bytes);
}

void TextSourceProvider::forgetKept() {
    // Clearing mKeptBy lets this run again without effect, as when the destructor follows a change
    // to no keeper.
    if (mKeptBy != nullptr) {
        mKeptBy->forget(&mKept);
        mKeptBy = nullptr;
    }
}

void TextSourceProvider::letGoOfKept() {
    mTextTexture.reset();
    mTextMap.reset();
    // The mark goes with the map, as there is nothing left to upload.
    mTextMapPending = false;
    mDestination.reset();
    // The next read lays the text out again; a draw before it remakes the
    // atlas of the layout it has.
    mRebuildFlags |= kRebuildTextMap;
}

void TextSourceProvider::remakeTextMap() {
    // The layout that comes with the atlas is thrown away: mLayoutData stays as the last read left
    // it, so animated positions in it are not lost. A null atlas leaves nothing pending.
    std::vector<TextBuilder::LayoutData> records;
    mTextMap.reset(mBuilder->cacheTextureAndLayout(records));
    mTextMapPending = mTextMap != nullptr;
}

void TextSourceProvider::dropGroups() {
    // The plain pointers go first, so that mAnimatorGroups does not point at destroyed groups.
    mAnimatorGroups.clear();
    mOwnedGroups.clear();
}

// ---------------------------------------------------------------------------
// Loading

void TextSourceProvider::loadFile(const std::string& path) {
    rapidjson::Document root;
    // A non-empty answer is taken as a failed read; the builder then stays as it was constructed.
    if (!readTemplateDataFile(path, root).empty() || !root.IsObject()) {
        return;
    }
    loadFromJson(root);
}

void TextSourceProvider::loadFromJson(const rapidjson::Value& root) {
    // The old document and groups go before root is checked, so a root that is no object leaves
    // none of the earlier animation behind.
    mDocument.reset();
    dropGroups();
    if (!root.IsObject()) {
        return;
    }
    for (const auto& member : root.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        if (key == "text_property" && member.value.IsObject()) {
            mBuilder->loadFromJson(member.value);
            resolveFont();
        } else if (key == "document" && member.value.IsObject() && mAnimationEnabled) {
            mDocument = std::make_unique<AnimateDocument>(member.value);
        }
    }
    if (mAnimationEnabled) {
        // An invalid group stays: it is skipped at every frame.
        mOwnedGroups.push_back(std::make_unique<TextAnimatorGroup>(root));
        // Reads walk mAnimatorGroups, which may also hold groups a caller owns; mOwnedGroups just
        // keeps the provider's own group alive.
        mAnimatorGroups.push_back(mOwnedGroups.back().get());
        generateAnimationTypes();
    }
}

// Works from the font fields in the builder, so it must run after text_property has been loaded
// into it.
void TextSourceProvider::resolveFont() {
    mBuilder->setFontFromFile(TextBuilder::resolveFontFile(mBuilder->mFontFile, mBuilder->mFontFamily,
                                                           mBuilder->mFontStyle, mBuilder->mFontName),
                              "", "");
}

// ---------------------------------------------------------------------------
// Settings

void TextSourceProvider::setAnimators(std::vector<TextAnimatorGroup*>& groups) {
    // The groups passed in stay the caller's. They are kept as plain pointers and must live as
    // long as this provider reads with them.
    dropGroups();
    mAnimatorGroups = groups;
    mRebuildFlags |= kRebuildAnimation | kRebuildShader;
    generateAnimationTypes();
}

// Joins the type bits of the document and of each group. It must run again when either changes, as
// setAnimators and loading with animation enabled do.
void TextSourceProvider::generateAnimationTypes() {
    uint32_t types = mDocument != nullptr ? static_cast<uint32_t>(BaseAnimation::Document) : 0u;
    for (const TextAnimatorGroup* group : mAnimatorGroups) {
        types |= static_cast<uint32_t>(group->generateAnimationTypes());
    }
    mAnimationTypes = types;
}

void TextSourceProvider::setBuilder(TextBuilder* builder) {
    // Where assert is compiled out, a null builder is ignored and the old one stays in use.
    assert(builder != nullptr && "builder != nullptr");
    if (builder == nullptr) {
        return;
    }
    // The provider's own builder handed back stays the provider's.
    if (builder != mOwnedBuilder.get()) {
        mOwnedBuilder.reset();
    }
    mBuilder = builder;
    // The atlas and the layout were made by the old builder, so both have to be made again.
    mRebuildFlags |= kRebuildTextMap;
}

void TextSourceProvider::setAnimationGroupTime(double fps, double duration) {
    for (TextAnimatorGroup* group : mAnimatorGroups) {
        group->setFpsAndDuration(fps, duration);
    }
}

void TextSourceProvider::setUserTextData(const UserTextData* data) {
    if (data == nullptr) {
        return;
    }
    // Compared before the copy below; afterwards the two would be equal and no rebuild would be
    // marked.
    if (*data != mUserTextData) {
        mRebuildFlags |= kRebuildAnimation | kRebuildTextMap;
    }
    mUserTextData = *data;
}

// Gives the pixels of the glyph atlas, not of a drawn frame, or null without a valid atlas. They
// belong to mTextMap, so the pointer must not be used after the atlas is rebuilt or dropped.
unsigned char* TextSourceProvider::getCurrentFrameData() {
    return mTextMap != nullptr && mTextMap->isValid() ? mTextMap->mData : nullptr;
}

// ---------------------------------------------------------------------------
// Rectangles

Rect TextSourceProvider::getTextRect() const {
    return Rect(std::floor(mTextRect.x), std::floor(mTextRect.y), std::ceil(mTextRect.z), std::ceil(mTextRect.w));
}

// Measures line by line, because alignment shifts each line by an amount that depends on its own
// width, and joins the shifted lines into one box of left, top, width and height. The glyphs of a
// line must stand next to each other in mLayoutData. Without a builder or a layout the box is all
// zeros.
Rect TextSourceProvider::getPureTextRectWithoutAnim() const {
    if (mBuilder == nullptr || mLayoutData.empty()) {
        return Rect(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The room along a line: the box height unless the text is horizontal, then the box width.
    const double extent = mBuilder->textDirection() != TextBuilder::DirectionHorizontal ? mBuilder->textBoxHeight()
                                                                                        : mBuilder->textBoxWidth();
    const bool box = mBuilder->textType() == TextBuilder::BoxText;
    const double far = std::numeric_limits<int32_t>::max();
    // The bounds start inside out, so the first line replaces all four through min and max.
    double left = far, top = far, right = -far, bottom = -far;
    size_t start = 0;
    while (start < mLayoutData.size()) {
        size_t end = start;
        double lineLeft = far, lineTop = far, lineRight = -far, lineBottom = -far;
        while (end < mLayoutData.size() && mLayoutData[end].mLine == mLayoutData[start].mLine) {
            const Rect& r = mLayoutData[end].mLayoutRect;
            lineLeft = std::min(lineLeft, static_cast<double>(r.getLeft()));
            lineTop = std::min(lineTop, static_cast<double>(r.getTop()));
            lineRight = std::max(lineRight, static_cast<double>(r.getRight()));
            lineBottom = std::max(lineBottom, static_cast<double>(r.getBottom()));
            ++end;
        }
        const double width = lineRight - lineLeft;
        double shift = 0.0;
        switch (mBuilder->textAlignment()) {
        case TextBuilder::AlignRight:
            shift = box ? extent - width : -width;
            break;
        case TextBuilder::AlignCenter:
            shift = box ? (extent - width) * 0.5 : -width * 0.5;
            break;
        default:
            break;
        }
        left = std::min(left, lineLeft + shift);
        right = std::max(right, lineRight + shift);
        top = std::min(top, lineTop);
        bottom = std::max(bottom, lineBottom);
        start = end;
    }
    // A quarter turn keeps opposite corners opposite, so turning two of them is enough. It can
    // swap which one is smaller, hence min and fabs, and width and height trade places.
    if (mBuilder->textDirection() == TextBuilder::DirectionVertical) {
        Affine turn;
        turn.setRotate(90.0f);
        float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
        float x1 = static_cast<float>(right), y1 = static_cast<float>(bottom);
        turn.transform(x0, y0);
        turn.transform(x1, y1);
        return Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
    }
    return Rect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                static_cast<float>(bottom - top));
}

// ---------------------------------------------------------------------------
// Frame reading

bool TextSourceProvider::readNextFrame(RenderManager* manager) {
    (void)manager;
    // mFrameIndex advances only when a read succeeds, so after a failed read the same frame is
    // asked for again.
    return readNextFrame(mFrameIndex + 1, 0.0, true);
}

bool TextSourceProvider::readFrame(RenderManager* manager, const TimeUnit& time) {
    (void)manager;
    // The host given at construction decides, not the manager argument. Without a host, reads go
    // by frame index.
    const bool byFrame = mRenderManager == nullptr || !mRenderManager->isNeedInterpolate();
    return readNextFrame(time.frame(false), time.seconds(), byFrame);
}

// Copies the values the user changed into the builder. It runs first in a read, because the atlas,
// the layout and the colour animators all start from the builder's settings.
void TextSourceProvider::applyUserTextData() {
    const UserTextData& user = mUserTextData;
    if (user.fontFileChanged()) {
        // A registered file name stands for that file; anything else is a
        // path, and a file that does not load draws nothing.
        const std::string registered = RenderSettings::findFontByFileName(user.getFontFile());
        mBuilder->setFontFromFile(registered.empty() ? user.getFontFile() : registered, "", "");
    }
    if (user.fontSizeChanged()) {
        mBuilder->setFontSize(static_cast<float>(user.getFontSize()));
    }
    if (user.fillColorChanged()) {
        const Color c = user.getFillColor();
        mBuilder->setFontColor(TextBuilder::convertColor(c.a(), c.r(), c.g(), c.b()));
    }
    if (user.strokeColorChanged()) {
        const Color c = user.getStrokeColor();
        mBuilder->setStrokeColor(TextBuilder::convertColor(c.a(), c.r(), c.g(), c.b()));
    }
    // A negative value leaves the builder's setting alone.
    if (user.adaptChanged() && user.adapt() >= 0) {
        mBuilder->setAdaptive(user.adapt() != 0, false);
    }
    // The product is 0 when the old or the new width is 0: going from 0 to 3 marks the shader,
    // going from 2 to 3 does not. The test has to come before setStrokeWidth overwrites the old
    // width.
    if (user.strokeWidthChanged()) {
        // The stroke channel appears or disappears: the shader's record layout changes.
        if (mBuilder->strokeWidth() * user.getStrokeWidth() == 0.0f) {
            mRebuildFlags |= kRebuildShader;
        }
        mBuilder->setStrokeWidth(user.getStrokeWidth());
    }
    if (user.strokeStyleChanged()) {
        mBuilder->setStrokeStyle(user.strokeOverFill() ? TextBuilder::StrokeOverFill : TextBuilder::StrokeUnderFill);
        mRebuildFlags |= kRebuildShader;
    }
    if (user.contentChanged()) {
        mBuilder->setContent(user.getContent());
        // The document needs the content too, since prepareAnimation copies the document's value
        // over the builder's whenever the document changes.
        if (mDocument != nullptr) {
            mDocument->setContent(user.getContent());
        }
        mRebuildFlags |= kRebuildAnimation | kRebuildTextMap;
    }
}

// Moves the document and the valid groups to the requested moment and marks what their changes
// make stale. It must run before the atlas step, because a new document value changes the content
// to lay out.
void TextSourceProvider::prepareAnimation(long long frame, double seconds, bool byFrame) {
    if (mDocument != nullptr) {
        // Texts never blend, so the document always follows the whole frame.
        mDocument->prepareForFrame(frame);
        if (mDocument->changed()) {
            mBuilder->setContent(mDocument->readValue());
            mRebuildFlags |= kRebuildAnimation | kRebuildTextMap;
        }
    }
    for (TextAnimatorGroup* group : mAnimatorGroups) {
        if (!group->isValid()) {
            continue;
        }
        // Reading by time uses seconds. Reading by frame uses the explicit mCurrentTime when one
        // is set, and the frame number otherwise.
        if (!byFrame) {
            group->prepareForTime(seconds);
        } else if (!timeIsSet(mCurrentTime)) {
            group->prepareForFrame(frame);
        } else {
            group->prepareForTime(mCurrentTime);
        }
        if (group->changed()) {
            mRebuildFlags |= kRebuildAnimation;
        }
    }
}

// Runs the steps in the order they depend on each other: settings, animation, atlas, layout,
// vertices. It answers false without a builder or when there is nothing to draw.
bool TextSourceProvider::readNextFrame(long long frame, double seconds, bool byFrame) {
    if (mBuilder == nullptr) {
        return false;
    }
    applyUserTextData();
    prepareAnimation(frame, seconds, byFrame);

    if (mTextMap == nullptr || (mRebuildFlags & kRebuildTextMap) != 0) {
        // Lets the old atlas go before the new one is made, so that the pixels of both are not
        // held together.
        mTextMap.reset();
        mTextMap.reset(mBuilder->cacheTextureAndLayout(mLayoutData));
        if (mTextMap == nullptr || mLayoutData.empty()) {
            // Nothing to draw: drop what the last text left so that the next
            // draw hands out an empty target, not the old size.
            mTextMap.reset();
            mLayoutData.clear();
            mVertexData.clear();
            mGlyphCount = 0;
            mTextRect = Rect(0.0f, 0.0f, 0.0f, 0.0f);
            // Reported on this path as well, since the keeper's count must fall once the atlas is
            // gone.
            useKept();
            // mTextMap is null now, so the next read tries to make the atlas again.
            return false;
        }
        // A second read before the draw (a track measuring its text first)
        // keeps this map; the draw still uploads it.
        mRebuildFlags = (mRebuildFlags & ~static_cast<uint32_t>(kRebuildTextMap)) | kRebuildLayout;
        mTextMapPending = true;
        useKept();
    }

    // The records are new on each read because the animators add to them; values kept from the
    // last frame would pile up. There must be one for each glyph of mLayoutData.
    std::vector<AnimationData> records(mLayoutData.size());
    bool changedBySelectorOrProperty = false;
    if ((mRebuildFlags & kRebuildAnimation) != 0) {
        changedBySelectorOrProperty = combineAnimators(records);
    }
    // Tested after combineAnimators, which sets kRebuildLayout when tracking or line spacing
    // changes; the new layout then takes effect in this same read.
    if ((mRebuildFlags & kRebuildLayout) != 0) {
        mBuilder->layoutWithAnim(mLayoutData, records);
    }
    // With no new layout and no changed selector or property, the vertices of an earlier read
    // still fit and are kept.
    if ((mRebuildFlags & (kRebuildTextMap | kRebuildLayout)) != 0 || changedBySelectorOrProperty) {
        buildVertexBuffer(records);
    }
    // Written as negations so that a NaN size also counts as nothing to draw.
    if (!(mTextRect.z > 0.0f) || !(mTextRect.w > 0.0f)) {
        return false;
    }
    ++mFrameIndex;
    return true;
}

// Folds the animators of the visible groups into the per-glyph records, one property after
// another, each scaled by the glyph's selector weight. The answer says whether a selector or
// property changed, which the caller needs to decide on new vertices.
bool TextSourceProvider::combineAnimators(std::vector<AnimationData>& records) {
    const unsigned count = static_cast<unsigned>(records.size());
    bool selectorsChanged = false;
    bool propertiesChanged = false;
    const Color builderFill(mBuilder->mFontColor);
    const Color builderStroke(mBuilder->mStrokeColor);
    for (TextAnimatorGroup* group : mAnimatorGroups) {
        if (!group->isVisible()) {
            continue;
        }
        // Distances were authored at the group's text size; a group without
        // one keeps them as they are.
        const float ratio = group->textSize() != 0 ? mBuilder->fontSize() / static_cast<float>(group->textSize())
                                                   : 1.0f;
        for (TextAnimator* animator : group->animations()) {
            for (const auto& entry : animator->properties()) {
                BaseAnimation* property = entry.second.get();
                // One changed selector is enough for the answer, so the mixers after it are not
                // asked.
                if (!selectorsChanged) {
                    selectorsChanged = animator->mixer().changed();
                }
                const std::vector<float> weights = animator->mixer().readValue(count);
                if (property->changed()) {
                    propertiesChanged = true;
                    if (entry.first == BaseAnimation::Tracking || entry.first == BaseAnimation::LineSpacing) {
                        // These two change where glyphs stand in their lines, so new vertices
                        // alone are not enough.
                        mRebuildFlags |= kRebuildLayout;
                    }
                }
                // A glyph beyond the end of the weights gets the full value.
                auto weight = [&](size_t i) { return i < weights.size() ? weights[i] : 1.0f; };
                switch (entry.first) {
                case BaseAnimation::Anchor: {
                    const Vec2 v = static_cast<AnimateAnchor*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        // At font size 60 with an authored size of 40, ratio is 1.5, so an anchor
                        // of 10 at weight 0.5 adds 7.5. Several animators add up.
                        records[i].mAnchor += v * (ratio * weight(i));
                    }
                    break;
                }
                case BaseAnimation::Position: {
                    const Vec2 v = static_cast<AnimatePosition*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        records[i].mPosition += v * (ratio * weight(i));
                    }
                    break;
                }
                case BaseAnimation::Scale: {
                    const Vec2 v = static_cast<AnimateScale*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        const float w = weight(i);
                        // The weight blends from no scaling to the full factor: 2 at weight 0.5
                        // gives 1.5. Factors multiply, so a second animator scales what the first
                        // one left.
                        records[i].mScale.x *= 1.0f + (v.x - 1.0f) * w;
                        records[i].mScale.y *= 1.0f + (v.y - 1.0f) * w;
                    }
                    break;
                }
                case BaseAnimation::Skew: {
                    const Vec2 v = static_cast<AnimateSkew*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        // Skew and rotation are not distances, so neither takes the text size
                        // ratio.
                        records[i].mSkew += v * weight(i);
                    }
                    break;
                }
                case BaseAnimation::Rotation: {
                    const float v = static_cast<AnimateRotation*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        records[i].mRotation += v * weight(i);
                    }
                    break;
                }
                case BaseAnimation::Opacity: {
                    const float v = static_cast<AnimateOpacity*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        const float w = weight(i);
                        // Mixes towards the value instead of adding it: from 1.0 towards 0.2 at
                        // weight 0.5 gives 0.6. A later animator starts from that result, so their
                        // order matters.
                        records[i].mOpacity = records[i].mOpacity * (1.0f - w) + v * w;
                    }
                    break;
                }
                case BaseAnimation::FillColor: {
                    auto* fill = static_cast<AnimateFillColor*>(property);
                    for (size_t i = 0; i < count; ++i) {
                        // The first fill animator to reach a glyph starts from the builder's
                        // colour, later ones from the blended result. The stroke colour below
                        // follows the same rule.
                        if (records[i].mFillColor.isNil()) {
                            records[i].mFillColor = builderFill;
                        }
                        records[i].mFillColor = fill->readValue(records[i].mFillColor, weight(i));
                    }
                    break;
                }
                case BaseAnimation::StrokeColor: {
                    auto* stroke = static_cast<AnimateStrokeColor*>(property);
                    for (size_t i = 0; i < count; ++i) {
                        if (records[i].mStrokeColor.isNil()) {
                            records[i].mStrokeColor = builderStroke;
                        }
                        records[i].mStrokeColor = stroke->readValue(records[i].mStrokeColor, weight(i));
                    }
                    break;
                }
                case BaseAnimation::Tracking: {
                    const Vec2 v = static_cast<AnimateTracking*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        records[i].mTracking += v * (ratio * weight(i));
                    }
                    break;
                }
                case BaseAnimation::LineSpacing: {
                    const Vec2 v = static_cast<AnimateLineSpace*>(property)->readValue();
                    for (size_t i = 0; i < count; ++i) {
                        records[i].mLineSpacing += v * (ratio * weight(i));
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    return selectorsChanged || propertiesChanged;
}

} // namespace Core
} // namespace Orvane
