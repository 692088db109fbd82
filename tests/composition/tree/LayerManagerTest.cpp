#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "composition/CompositionTestSupport.h"
#include "composition/tree/LayerManager.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/layers/RenderNullLayer.h"

using namespace Orvane::Core;
using Orvane::Test::TemplateFolder;

namespace {

std::vector<int> ends(const LayerManager& list) {
    std::vector<int> out;
    for (int g = 1; g <= 6; ++g) {
        out.push_back(list.groupRange(static_cast<LayerGroupType>(g))[1]);
    }
    return out;
}

// A layer without composition, for plain lists.
RenderLayer* bare(const std::string& id) {
    auto* layer = new RenderLayer(nullptr, kLayerTypeNull, false);
    rapidjson::Document doc;
    doc.Parse(("{\"uuid\":\"" + id + "\"}").c_str());
    layer->loadFromJson(doc, nullptr);
    return layer;
}

class LayerListTest : public ::testing::Test {
protected:
    LayerManager list;
    RenderLayer* a = bare("A");
    RenderLayer* b = bare("B");
    RenderLayer* c = bare("C");
};

TEST_F(LayerListTest, WorkedExample) {
    list.addLayer(a, false, kLayerGroupContent);
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 1, 1, 1, 1}));
    list.addLayer(b, false, kLayerGroupSticker);
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 1, 1, 2, 2}));
    list.addLayer(c, true, kLayerGroupCameraTemplate);
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{c, a, b}));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(list.removeLayer(a));
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{c, b}));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 1, 1, 1, 2, 2}));
    // Not in the list any more: false, bounds unchanged.
    EXPECT_FALSE(list.removeLayer(a));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 1, 1, 1, 2, 2}));
    delete a;
}

// takeLayer hands the layer back owned, with the group ends moved as by
// removeLayer; a layer the list does not hold gives null and moves nothing.
TEST_F(LayerListTest, TakeLayerHandsTheLayerBackOwned) {
    list.addLayer(a, false, kLayerGroupContent);
    list.addLayer(b, false, kLayerGroupSticker);
    std::unique_ptr<RenderLayer> taken = list.takeLayer(a);
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{b}));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(list.takeLayer(a), nullptr);
    EXPECT_EQ(list.takeLayer(c), nullptr);
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    // Discarding deletes a listed layer once (out of the list) and an
    // unlisted one too (a leak or a double delete shows under a sanitizer).
    list.discardLayer(b);
    list.discardLayer(c);
    EXPECT_EQ(list.layerCount(), 0u);
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(LayerListTest, AddingAgainMovesBetweenGroupsAndGroupZeroDoesNothing) {
    list.addLayer(a, false, kLayerGroupContent);
    list.addLayer(b, false, kLayerGroupContent);
    list.addLayer(a, false, kLayerGroupSticker);
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{b, a}));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(list.layerGroup("A"), kLayerGroupSticker);
    list.addLayer(c, false, kLayerGroupNone);
    EXPECT_EQ(list.layerCount(), 2u);
    delete c;
}

TEST_F(LayerListTest, InsertAtIndexAndAroundReference) {
    list.addLayer(a, false, kLayerGroupContent);
    list.addLayer(b, false, kLayerGroupContent);
    list.insertLayerAt(c, 99, kLayerGroupContent); // past the end: top of group
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{a, b, c}));
    list.insertLayerAt(c, 0, kLayerGroupContent); // already listed: moved, not doubled
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{c, a, b}));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 3, 3, 3, 3}));

    RenderLayer* d = bare("D");
    RenderLayer* e = bare("E");
    list.addLayer(d, false, kLayerGroupSticker);
    list.insetLayerAbove(e, a); // group of the reference
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{c, a, e, b, d}));
    list.insetLayerBelow(e, d); // moves into group 5, below d
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{c, a, b, e, d}));
    EXPECT_EQ(list.layerGroup("E"), kLayerGroupSticker);
    EXPECT_EQ(ends(list), (std::vector<int>{0, 0, 3, 3, 5, 5}));
}

TEST_F(LayerListTest, ClearGroupSwapAndNeighbours) {
    RenderLayer* d = bare("D");
    list.addLayer(a, false, kLayerGroupCameraTemplate);
    list.addLayer(b, false, kLayerGroupContent);
    list.addLayer(c, false, kLayerGroupContent);
    list.addLayer(d, false, kLayerGroupSticker);

    EXPECT_EQ(list.nextLayer("A"), b);
    EXPECT_EQ(list.nextLayer("D"), nullptr);
    EXPECT_EQ(list.lastLayer("A"), nullptr);
    EXPECT_EQ(list.lastLayer("C"), b);
    EXPECT_EQ(list.layer(""), nullptr);
    EXPECT_EQ(list.layerGroup("nobody"), kLayerGroupNone);

    // A swap across groups keeps the bounds: b now counts as a sticker.
    list.swapLayer(b, d);
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{a, d, c, b}));
    EXPECT_EQ(list.layerGroup("B"), kLayerGroupSticker);
    EXPECT_EQ(ends(list), (std::vector<int>{0, 1, 3, 3, 4, 4}));

    list.clearGroup(kLayerGroupContent); // d and c leave, undeleted
    EXPECT_EQ(list.layers(), (std::vector<RenderLayer*>{a, b}));
    EXPECT_EQ(ends(list), (std::vector<int>{0, 1, 1, 1, 2, 2}));
    delete c;
    delete d;
}

// Inside compositions: a layer is never in two lists, and the list tells the
// composition (parent, camera list).
TEST(LayerListInComps, LayerMovesBetweenCompositions) {
    TemplateFolder t(R"({"type":1,"fps":25,"main":"main",
        "comps":[{"name":"main","size":[100,50],"duration":10,"layers":[{"type":1024,"uuid":"n"}]},
                 {"name":"pre","size":[10,10],"duration":10,"layers":[{"type":4,"uuid":"cam"}]}]})");
    RenderComp* pre = t.comp("pre");
    ASSERT_NE(pre, nullptr);
    RenderLayer* layer = t.manager->layer("n");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentComp(), t.manager.get());

    pre->insertLayerAt(layer, 0, kLayerGroupContent);
    EXPECT_EQ(t.manager->layerCount(), 0u);
    EXPECT_EQ(t.manager->groupRange(kLayerGroupContent)[1], 0);
    EXPECT_EQ(pre->layers().front(), layer);
    EXPECT_EQ(layer->parentComp(), pre);

    RenderLayer* camera = pre->layer("cam");
    ASSERT_EQ(pre->cameras().size(), 1u);
    t.manager->addLayer(camera, false, kLayerGroupOverlay);
    EXPECT_TRUE(pre->cameras().empty());
    EXPECT_EQ(t.manager->cameras().size(), 1u);

    // Clearing a group or the whole list tells the composition as a single
    // removal does: no camera it forgot about is left to dangle.
    t.manager->clearGroup(kLayerGroupOverlay);
    EXPECT_TRUE(t.manager->cameras().empty());
    delete camera;
    auto* other = new RenderCameraLayer(pre);
    pre->addLayer(other, false, kLayerGroupSticker);
    ASSERT_EQ(pre->cameras().size(), 1u);
    pre->clearLayer();
    EXPECT_TRUE(pre->cameras().empty());
    EXPECT_EQ(pre->layerCount(), 0u);
    delete other;
    delete layer;
}

} // namespace
