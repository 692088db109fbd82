/*
 * Checks how layers combine their own matrix and opacity with those of the layers they hang from,
 * through a transform parent or through a collapse layer that shows their composition. The tests
 * load small JSON templates, look layers up by id and compare composed matrices with products
 * built from the layers' own matrices. They also cover copies, point mapping in both coordinate
 * systems, and links that form a cycle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "composition/CompositionTestSupport.h"
#include "composition/TestEffects.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::TemplateFolder;

namespace {

void expectMatNear(const Mat4& a, const Mat4& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
    }
}

// Returns the answer instead of reporting a failure, so that tests can also assert that two
// matrices differ.
bool matNear(const Mat4& a, const Mat4& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(a.m[i] - b.m[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

// In main, child hangs from p3d, P from np, and A and B name each other as parent. In pre, X has
// no parent and Y hangs from L. The opacities differ so that a wrongly included one changes the
// product.
const char* const kTemplate = R"({"type":1,"fps":25,"main":"main","comps":[
  {"name":"main","size":[100,50],"duration":20,"layers":[
    {"type":65537,"uuid":"p3d","transform":{"p":[50,25,0],"r":[0,30,0]}},
    {"type":1,"uuid":"child","parent":"p3d","transform":{"p":[10,5,0],"a":[2,1,0]}},
    {"type":4,"uuid":"cam"},
    {"type":1024,"uuid":"np","transform":{"t":0.1}},
    {"type":131073,"uuid":"P","parent":"np","transform":{"p":[20,0,0],"t":0.5}},
    {"type":1,"uuid":"A","parent":"B"},
    {"type":1,"uuid":"B","parent":"A"}]},
  {"name":"pre","size":[100,50],"duration":20,"layers":[
    {"type":1,"uuid":"X","transform":{"p":[1,2,0],"t":0.5}},
    {"type":1,"uuid":"Y","parent":"L","transform":{"r":[0,0,45],"t":0.5}},
    {"type":1024,"uuid":"L","transform":{"p":[5,5,0],"t":0.2}}]}]})";

class LayerTransformTest : public ::testing::Test {
protected:
    // The manager doubles as the main composition, and both pointers refer to objects reached
    // through t, which therefore has to outlive them. The collapse link names its target by
    // composition name and layer id.
    LayerTransformTest() : t(kTemplate) {
        pre = t.comp("pre");
        main = t.manager.get();
        // Nested layers of pre collapsed into main through layer P.
        for (const char* id : {"X", "Y"}) {
            pre->layer(id)->setCollapseID(main->name(), "P");
        }
    }

    // Looks in main first and then in pre, which is unambiguous because no id occurs in both.
    RenderLayer* layer(const char* id) {
        RenderLayer* found = main->layer(id);
        return found != nullptr ? found : pre->layer(id);
    }

    TemplateFolder t;
    RenderComp* pre = nullptr;
    RenderComp* main = nullptr;
};

TEST_F(LayerTransformTest, TwoDChildHangsFromTheParentsTwoDMatrix) {
    RenderLayer* parent = layer("p3d");
    RenderLayer* child = layer("child");
    ASSERT_EQ(child->linkedLayer(), parent);
    const Mat4 own = child->getTransformInternal(0, true);
    const Mat4 world = child->getCurrentWorldTransform(false);
    expectMatNear(world, parent->getCurrentWorldTransform2dInternal(false) * own);
    // The parent is turned 30 degrees about y, so its full matrix differs from its 2D one. Without
    // this check the comparison above could pass even if the child used the wrong matrix.
    EXPECT_FALSE(matNear(world, parent->getCurrentWorldTransformInternal(false) * own));
    expectMatNear(child->getCurrentWorldAETransform(false),
                  parent->getCurrentWorldAETransform2dInternal(false) * child->getAETransformInternal(0, true));

    // A frame other than the current one reaches child and parent alike.
    parent->setPositionAtTime(Vec3(80, 10, 0), 10);
    child->setPositionAtTime(Vec3(0, 0, 0), 10);
    expectMatNear(child->getWorldTransformNoCollapse(10, false),
                  parent->getWorldTransformNoCollapse2dInternal(10, false) * child->getTransformInternal(10, true));
    // Shows that frame 10 really gives another matrix than frame 0; otherwise the equality above
    // would hold even if the frame argument were ignored.
    EXPECT_FALSE(matNear(child->getWorldTransformNoCollapse(10, false), child->getWorldTransformNoCollapse(0, false)));
}

TEST_F(LayerTransformTest, CollapseLayerAndTransformParent) {
    RenderLayer* x = layer("X");
    RenderLayer* y = layer("Y");
    RenderLayer* p = layer("P");
    ASSERT_EQ(x->collapseCompLayer(), p);
    // Collapsed only: the current forms include P, the NoCollapse forms do not.
    expectMatNear(x->getCurrentWorldAETransform(false),
                  p->getCurrentWorldAETransformInternal(false) * x->getAETransformInternal(0, true));
    expectMatNear(x->getWorldAETransformNoCollapse(0, false), x->getAETransformInternal(0, true));
    // Transform parent and collapse layer: the transform parent only.
    RenderLayer* l = layer("L");
    expectMatNear(y->getCurrentWorldAETransform(false),
                  l->getCurrentWorldAETransformInternal(false) * y->getAETransformInternal(0, true));
    expectMatNear(y->getCurrentWorldTransform(false),
                  l->getCurrentWorldTransformInternal(false) * y->getTransformInternal(0, true));

    // Opacity: own times the collapse layer's (P 0.5, whose transform parent's
    // 0.1 does not count); a transform parent's opacity never counts.
    EXPECT_FLOAT_EQ(x->getAlpha(0), 0.25f);
    // Y takes its matrix from L but its opacity from the collapse layer P: 0.5 * 0.5 = 0.25.
    // Counting L's 0.2 as well would give 0.05.
    EXPECT_FLOAT_EQ(y->getCurrentAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(p->getAlpha(0), 0.5f);
}

TEST_F(LayerTransformTest, CameraViewOfAnIdentityWorld) {
    RenderLayer* camera = layer("cam");
    ASSERT_TRUE(camera->isCamera());
    Mat4 expected;
    // The expected shift is half the 100x50 composition in each direction, -50 in x and +25 in y.
    expected.setTranslate(-50.0f, 25.0f, 0.0f);
    expectMatNear(camera->getCurrentWorldTransform(false), expected);
    expectMatNear(camera->getCurrentWorldTransform(true), expected); // ratio 100: unchanged
}

TEST_F(LayerTransformTest, PointMappingRoundTrips) {
    RenderLayer* child = layer("child");
    const Vec3 p(3.0f, -7.0f, 0.0f);
    for (CoordinateSystemMode mode : {kCoordinateSystemAE, kCoordinateSystemGL}) {
        const Vec3 comp = child->localPointToCompPoint(p, mode, 0);
        // The mapping has to move the point, or the round trip below would prove nothing.
        EXPECT_FALSE(comp == p);
        const Vec3 back = child->compPointToLocalPoint(comp, mode, 0);
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
        EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
    // Any mode other than the two above leaves the point as it is, in both directions.
    const auto other = static_cast<CoordinateSystemMode>(2);
    EXPECT_TRUE(child->localPointToCompPoint(p, other, 0) == p);
    EXPECT_TRUE(child->compPointToLocalPoint(p, other, 0) == p);
}

TEST_F(LayerTransformTest, LocalMatrixConversion) {
    RenderLayer* child = layer("child");
    Mat4 m;
    m.setTranslate(10.0f, 20.0f, 0.0f);
    child->setLayerLocalAETransform(m);
    Mat4 expected;
    // Only the sign of y changes between the two forms, and converting back gives the matrix that
    // was set.
    expected.setTranslate(10.0f, -20.0f, 0.0f);
    expectMatNear(child->getLayerLocalTransform(), expected);
    expectMatNear(child->getLayerLocalAETransform(), m);
}

// Copies keep the local matrices (a template's "local" among them); the
// shift an enlarging effect put in them is taken back, not applied twice.
TEST_F(LayerTransformTest, CopiesKeepTheLocalMatrices) {
    Mat4 m;
    m.setTranslate(10.0f, 20.0f, 0.0f);
    layer("X")->setLayerLocalAETransform(m);
    RenderComp* copy = t.manager->comp(t.manager->duplicateComp(*pre));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->layer("X"), nullptr);
    expectMatNear(copy->layer("X")->getLayerLocalAETransform(), m);
    expectMatNear(copy->layer("X")->getLayerLocalTransform(), layer("X")->getLayerLocalTransform());

    Orvane::Test::registerTestEffects();
    // The effect enlarges the 100 pixel width to 140, 20 on each side, and shifts the local matrix
    // by -20 to make room. The copy is taken after that draw, so it starts with the shift in
    // place; drawing it must still end at -20 and 140, not at -40 and 180. Elements 12 and 13 are
    // the x and y translation.
    RenderLayer grown(main, kLayerTypeAV, false);
    grown.layerSizeExtendData().reset(Vec2i(100, 50));
    grown.addEffect(new Orvane::Test::GrowEffect(&grown));
    Orvane::Test::ScopedGLRecording rec(nullptr);
    grown.drawSelf(GLTexture(), TimeUnit(0LL, 25.0));
    RenderLayer twin(grown);
    EXPECT_FLOAT_EQ(twin.getLayerLocalAETransform().m[12], -20.0f);
    twin.drawSelf(GLTexture(), TimeUnit(1LL, 25.0));
    EXPECT_FLOAT_EQ(twin.getLayerLocalAETransform().m[12], -20.0f);
    EXPECT_FLOAT_EQ(twin.getLayerLocalAETransform().m[13], -20.0f);
    EXPECT_EQ(twin.width(false), 140);
}

TEST_F(LayerTransformTest, ParentCyclesAreBroken) {
    RenderLayer* a = layer("A");
    RenderLayer* b = layer("B");
    // Capturing has to start before the first linkedLayer call, because the cycle is reported
    // while the links are being resolved. Both layers then lose their parent, and A's world matrix
    // is just its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(a->linkedLayer(), nullptr);
    EXPECT_EQ(b->linkedLayer(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("parent links of layer A form a cycle"), std::string::npos);
    expectMatNear(a->getCurrentWorldTransform(false), a->getTransformInternal(0, true));

    // A cycle through a collapse link: P hangs from np, np is collapsed into P.
    RenderLayer* np = layer("np");
    // This closes a loop made of two kinds of link. Both are dropped, so np keeps its own opacity
    // of 0.1 instead of 0.1 * 0.5 = 0.05.
    np->setCollapseID(main->name(), "P");
    RenderLayer* p = layer("P");
    EXPECT_EQ(p->linkedLayer(), nullptr);
    EXPECT_EQ(np->collapseCompLayer(), nullptr);
    (void)p->getCurrentWorldAETransform(false);
    EXPECT_FLOAT_EQ(np->getCurrentAlpha(), 0.1f);
}

// P and Q (main) both collapse pre, whose B hangs from A.
const char* const kTwoCollapsingLayers = R"({"type":1,"fps":25,"main":"main","comps":[
  {"name":"main","size":[100,50],"duration":20,"layers":[
    {"type":131073,"uuid":"P","source":"pre_k","range":[0,20],"transform":{"a":[0,0,0],"p":[20,0,0],"t":0.5}},
    {"type":131073,"uuid":"Q","source":"pre_k","range":[0,20],"transform":{"a":[0,0,0],"p":[60,10,0]}},
    {"type":1,"uuid":"R","source":"pre_k","range":[0,20],"transform":{"a":[0,0,0],"p":[30,30,0]}}]},
  {"name":"pre","size":[100,50],"duration":20,"layers":[
    {"type":1024,"uuid":"A","transform":{"a":[0,0,0],"p":[1,0,0]}},
    {"type":1,"uuid":"B","parent":"A","transform":{"a":[0,0,0],"p":[2,0,0]}}]}],
  "assets":[{"key":"pre_k","type":3,"name":"pre"}]})";

// Each collapsed layer showing a composition lends its layers its own
// transform and opacity while it shows it, whichever was attached last; the
// matrices kept for them follow the change of owner. A plain layer showing
// it lends nothing.
TEST(CollapseOwnerTest, LayersHangFromTheLayerShowingTheirComposition) {
    TemplateFolder t(kTwoCollapsingLayers);
    RenderManager::loadTemplateAsset(t.manager.get(), t.config.get());
    t.manager->contentLoaded();
    RenderComp* pre = t.comp("pre");
    ASSERT_NE(pre, nullptr);
    auto* p = static_cast<RenderAVLayer*>(t.manager->layer("P"));
    auto* q = static_cast<RenderAVLayer*>(t.manager->layer("Q"));
    auto* r = static_cast<RenderAVLayer*>(t.manager->layer("R"));
    ASSERT_TRUE(p != nullptr && q != nullptr && r != nullptr);
    ASSERT_NE(p->currentSource(), nullptr);
    RenderLayer* a = pre->layer("A");
    RenderLayer* b = pre->layer("B");
    // B's own offset of 2 and A's of 1 give x = 3, and the collapsing owner adds its position: 20
    // + 3 = 23 for P, 60 + 3 = 63 for Q. R is a plain layer, so 3 remains and no opacity is lent.
    // P comes again at the end to show that matrices kept while another layer was the owner are
    // not reused.
    const struct {
        RenderAVLayer* owner;
        RenderLayer* collapse;
        float x, y, alpha;
    } owners[] = {{p, p, 23.0f, 0.0f, 0.5f}, {q, q, 63.0f, 10.0f, 1.0f}, {r, nullptr, 3.0f, 0.0f, 1.0f},
                  {p, p, 23.0f, 0.0f, 0.5f}};
    for (const auto& o : owners) {
        SCOPED_TRACE(o.owner->layerID());
        pre->setCurrentOwner(o.owner);
        EXPECT_EQ(a->collapseCompLayer(), o.collapse);
        const Mat4 world = b->getCurrentWorldAETransform(false);
        EXPECT_FLOAT_EQ(world.m[12], o.x);
        EXPECT_FLOAT_EQ(world.m[13], o.y);
        EXPECT_FLOAT_EQ(b->getCurrentAlpha(), o.alpha);
    }
}

} // namespace
