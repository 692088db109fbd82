// Deep and long structures of a template: precompositions nested past the
// limit, parent chains and rings of thousands of layers, and the world
// matrices kept per frame along them staying up to date.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/CompositionTestSupport.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderContext.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::LogCapture;
using Orvane::Test::Rgba8;
using Orvane::Test::TemplateFolder;

namespace {

// Compositions c0 (main, 64 x 64 on white) to c<depth-1>, each drawing the
// next at (0, 0) through a composition source (flattened when collapsed);
// the last draws a red 32 x 32 solid at (0, 0).
std::string compChain(int depth, bool collapsed) {
    std::string comps;
    std::string assets = R"({"key":"red","type":4,"name":"#FFFF0000","size":[32,32]})";
    for (int i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        const std::string source = last ? "red" : "c" + std::to_string(i + 1);
        const std::string type = !last && collapsed ? "131073" : "1";
        comps += std::string(i == 0 ? "" : ",") + R"({"name":"c)" + std::to_string(i) +
                 R"(","size":[64,64],"duration":2)" + (i == 0 ? R"(,"bg":"#FFFFFFFF")" : "") +
                 R"(,"layers":[{"type":)" + type + R"(,"uuid":"l","source":")" + source +
                 R"(","range":[0,2],"transform":{"a":[0,0],"p":[0,0]}}]})";
        if (!last) {
            assets += R"(,{"key":"c)" + std::to_string(i + 1) + R"(","type":3,"name":"c)" + std::to_string(i + 1) +
                      R"("})";
        }
    }
    return R"({"type":1,"fps":25,"main":"c0","comps":[)" + comps + R"(],"assets":[)" + assets + "]}";
}

class NestingTest : public Orvane::Test::GLTestFixture {
protected:
    Rgba8 drawTopLeft(const std::string& json, std::string& log) {
        Orvane::Test::writeFileText(dir.file("config.json"), json);
        Config config(dir.path());
        LogCapture capture;
        RenderContext player(&config, context(), false, 0u, -1);
        EXPECT_TRUE(player.isTemplateLoaded());
        player.draw(GLTexture());
        player.beginReadContent();
        const Rgba8 pixel = Orvane::Test::Image(64, 64, Orvane::Test::readFrameBuffer(0, 0, 64, 64)).at(8, 8);
        player.endReadContent();
        log = capture.stop();
        return pixel;
    }

    Orvane::Test::ScopedTempDir dir{"orvane-nesting"};
};

// The red solid shows through as many compositions as the limit allows;
// one more and the chain is cut (one line) and only the background shows.
// Flattened precompositions count the same.
TEST_F(NestingTest, CompositionsDeeperThanTheLimitDrawNothing) {
    const struct {
        int depth;
        bool collapsed;
        bool drawn;
    } cases[] = {
        {RenderComp::kMaxNesting, false, true},
        {RenderComp::kMaxNesting + 1, false, false},
        {RenderComp::kMaxNesting, true, true},
        {RenderComp::kMaxNesting + 1, true, false},
        {3 * RenderComp::kMaxNesting, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.collapsed ? " collapsed" : ""));
        std::string log;
        const Rgba8 pixel = drawTopLeft(compChain(c.depth, c.collapsed), log);
        const Rgba8 expected = c.drawn ? Rgba8(255, 0, 0, 255) : Rgba8(255, 255, 255, 255);
        EXPECT_TRUE(pixel.near(expected, 1)) << pixel;
        const std::string line = "nest deeper than " + std::to_string(RenderComp::kMaxNesting) + " levels";
        size_t lines = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.drawn ? 0u : 1u) << log;
    }
}

// One composition of `count` null layers, each 1 px right of its parent:
// a chain, or a ring when the first hangs from the last. A solid hangs from
// the last.
std::string parentLayers(int count, bool ring) {
    std::string layers;
    for (int i = 0; i < count; ++i) {
        layers += R"({"type":1024,"uuid":"l)" + std::to_string(i) + R"(","transform":{"p":[1,0]})";
        if (i > 0 || ring) {
            layers += R"(,"parent":"l)" + std::to_string((i + count - 1) % count) + R"(")";
        }
        layers += "},";
    }
    layers += R"({"type":1,"uuid":"leaf","source":"red","parent":"l)" + std::to_string(count - 1) + R"("})";
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64],"duration":2,"layers":[)" +
           layers + R"(]}],"assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[4,4]}]})";
}

