// Layer masks: reading inline and data-file masks, the shape chosen per
// frame, and the masked picture (even-odd combination, inversion) read back
// from the mask's own destination.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/CompositionTestSupport.h"
#include "composition/layers/MaskRender.h"
#include "composition/layers/RenderAVLayer.h"
#include "foundation/PathPointLimits.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/StencilBuffer.h"
#include "shape/Shape.h"
#include "support/gl/GLTestContext.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Test {
namespace {

using Core::MaskRender;
using Core::RenderAVLayer;
using Core::TimeUnit;

// One frame's mask: closed rectangles given as (x, y, w, h) in layer pixels.
std::string rects(const std::vector<std::vector<int>>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        const int x = list[i][0], y = list[i][1], w = list[i][2], h = list[i][3];
        const auto p = [](int a, int b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; };
        out += std::string(i == 0 ? "" : ",") + R"({"lines":[)" + "[" + p(x, y) + "," + p(x + w, y) + "],[" +
               p(x + w, y) + "," + p(x + w, y + h) + "],[" + p(x + w, y + h) + "," + p(x, y + h) + "],[" +
               p(x, y + h) + "," + p(x, y) + "]]}";
    }
    return out + "]";
}

const std::string kA = rects({{2, 2, 8, 8}});
const std::string kB = rects({{6, 6, 8, 8}});
const std::string kC = rects({{0, 0, 16, 16}});

// A mask data file nested far deeper than any template needs; a recursive
// parser would run out of stack on it.
std::string deeplyNested() {
    const size_t depth = size_t(1) << 20;
    return R"({"index":0,"data":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string templateWith(const std::string& layers) {
    return R"({"type":1,"version":"1.4.0","fps":25,"main":"main","comps":[{"name":"main","size":[16,16],)"
           R"("duration":100,"layers":[)" +
           layers + "]}]}";
}

class LayerMaskTest : public GLTestFixture {
protected:
    LayerMaskTest() : GLTestFixture(16, 16) {}

    // The layer `id` of `t`, sized 16 x 16 like the composition.
    static RenderAVLayer* layerOf(TemplateFolder& t, const char* id) {
        auto* layer = static_cast<RenderAVLayer*>(t.manager->layer(id));
        if (layer != nullptr) {
            layer->setWidth(16);
            layer->setHeight(16);
        }
        return layer;
    }

    // The mask drawn at `frame` over a uniform picture, read back.
    Image masked(RenderAVLayer* layer, long long frame) {
        MaskRender* mask = layer->getMaskRender();
        if (!picture) {
            picture = std::make_unique<TestTexture>(16, 16, kColor);
        }
        mask->draw(picture->glTexture(), TimeUnit(frame, 25.0));
        expectNoGLError("mask draw");
        return readBack(mask->getDestination());
    }

    // Straight alpha: a hidden pixel is one of alpha 0, whatever its colour.
    static bool shows(const Rgba8& p, bool shown) {
        return shown ? p.near(Rgba8(200, 100, 50, 255), 2) : p.a <= 2;
    }

    const Rgba8 kColor{200, 100, 50, 255};
    // Made on first use, once the fixture's context is current.
    std::unique_ptr<TestTexture> picture;
};

TEST_F(LayerMaskTest, MaskMembersAndFrameChoice) {
    TemplateFolder t(templateWith(R"({"type":1,"uuid":"empty","mask":[]},{"type":1,"uuid":"none"},)"
                                  R"({"type":1,"uuid":"wrong","mask":5},)"
                                  R"({"type":1,"uuid":"inline","mask":[)" +
                                  kA + "," + kB + R"(]},{"type":1,"uuid":"file","mask":"m.json"},)"
                                  R"({"type":1,"uuid":"missing","mask":"nothere.json"},)"
                                  R"({"type":1,"uuid":"deep","mask":"deep.json"})"),
                     {{"m.json", R"({"index":10,"data":[)" + kA + "," + kB + "," + kC + "]}"},
                      {"deep.json", deeplyNested()}});
    for (const char* id : {"empty", "none", "wrong"}) {
        RenderAVLayer* layer = layerOf(t, id);
        ASSERT_NE(layer, nullptr) << id;
        EXPECT_EQ(layer->getMaskRender(), nullptr) << id;
        EXPECT_FALSE(layer->hasMask()) << id;
    }

    MaskRender* inlineMask = layerOf(t, "inline")->getMaskRender();
    ASSERT_NE(inlineMask, nullptr);
    EXPECT_EQ(inlineMask->startFrame(), 0);
    ASSERT_EQ(inlineMask->shapeData().size(), 2u);
    EXPECT_EQ(inlineMask->shapeAtFrame(0), inlineMask->shapeData()[0]);
    EXPECT_EQ(inlineMask->shapeAtFrame(1), inlineMask->shapeData()[1]);
    EXPECT_EQ(inlineMask->shapeAtFrame(7), inlineMask->shapeData()[1]);

    MaskRender* fileMask = layerOf(t, "file")->getMaskRender();
    ASSERT_NE(fileMask, nullptr);
    EXPECT_EQ(fileMask->startFrame(), 10);
    ASSERT_EQ(fileMask->shapeData().size(), 3u);
    const struct {
        long long frame;
        size_t shape;
    } frames[] = {{0, 0}, {10, 0}, {11, 1}, {12, 2}, {40, 2}};
    for (const auto& f : frames) {
        EXPECT_EQ(fileMask->shapeAtFrame(f.frame), fileMask->shapeData()[f.shape]) << "frame " << f.frame;
    }

    // A data file that cannot be read (missing, or nested too deeply to be
    // taken) gives an enabled mask without shapes, which shows nothing.
    for (const char* id : {"missing", "deep"}) {
        RenderAVLayer* unread = layerOf(t, id);
        ASSERT_NE(unread->getMaskRender(), nullptr) << id;
        EXPECT_TRUE(unread->hasMask()) << id;
        EXPECT_TRUE(unread->getMaskRender()->shapeData().empty()) << id;
        EXPECT_TRUE(shows(masked(unread, 0).at(8, 8), false)) << id;
    }
}

