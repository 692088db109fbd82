#include "composition/layers/MaskRender.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Log.h"
#include "foundation/PathPointLimits.h"
#include "foundation/Rect.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/StencilBuffer.h"
#include "shape/Brush.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"
#include "template/Config.h"
#include "template/TemplateDataFiles.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

MaskRender::MaskRender(RenderLayer* parent) : RenderPass(parent, true, 0, 0) {
    makeDrawObjects();
}

MaskRender::MaskRender(MaskRender& other)
    : RenderPass(other), mStartFrame(other.mStartFrame), mEnable(other.mEnable) {
    for (const auto& shape : other.mShapes) {
        mShapes.emplace_back(shape->duplicate());
    }
    makeDrawObjects();
}

MaskRender::~MaskRender() {
    mKeptPicture.forget();
    // The drawable shape goes before the brush it fills with and the shape
    // it shows.
    mDrawableShape.reset();
    mFillBrush.reset();
    mShapes.clear();
    delete mStencilBuffer;
}

void MaskRender::makeDrawObjects() {
    if (mFillBrush == nullptr) {
        mFillBrush.reset(Brush::imagePattern(GLTexture(), Vec2(0.0f, 0.0f), Rect(), 0.0f, 1.0f));
    }
    if (mDrawableShape == nullptr) {
        mDrawableShape.reset(DrawableShape::create(mParent, false));
        mDrawableShape->setAntiAlias(true);
        mDrawableShape->setFillBrush(mFillBrush.get());
    }
}

RenderLayer* MaskRender::parentLayer() const {
    return dynamic_cast<RenderLayer*>(mParent);
}

void MaskRender::setParent(RenderPassParent* parent) {
    RenderPass::setParent(parent);
    if (mDrawableShape != nullptr) {
        mDrawableShape->setParent(parent);
    }
}

void MaskRender::contentLoaded() {}

void MaskRender::releaseStencilBuffer() {
    if (mStencilBuffer == nullptr) {
        return;
    }
    // Buffers come from the frame-buffer manager's pool and go back to it;
    // without a manager there is no pool to return to.
    GLFrameBufferManager* pool = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
    if (pool != nullptr) {
        pool->releaseStencilBuffer(mStencilBuffer);
    } else {
        delete mStencilBuffer;
    }
    mStencilBuffer = nullptr;
}

void MaskRender::unprepare() {
    mKeptPicture.forget();
    releaseStencilBuffer();
    RenderPass::unprepare();
}

namespace {

// The segments ("lines" entries) of one frame's shape: an array of path
// objects. Each segment adds one point to its path.
size_t shapePoints(const rapidjson::Value& frame) {
    size_t points = 0;
    if (!frame.IsArray()) {
        return points;
    }
    for (const rapidjson::Value& path : frame.GetArray()) {
        if (!path.IsObject()) {
            continue;
        }
        auto lines = path.FindMember("lines");
        if (lines != path.MemberEnd() && lines->value.IsArray()) {
            points += lines->value.Size() + 1;
        }
    }
    return points;
}

} // namespace

bool MaskRender::withinPointLimits(const rapidjson::Value& frames) const {
    size_t total = 0;
    size_t largest = 0;
    for (const rapidjson::Value& element : frames.GetArray()) {
        const size_t points = shapePoints(element);
        largest = std::max(largest, points);
        total += points;
    }
    if (largest <= kMaxShapePoints && total <= kMaxMaskPointsAllFrames) {
        return true;
    }
    const RenderLayer* layer = parentLayer();
    const std::string id = layer != nullptr ? layer->layerID() : std::string();
    if (largest > kMaxShapePoints) {
        JWLogError("MaskRender: a frame of the mask of layer %s holds %zu points, past the limit of %zu; the mask "
                   "is left empty (the layer shows nothing)",
                   id.c_str(), largest, kMaxShapePoints);
    } else {
        JWLogError("MaskRender: the mask of layer %s holds %zu points over its %u frames, past the limit of %zu; "
                   "the mask is left empty (the layer shows nothing)",
                   id.c_str(), total, static_cast<unsigned>(frames.Size()), kMaxMaskPointsAllFrames);
    }
    return false;
}

void MaskRender::appendShapes(const rapidjson::Value& frames) {
    if (!withinPointLimits(frames)) {
        return;
    }
    // A frame that is no array of paths draws no shape: a path object
    // written where a frame belongs (one shape without its array of
    // frames) would otherwise hide the layer without a word.
    const auto notFrame =
        std::find_if(frames.Begin(), frames.End(), [](const rapidjson::Value& frame) { return !frame.IsArray(); });
    if (notFrame != frames.End()) {
        const RenderLayer* layer = parentLayer();
        JWLogWarn("MaskRender: the mask of layer %s: frame %u is %s, not an array of paths; a mask is an array of "
                  "frames, each an array of paths, and that frame draws no shape",
                  layer != nullptr ? layer->layerID().c_str() : "", static_cast<unsigned>(notFrame - frames.Begin()),
                  jsonKindName(*notFrame));
    }
    RenderLayer* layer = parentLayer();
    RenderManager* owner = layer != nullptr ? layer->manager() : nullptr;
    for (const rapidjson::Value& element : frames.GetArray()) {
        std::unique_ptr<Shape> shape(Shape::create());
        shape->addPathFromJson(element);
        if (owner != nullptr) {
            owner->getRenderSettings().convertByResolutionRatio(shape.get());
        }
        mShapes.push_back(std::move(shape));
    }
}

