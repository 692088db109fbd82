/*
 * Builds a puppet effect with typed pins on a composition's puppet layer and lets the host drag,
 * pose and animate it. Setup makes one mesh from the outline, adds the pins, commits, attaches the
 * effect and then gives the layer its picture. Each RubberPoint shares its index with a control
 * point of mesh 0, the mesh that all pin calls here address. Dragging, moving and resetting run
 * under the draw lock, and every frame updates the points before the base class solves the mesh.
 */
#include "effects/puppet/RubberEffect.h"

#include <sys/stat.h>

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/puppet/RubberPoint.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "shape/Polygon.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// Gives null for a missing manager, an unknown key or a layer that is not of the AV kind, so
// callers need a single check.
RenderAVLayer* avLayerForKey(RenderManager* manager, const char* key) {
    if (manager == nullptr) {
        return nullptr;
    }
    RenderLayer* layer = manager->getLayerByUIKey(key);
    if (layer == nullptr || (layer->layerType() & kLayerTypeAV) == 0) {
        return nullptr;
    }
    return dynamic_cast<RenderAVLayer*>(layer);
}

// False for a null path and for directories. Setup uses the answer only to log a warning and still
// tries to create the source.
bool isReadableFile(const char* path) {
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

RubberEffect::RubberEffect(RenderLayer* layer) : PuppetEffect(layer), mPosing(false) {}

RubberEffect::~RubberEffect() = default;

RubberEffect* RubberEffect::SetupRubberEffect(RenderManager* manager, const char* imagePath, float* outline,
                                              int outlineCount, float* points, int pointCount) {
    RenderLayer* layer = manager != nullptr ? manager->getLayerByUIKey(kPuppetLayerKey) : nullptr;
    if (layer == nullptr) {
        JWLogWarn("RubberEffect: the composition has no \"%s\" layer", kPuppetLayerKey);
        return nullptr;
    }
    RubberEffect* effect = new RubberEffect(layer);
    Polygon polygon;
    if (outline != nullptr) {
        // outlineCount counts floats, not points, and a trailing odd value is ignored: 7 floats
        // give 3 points.
        for (int k = 0; k + 1 < outlineCount; k += 2) {
            polygon.addPoint(outline[k], outline[k + 1]);
        }
    }
    // The outline must come first, as it creates the mesh that the pins are added to, and the
    // commit last, since later pins get no vertex. The local polygon may go out of scope because
    // the mesh copies its points.
    effect->setOutlinePolygon(&polygon);
    if (points != nullptr && pointCount > 0) {
        effect->addRubberPoints(points, static_cast<unsigned long>(pointCount));
    }
    effect->finishAddRubberPoints();
    // Attached only once the mesh is committed, so the layer does not receive a half-built effect.
    layer->addEffect(effect);

    if (RenderAVLayer* av = avLayerForKey(manager, kPuppetLayerKey)) {
        // A taken key would make nothing new and keep the earlier picture.
        if (manager->source(kPuppetImageKey) != nullptr) {
            manager->removeSource(kPuppetImageKey, true);
        }
        const std::string path = imagePath != nullptr ? imagePath : "";
        if (!isReadableFile(path.c_str())) {
            JWLogWarn("RubberEffect: cannot read the puppet image \"%s\"", path.c_str());
        }
        const std::string key = manager->createAVFileSource(path, kPuppetImageKey, "", 0.0);
        if (!key.empty()) {
            av->setSourceID(key, true);
        }
    }
    return effect;
}

bool RubberEffect::SetBackgroundFile(RenderManager* manager, const char* path) {
    RenderAVLayer* av = avLayerForKey(manager, kBackgroundLayerKey);
    if (av == nullptr) {
        return false;
    }
    // A newly generated key avoids clashing with a source made by an earlier call.
    const std::string key = manager->createAVFileSource(path != nullptr ? path : "", Unique::GenerateID(), "", 0.0);
    if (key.empty()) {
        return false;
    }
    av->setSourceID(key, true);
    return true;
}

// Loads and parses the file before touching anything, so a bad file leaves the current pose and
// animation as they were. The effect may be null, in which case only the layer's animation is
// replaced.
bool RubberEffect::SetNewAnimationData(RenderManager* manager, RubberEffect* effect, const char* path) {
    RenderLayer* layer = manager != nullptr ? manager->getLayerByUIKey(kPuppetLayerKey) : nullptr;
    if (layer == nullptr || path == nullptr) {
        return false;
    }
    FileCodec codec(FileCodec::getFileCodecVersion(path));
    if (!codec.decodePack(path)) {
        JWLogWarn("RubberEffect: cannot read the animation file \"%s\"", path);
        return false;
    }
    rapidjson::Document document;
    if (TemplateJson::parseFile(document, codec.mContent.data(), static_cast<size_t>(codec.mLength), path) !=
            TemplateJson::kParsed ||
        !document.IsArray()) {
        JWLogWarn("RubberEffect: the animation file \"%s\" holds no JSON array", path);
        return false;
    }
    if (effect != nullptr) {
        // Takes and releases the draw lock itself, so it has to run before the wait below.
        effect->forceResetRubberPoints();
    }
    // The new transform and the return to the start time share one hold of the lock, so that no
    // frame falls between them.
    manager->drawLock().wait();
    layer->applyNewTransform(document, false);
    manager->setCurrentCompTime(TimeUnit());
    manager->drawLock().signal();
    return true;
}

void RubberEffect::setOutlinePolygon(Polygon* outline) {
    addMesh(outline);
}

void RubberEffect::addRubberPoints(const float* values, unsigned long count) {
    // Values come in triples of kind, x and y. A count that is not a multiple of 3 adds nothing at
    // all: 7 values give no pins, not two.
    if (values == nullptr || count % 3 != 0) {
        return;
    }
    for (unsigned long k = 0; k < count; k += 3) {
        addRubberPoint(static_cast<RubberPointType>(values[k]), values[k + 1], values[k + 2]);
    }
}

void RubberEffect::addRubberPoint(RubberPointType kind, float x, float y) {
    // The point's index doubles as its control point index, which holds only while pins of mesh 0
    // are added through here.
    const unsigned index = static_cast<unsigned>(mPoints.size());
    mPoints.push_back(std::make_unique<RubberPoint>(this, index, kind, Vec2(x, y)));
    addControlPoint(0, x, y);
}

void RubberEffect::finishAddRubberPoints() {
    commitMeshes();
}

// Takes no lock, so the caller must already hold it.
void RubberEffect::moveRubberPin(unsigned i, const Vec2& position) {
    moveControlPoint(0, i, position);
}

void RubberEffect::updateRubberPoint(unsigned i, const Vec2& position) {
    if (i >= mPoints.size()) {
        return;
    }
    withDrawLock([&] { mPoints[i]->changeLocation(position); });
}

Vec2 RubberEffect::getRubberPointLocation(unsigned i) const {
    return getControlPointLocation(0, i);
}

void RubberEffect::startDrag(int i) {
    // The negative check comes first because the cast would turn -1 into a huge index.
    if (i < 0 || static_cast<size_t>(i) >= mPoints.size()) {
        return;
    }
    withDrawLock([&] { mPoints[static_cast<size_t>(i)]->startDragging(); });
}

void RubberEffect::endDrag(int i) {
    if (i < 0 || static_cast<size_t>(i) >= mPoints.size()) {
        return;
    }
    withDrawLock([&] { mPoints[static_cast<size_t>(i)]->endDragging(); });
}

void RubberEffect::startPosing() {
    // The reset ends by clearing mPosing, so the flag must be set after it.
    forceResetRubberPoints();
    mPosing = true;
}

void RubberEffect::endPosing() {
    mPosing = false;
}

// Resets the points, clears the layer's transforms and rewinds the time within one hold of the
// lock, so no frame shows a partial reset. It also ends any posing in progress.
void RubberEffect::forceResetRubberPoints() {
    withDrawLock([&] {
        mPosing = true;
        for (const std::unique_ptr<RubberPoint>& point : mPoints) {
            point->reset();
        }
        if (RenderLayer* layer = parentLayer()) {
            layer->transformManager().clear();
        }
        if (RenderManager* m = manager()) {
            m->setCurrentCompTime(TimeUnit());
        }
        mPosing = false;
    });
}

void RubberEffect::prepareForFrame(const TimeUnit& time) {
    // Updating first lets pin moves made here enter this frame's solve in the base class;
    // afterwards they would come too late for it.
    for (const std::unique_ptr<RubberPoint>& point : mPoints) {
        point->update();
    }
    PuppetEffect::prepareForFrame(time);
}

std::string RubberEffect::matchName() const {
    return "JW_RUBBER_EFFECT";
}

} // namespace Core
} // namespace Orvane