TEST_F(LayerMaskTest, OverlappingPathsAndInversion) {
    // Both rectangles are paths of one frame's shape.
    TemplateFolder t(templateWith(R"({"type":1,"uuid":"L","mask":[)" + rects({{2, 2, 8, 8}, {6, 6, 8, 8}}) + "]}"));
    RenderAVLayer* layer = layerOf(t, "L");
    ASSERT_TRUE(layer->hasMask());

    // Pixels at least 1.5 px from every edge, so the anti-aliased fringe
    // does not reach them. (3, 12) tells a vertically flipped result apart.
    const struct {
        int x, y;
        bool shown;
    } cases[] = {{3, 3, true}, {12, 12, true}, {7, 7, false}, {0, 0, false}, {3, 12, false}, {12, 3, false}};
    Image image = masked(layer, 0);
    for (const auto& c : cases) {
        EXPECT_TRUE(shows(image.at(c.x, c.y), c.shown)) << c.x << "," << c.y;
    }

    layer->setMaskShapeInverse(true);
    image = masked(layer, 0);
    for (const auto& c : cases) {
        EXPECT_TRUE(shows(image.at(c.x, c.y), !c.shown)) << "inverted " << c.x << "," << c.y;
    }

    // The masked picture is what the layer hands on.
    EXPECT_EQ(layer->getSourceTexture(), layer->getMaskRender()->getOutputTexture());
}

TEST_F(LayerMaskTest, PerFrameShapesFromADataFile) {
    TemplateFolder t(templateWith(R"({"type":1,"uuid":"L","mask":"m.json"})"),
                     {{"m.json", R"({"index":10,"data":[)" + kA + "," + kB + "]}"}});
    RenderAVLayer* layer = layerOf(t, "L");
    ASSERT_TRUE(layer->hasMask());
    const struct {
        long long frame;
        bool aShown; // (3, 3) lies in A only, (12, 12) in B only
    } cases[] = {{0, true}, {10, true}, {11, false}, {30, false}};
    for (const auto& c : cases) {
        const Image image = masked(layer, c.frame);
        EXPECT_TRUE(shows(image.at(3, 3), c.aShown)) << "frame " << c.frame;
        EXPECT_TRUE(shows(image.at(12, 12), !c.aShown)) << "frame " << c.frame;
    }
}

TEST_F(LayerMaskTest, ShapesFromTheEditModelAndCopies) {
    TemplateFolder t(templateWith(R"({"type":1,"uuid":"L"})"));
    RenderAVLayer* layer = layerOf(t, "L");
    layer->setMaskShapeData({}, false);
    EXPECT_EQ(layer->getMaskRender(), nullptr); // an empty list makes no mask

    Core::Shape* kept = Core::Shape::createRect(2, 2, 8, 8);
    layer->setMaskShapeData({kept}, false); // duplicated: the caller keeps its shape
    ASSERT_TRUE(layer->hasMask());
    EXPECT_NE(layer->getMaskRender()->shapeData()[0], kept);
    delete kept;
    layer->setMaskShapeInverse(true);

    // A mask copied on its own starts not inverted; a copied layer keeps the
    // mask's shapes and its inversion.
    MaskRender plainCopy(*layer->getMaskRender());
    EXPECT_FALSE(plainCopy.isShapeInverse());
    EXPECT_EQ(plainCopy.shapeData().size(), 1u);
    RenderAVLayer copy(layer);
    ASSERT_TRUE(copy.hasMask());
    EXPECT_NE(copy.getMaskRender(), layer->getMaskRender());
    EXPECT_TRUE(copy.getMaskRender()->isShapeInverse());
    EXPECT_EQ(copy.getMaskRender()->parent(), &copy);
    ASSERT_EQ(copy.getMaskRender()->shapeData().size(), 1u);
    const Image image = masked(&copy, 0);
    EXPECT_TRUE(shows(image.at(5, 5), false));
    EXPECT_TRUE(shows(image.at(13, 13), true));

    // An empty list disables the mask; the picture is then the plain source.
    layer->setMaskShapeData({}, false);
    ASSERT_NE(layer->getMaskRender(), nullptr);
    EXPECT_FALSE(layer->hasMask());
    layer->removeMaskRender();
    EXPECT_EQ(layer->getMaskRender(), nullptr);
}