void MaskRender::loadFromJson(const rapidjson::Value& value, Config* config) {
    if (value.IsArray()) {
        mStartFrame = 0;
        appendShapes(value);
        return;
    }
    if (!value.IsString() || config == nullptr) {
        return;
    }
    const std::string path = config->dataFile(value.GetString());
    if (path.empty()) {
        return;
    }
    // Without recursion and held to the template nesting limit.
    rapidjson::Document root;
    if (!readTemplateDataFile(path, root).empty() || !root.IsObject()) {
        return;
    }
    auto index = root.FindMember("index");
    int first = 0;
    if (index != root.MemberEnd() && TemplateJson::getInt(index->value, first)) {
        mStartFrame = first;
    }
    auto data = root.FindMember("data");
    if (data != root.MemberEnd() && data->value.IsArray()) {
        appendShapes(data->value);
    }
}

void MaskRender::setShapeData(const std::vector<Shape*>& shapes, bool adopt) {
    if (mDrawableShape != nullptr) {
        mDrawableShape->setContentShape(nullptr);
    }
    mShapes.clear();
    for (Shape* shape : shapes) {
        if (shape != nullptr) {
            mShapes.emplace_back(adopt ? shape : shape->duplicate());
        }
    }
    mStartFrame = 0;
}

std::vector<Shape*> MaskRender::shapeData() const {
    std::vector<Shape*> shapes(mShapes.size());
    std::transform(mShapes.begin(), mShapes.end(), shapes.begin(), [](const auto& shape) { return shape.get(); });
    return shapes;
}

Shape* MaskRender::shapeAtFrame(long long frame) const {
    if (mShapes.empty()) {
        return nullptr;
    }
    const long long start = mStartFrame;
    const long long count = static_cast<long long>(mShapes.size());
    if (frame > start && frame < start + count) {
        return mShapes[static_cast<size_t>(frame - start)].get();
    }
    if (frame > start) {
        return mShapes.back().get();
    }
    return mShapes.front().get();
}

void MaskRender::setShapeInverse(bool inverse) {
    if (mDrawableShape != nullptr) {
        mDrawableShape->setShapeInverse(inverse);
    }
}

bool MaskRender::isShapeInverse() const {
    return mDrawableShape != nullptr && mDrawableShape->shouldInverseShape();
}

void MaskRender::prepareForFrame(const TimeUnit& time) {
    makeDrawObjects();
    if (mShapes.empty()) {
        mDrawableShape->setContentShape(nullptr);
        RenderPass::prepareForFrame(time);
        return;
    }
    // A mask only matters where the layer reaches the output: it is drawn
    // for the part of the layer its composition shows when that is known,
    // and past the declared-size budget at a lower resolution (the
    // destination's size), which the composite scales up.
    mPartial = findVisiblePart();
    int w = 0;
    int h = 0;
    destinationSize(w, h);
    if (mUseNewDestination && mThirdStencil < 0 &&
        (mStencilBuffer == nullptr || !mStencilBuffer->suitable(w, h))) {
        releaseStencilBuffer();
        // The destination is made again at the new size by the next draw.
        mDestination.reset();
        GLFrameBufferManager* pool = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
        mStencilBuffer = pool != nullptr ? pool->getStencilBuffer(w, h) : new StencilBuffer(w, h);
    }
    // The shape is placed in layer pixels whatever the destination's size.
    // A part is drawn as a layer of the part's size, the shape moved by the
    // part's corner (in the shape's centred, y-up space).
    const int shapeWidth = mPartial ? mPartWidth : width(true);
    const int shapeHeight = mPartial ? mPartHeight : height(true);
    mDrawableShape->setWidth(shapeWidth);
    mDrawableShape->setHeight(shapeHeight);
    if (plainLayer() != nullptr) {
        Mat4 projection(true);
        projection.setOrtho(-shapeWidth * 0.5f, shapeWidth * 0.5f, shapeHeight * 0.5f, -shapeHeight * 0.5f,
                            -1.0f, 100.0f);
        mDrawableShape->setProjection(projection);
        Mat4 shift(true);
        if (mPartial) {
            shift.translate(static_cast<float>(-mPartX), static_cast<float>(mPartY), 0.0f);
        }
        mDrawableShape->setThirdTransform(shift);
    }
    mDrawableShape->setContentShape(shapeAtFrame(time.frame()));
    RenderPass::prepareForFrame(time);
}