// Links are resolved once for all layers and matrices are composed in a
// loop: 10,000 parents deep takes neither quadratic time nor the stack.
TEST(ParentChainTest, TenThousandParentsDeep) {
    constexpr int kCount = 10000;
    TemplateFolder t(parentLayers(kCount, false));
    RenderLayer* leaf = t.manager->layer("leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_FLOAT_EQ(leaf->getCurrentWorldAETransform(false).m[12], static_cast<float>(kCount));
    EXPECT_FLOAT_EQ(leaf->getWorldAETransformNoCollapse(1, false).m[12], static_cast<float>(kCount));
    // Every layer on the way, from the top down (each walks what is kept).
    for (int i : {0, 1, kCount / 2, kCount - 1}) {
        RenderLayer* layer = t.manager->layer("l" + std::to_string(i));
        EXPECT_FLOAT_EQ(layer->getCurrentWorldAETransform(false).m[12], static_cast<float>(i + 1)) << i;
    }
}

// Every layer of a ring is left without a parent, the ring logged once; a
// layer hanging from the ring keeps its parent.
TEST(ParentChainTest, RingOfLayersIsBrokenOnce) {
    constexpr int kCount = 2000;
    TemplateFolder t(parentLayers(kCount, true));
    LogCapture capture;
    for (int i = 0; i < kCount; i += 97) {
        RenderLayer* layer = t.manager->layer("l" + std::to_string(i));
        EXPECT_EQ(layer->linkedLayer(), nullptr) << i;
        EXPECT_FLOAT_EQ(layer->getCurrentWorldAETransform(false).m[12], 1.0f) << i;
    }
    RenderLayer* leaf = t.manager->layer("leaf");
    EXPECT_EQ(leaf->linkedLayer(), t.manager->layer("l" + std::to_string(kCount - 1)));
    EXPECT_FLOAT_EQ(leaf->getCurrentWorldAETransform(false).m[12], 1.0f);
    const std::string log = capture.stop();
    const std::string line = "form a cycle of " + std::to_string(kCount) + " layers";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// P (main) moves; A and B (pre) are collapsed into it, B hanging from A.
const char* const kCollapsed = R"({"type":1,"fps":25,"main":"main","comps":[
  {"name":"main","size":[100,50],"duration":20,"layers":[
    {"type":1024,"uuid":"P","transform":{"p":[20,0,0]}},
    {"type":1024,"uuid":"Q","transform":{"p":[0,5,0]}}]},
  {"name":"pre","size":[100,50],"duration":20,"layers":[
    {"type":1024,"uuid":"A","transform":{"p":[1,0,0]}},
    {"type":1,"uuid":"B","parent":"A","transform":{"p":[2,0,0]}}]}]})";

// The matrices kept along a chain follow every change of what they are
// made from: a parent's table (through a setter or the table itself), a
// link, the outer composition's time and a layer's local matrix.
TEST(ParentChainTest, KeptMatricesFollowChanges) {
    TemplateFolder t(kCollapsed);
    RenderComp* main = t.manager.get();
    RenderComp* pre = t.comp("pre");
    RenderLayer* p = main->layer("P");
    RenderLayer* a = pre->layer("A");
    RenderLayer* b = pre->layer("B");
    for (RenderLayer* l : {a, b}) {
        l->setCollapseID(main->name(), "P");
    }
    auto bx = [&] { return b->getCurrentWorldAETransform(false).m[12]; };
    auto by = [&] { return b->getCurrentWorldAETransform(false).m[13]; };
    EXPECT_FLOAT_EQ(bx(), 23.0f);

    p->setPositionAtTime(Vec3(40, 0, 0), 10);
    EXPECT_FLOAT_EQ(bx(), 23.0f); // main is at frame 0
    ASSERT_TRUE(main->setCurrentCompTime(TimeUnit(10LL, 25.0)));
    EXPECT_FLOAT_EQ(bx(), 43.0f); // only the outer composition's time moved

    a->transformManager().transforms().begin()->second->setPosition(Vec3(5, 0, 0));
    EXPECT_FLOAT_EQ(bx(), 47.0f);

    a->setCollapseID(main->name(), "Q");
    EXPECT_FLOAT_EQ(bx(), 7.0f);
    EXPECT_FLOAT_EQ(by(), 5.0f);
    b->setLinkedLayerID("");
    EXPECT_FLOAT_EQ(bx(), 42.0f); // collapsed into P itself now

    Mat4 shift;
    shift.setTranslate(0.0f, 3.0f, 0.0f);
    p->setLayerLocalAETransform(shift);
    EXPECT_FLOAT_EQ(by(), 3.0f);
}

} // namespace