TEST_F(LayerMaskTest, ResizedLayerGetsNewStencilAndDestination) {
    TemplateFolder t(templateWith(R"({"type":1,"uuid":"L","mask":[)" + kC + "]}"));
    RenderAVLayer* layer = layerOf(t, "L");
    MaskRender* mask = layer->getMaskRender();
    masked(layer, 0);
    ASSERT_NE(mask->getStencilBuffer(), nullptr);
    EXPECT_EQ(mask->getStencilBuffer()->width(), 16);
    layer->setWidth(8);
    layer->setHeight(4);
    masked(layer, 0);
    EXPECT_EQ(mask->getStencilBuffer()->width(), 8);
    EXPECT_EQ(mask->getStencilBuffer()->height(), 4);
    EXPECT_EQ(mask->getDestination()->width(), 8);
    EXPECT_EQ(mask->getDestination()->height(), 4);
    mask->unprepare();
    EXPECT_EQ(mask->getStencilBuffer(), nullptr);
    EXPECT_EQ(mask->getDestination(), nullptr);
}

} // namespace
} // namespace Test
} // namespace Orvane

namespace Orvane {
namespace Test {
namespace {

// `frames` frames, each one open path of `points` points (a start and
// points - 1 straight segments).
std::string pathFrames(size_t frames, size_t points) {
    std::string frame = R"([{"open":true,"lines":[)";
    for (size_t i = 1; i < points; ++i) {
        frame += i == 1 ? "[[0,0],[1,1]]" : ",[[0,0],[1,1]]";
    }
    frame += "]}]";
    std::string out = "[";
    for (size_t f = 0; f < frames; ++f) {
        out += (f == 0 ? "" : ",") + frame;
    }
    return out + "]";
}

// A mask's points cost memory and time on every frame: one frame past
// kMaxShapePoints, or all frames together past kMaxMaskPointsAllFrames, and
// the mask is refused whole with one line, as an unreadable mask file is
// (no shapes: the layer shows nothing); at the bound it is kept.
TEST_F(LayerMaskTest, PointCountsPastTheLimitsAreRefusedWithOneLine) {
    const size_t perFrameOfTotal = Core::kMaxMaskPointsAllFrames / 16 - 1000;
    const struct {
        const char* what;
        size_t frames;
        size_t points;
        std::string line;  // empty: kept
    } cases[] = {
        {"one frame at the bound", 1, Core::kMaxShapePoints, ""},
        {"one frame past it", 1, Core::kMaxShapePoints + 1,
         "MaskRender: a frame of the mask of layer L holds 65537 points, past the limit of 65536; "},
        {"two small frames", 2, 8, ""},
        {"17 frames past the total", 17, perFrameOfTotal,
         "MaskRender: the mask of layer L holds " + std::to_string(17 * perFrameOfTotal) +
             " points over its 17 frames, past the limit of 1048576; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TemplateFolder t(templateWith(R"({"type":1,"uuid":"L","mask":"m.json"})"),
                         {{"m.json", R"({"index":0,"data":)" + pathFrames(c.frames, c.points) + "}"}});
        RenderAVLayer* layer = layerOf(t, "L");
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->getMaskRender(), nullptr);
        const std::string text = log.stop();
        if (c.line.empty()) {
            EXPECT_EQ(layer->getMaskRender()->shapeData().size(), c.frames);
            EXPECT_EQ(text.find("MaskRender:"), std::string::npos) << text;
            continue;
        }
        EXPECT_TRUE(layer->getMaskRender()->shapeData().empty());
        const size_t at = text.find(c.line);
        EXPECT_NE(at, std::string::npos) << text.substr(0, 400);
        EXPECT_EQ(text.find("MaskRender:", at + 1), std::string::npos) << "one line";
        EXPECT_TRUE(shows(masked(layer, 0).at(8, 8), false));
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