RenderAVLayer* MaskRender::plainLayer() const {
    // A composition as parent is an adjustment layer's mask, drawn at the
    // composition's size; tracks and other kinds of layer read the masked
    // picture on their own.
    auto* layer = dynamic_cast<RenderAVLayer*>(mParent);
    return layer != nullptr && typeid(*layer) == typeid(RenderAVLayer) ? layer : nullptr;
}

bool MaskRender::findVisiblePart() {
    RenderAVLayer* layer = plainLayer();
    // Effects, layer styles and flattening read the picture whole, and a 3D
    // layer is no plane map of its composition.
    if (layer == nullptr || !mUseNewDestination || mThirdStencil >= 0 || layer->parentComp() == nullptr ||
        layer->is3D() || layer->shouldCollapse() || layer->numValidEffects() > 0 ||
        layer->numberLayerStyle() > 0) {
        return false;
    }
    const int layerWidth = width(true);
    const int layerHeight = height(true);
    const float compWidth = static_cast<float>(layer->parentComp()->width(true));
    const float compHeight = static_cast<float>(layer->parentComp()->height(true));
    Mat4 toLayer;
    if (layerWidth <= 0 || layerHeight <= 0 || !layer->getCurrentWorldAETransform(true).getInverse(toLayer)) {
        return false;
    }
    // The composition's corners in layer pixels bound what can show.
    float left = HUGE_VALF;
    float right = -HUGE_VALF;
    float top = HUGE_VALF;
    float bottom = -HUGE_VALF;
    const float corners[4][2] = {
        {0.0f, 0.0f}, {compWidth, 0.0f}, {0.0f, compHeight}, {compWidth, compHeight}};
    for (const auto& corner : corners) {
        const Vec3 p = toLayer * Vec3(corner[0], corner[1], 0.0f);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Whole layer pixels, with two to spare for the composite's filtering
    // and its anti-aliased edge at the composition's border; at least one.
    constexpr float kMargin = 2.0f;
    const auto clamp = [](float v, int size) {
        return static_cast<int>(std::max(0.0f, std::min(v, static_cast<float>(size))));
    };
    const int x0 = std::min(clamp(std::floor(left - kMargin), layerWidth), layerWidth - 1);
    const int y0 = std::min(clamp(std::floor(top - kMargin), layerHeight), layerHeight - 1);
    const int x1 = std::max(clamp(std::ceil(right + kMargin), layerWidth), x0 + 1);
    const int y1 = std::max(clamp(std::ceil(bottom + kMargin), layerHeight), y0 + 1);
    if (x0 == 0 && y0 == 0 && x1 == layerWidth && y1 == layerHeight) {
        return false;
    }
    mPartX = x0;
    mPartY = y0;
    mPartWidth = x1 - x0;
    mPartHeight = y1 - y0;
    return true;
}

void MaskRender::destinationSize(int& width, int& height) {
    if (!mPartial) {
        RenderPass::destinationSize(width, height);
        return;
    }
    width = mPartWidth;
    height = mPartHeight;
    holdToBudget(width, height);
}

bool MaskRender::drawnPart(int& x, int& y, int& width, int& height) const {
    if (!mPartial) {
        return false;
    }
    x = mPartX;
    y = mPartY;
    width = mPartWidth;
    height = mPartHeight;
    return true;
}

void MaskRender::drawSelf(GLTexture texture, const TimeUnit& time) {
    if (mDrawableShape == nullptr || mDrawableShape->getContentShape() == nullptr) {
        return;
    }
    GLRenderDestination* destination = mUseNewDestination ? mDestination.get() : nullptr;
    int stencil = -1;
    if (destination != nullptr) {
        stencil = mThirdStencil >= 0 ? mThirdStencil
                                     : (mStencilBuffer != nullptr ? mStencilBuffer->renderBuffer() : -1);
        if (stencil >= 0) {
            destination->setAttachment(GLRenderDestination::kStencilAttachment, stencil, false);
        }
    }
    // The picture lies over the whole layer; a part's pixels are counted
    // from its corner (rows from the layer's bottom).
    const float layerWidth = static_cast<float>(width(true));
    const float layerHeight = static_cast<float>(height(true));
    const Rect pattern =
        mPartial ? Rect(static_cast<float>(-mPartX), static_cast<float>(mPartY + mPartHeight) - layerHeight,
                        layerWidth, layerHeight)
                 : Rect();
    mFillBrush->setImagePattern(texture, Vec2(layerWidth, layerHeight), pattern, 0.0f, 1.0f);
    mDrawableShape->draw(texture, time);
    if (destination != nullptr && stencil >= 0) {
        destination->removeAttachment(GLRenderDestination::kStencilAttachment);
    }
    RenderLayer* layer = parentLayer();
    RenderManager* manager = layer != nullptr ? layer->manager() : nullptr;
    if (destination != nullptr && manager != nullptr) {
        // Colour and stencil (with depth, as most drivers pack them) alike.
        const int64_t pixels = static_cast<int64_t>(destination->width()) * destination->height();
        mKeptPicture.keep(manager->sharedFrameKeeper(), pixels * (mStencilBuffer != nullptr ? 8 : 4));
    }
}

} // namespace Core
} // namespace Orvane
