#include "composition/layers/MaskRender.h"

#include <string>

#include <rapidjson/document.h>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "foundation/Rect.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/StencilBuffer.h"
#include "shape/Brush.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"
#include "template/Config.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

MaskRender::MaskRender(RenderLayer* parent) : RenderPass(parent, true, 0, 0) {
    makeDrawObjects();
}

MaskRender::MaskRender(MaskRender& other)
    : RenderPass(other), mStartFrame(other.mStartFrame), mEnable(other.mEnable) {
    for (Shape* shape : other.mShapes) {
        mShapes.push_back(shape->duplicate());
    }
    makeDrawObjects();
}

MaskRender::~MaskRender() {
    delete mDrawableShape;
    delete mFillBrush;
    for (Shape* shape : mShapes) {
        delete shape;
    }
    delete mStencilBuffer;
}

void MaskRender::makeDrawObjects() {
    if (mFillBrush == nullptr) {
        mFillBrush = Brush::imagePattern(GLTexture(), Vec2(0.0f, 0.0f), Rect(), 0.0f, 1.0f);
    }
    if (mDrawableShape == nullptr) {
        mDrawableShape = DrawableShape::create(mParent, false);
        mDrawableShape->setAntiAlias(true);
        mDrawableShape->setFillBrush(mFillBrush);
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
    releaseStencilBuffer();
    RenderPass::unprepare();
}

void MaskRender::appendShapes(const rapidjson::Value& frames) {
    RenderLayer* layer = parentLayer();
    RenderManager* owner = layer != nullptr ? layer->manager() : nullptr;
    for (const rapidjson::Value& element : frames.GetArray()) {
        Shape* shape = Shape::create();
        shape->addPathFromJson(element);
        if (owner != nullptr) {
            owner->getRenderSettings().convertByResolutionRatio(shape);
        }
        mShapes.push_back(shape);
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
    FileCodec codec(FileCodec::getFileCodecVersion(path));
    if (!codec.decodePack(path)) {
        return;
    }
    // Without recursion and held to the template nesting limit.
    rapidjson::Document root;
    if (TemplateJson::parse(root, codec.mContent.data(), static_cast<size_t>(codec.mLength)) !=
            TemplateJson::kParsed ||
        !root.IsObject()) {
        return;
    }
    auto index = root.FindMember("index");
    if (index != root.MemberEnd() && index->value.IsInt()) {
        mStartFrame = index->value.GetInt();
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
    for (Shape* shape : mShapes) {
        delete shape;
    }
    mShapes.clear();
    for (Shape* shape : shapes) {
        if (shape != nullptr) {
            mShapes.push_back(adopt ? shape : shape->duplicate());
        }
    }
    mStartFrame = 0;
}

Shape* MaskRender::shapeAtFrame(long long frame) const {
    if (mShapes.empty()) {
        return nullptr;
    }
    const long long start = mStartFrame;
    const long long count = static_cast<long long>(mShapes.size());
    if (frame > start && frame < start + count) {
        return mShapes[static_cast<size_t>(frame - start)];
    }
    if (frame > start) {
        return mShapes.back();
    }
    return mShapes.front();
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
    // A mask only matters where the layer reaches the output, so on a
    // layer past the declared-size budget it is drawn at a lower resolution
    // (the destination's size), which the composite scales up.
    int w = 0;
    int h = 0;
    destinationSize(w, h);
    if (mUseNewDestination && mThirdStencil < 0 &&
        (mStencilBuffer == nullptr || !mStencilBuffer->suitable(w, h))) {
        releaseStencilBuffer();
        // The destination is made again at the new size by the next draw.
        delete mDestination;
        mDestination = nullptr;
        GLFrameBufferManager* pool = mParent != nullptr ? mParent->frameBufferManager() : nullptr;
        mStencilBuffer = pool != nullptr ? pool->getStencilBuffer(w, h) : new StencilBuffer(w, h);
    }
    // The shape is placed in layer pixels whatever the destination's size.
    mDrawableShape->setWidth(width(true));
    mDrawableShape->setHeight(height(true));
    mDrawableShape->setContentShape(shapeAtFrame(time.frame()));
    RenderPass::prepareForFrame(time);
}

void MaskRender::drawSelf(GLTexture texture, const TimeUnit& time) {
    if (mDrawableShape == nullptr || mDrawableShape->getContentShape() == nullptr) {
        return;
    }
    GLRenderDestination* destination = mUseNewDestination ? mDestination : nullptr;
    int stencil = -1;
    if (destination != nullptr) {
        stencil = mThirdStencil >= 0 ? mThirdStencil
                                     : (mStencilBuffer != nullptr ? mStencilBuffer->renderBuffer() : -1);
        if (stencil >= 0) {
            destination->setAttachment(GLRenderDestination::kStencilAttachment, stencil, false);
        }
    }
    mFillBrush->setImagePattern(texture, Vec2(static_cast<float>(width(true)), static_cast<float>(height(true))),
                                Rect(), 0.0f, 1.0f);
    mDrawableShape->draw(texture, time);
    if (destination != nullptr && stencil >= 0) {
        destination->removeAttachment(GLRenderDestination::kStencilAttachment);
    }
}

} // namespace Core
} // namespace Orvane
