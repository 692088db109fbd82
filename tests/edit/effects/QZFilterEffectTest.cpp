#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/effects/QZFilterManager.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::Vec3;
using Orvane::Test::Rgba8;
using Orvane::Test::writeTemplateFolder;

namespace {

// One solid layer of a filter template: `colour` "#AARRGGBB" of w x h at
// (x, y), shown in frames [from, from + frames).
struct Solid {
    std::string colour;
    int x, y, w, h;
    int from = 0;
    int frames = 30;
};

// A filter template of `size` x `size` at 30 fps, `frames` long, whose
// main composition shows the solids, the first lowest.
std::string filterConfig(int size, int frames, const std::vector<Solid>& solids) {
    const std::string s = "[" + std::to_string(size) + "," + std::to_string(size) + "]";
    std::string layers;
    std::string assets;
    for (size_t i = 0; i < solids.size(); ++i) {
        const Solid& solid = solids[i];
        const std::string key = "s" + std::to_string(i);
        // Listed top first.
        layers = R"({"type":1,"uuid":")" + key + R"(","source":")" + key + R"(","range":[)" +
                 std::to_string(solid.from) + "," + std::to_string(solid.from) + "," + std::to_string(solid.frames) +
                 R"(],"transform":{"p":[)" + std::to_string(solid.x) + "," + std::to_string(solid.y) + "]}}" +
                 (layers.empty() ? "" : ",") + layers;
        assets += std::string(assets.empty() ? "" : ",") + R"({"key":")" + key + R"(","type":4,"name":")" +
                  solid.colour + R"(","size":[)" + std::to_string(solid.w) + "," + std::to_string(solid.h) + "]}";
    }
    return R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":)" + s + R"(,"comps":[{"name":"main","size":)" + s +
           R"(,"duration":)" + std::to_string(frames) + R"(,"layers":[)" + layers + R"(]}],"assets":[)" + assets +
           "]}";
}

::testing::AssertionResult near(Rgba8 p, int r, int g, int b) {
    if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << int(p.r) << "," << int(p.g) << "," << int(p.b)
                                         << ") expected (" << r << "," << g << "," << b << ")";
}

} // namespace

// A green 64 x 64 track of 10 s.
class QZFilterEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;
    int folders = 0;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("green.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
        ASSERT_NE(track, nullptr);
    }
    QZJWResource filter(const std::string& config) {
        return QZJWResource(QZJWResourceTypeFilter,
                            writeTemplateFolder(dir, "f" + std::to_string(folders++), config));
    }
    QZFilterEffectImpl* add(const std::string& config, double duration = 10.0, int index = -1) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* made = dynamic_cast<QZFilterEffectImpl*>(track->addFilter(filter(config), duration, index, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        return made;
    }
};

TEST_F(QZFilterEffectTest, AHalfOpaqueSolidTintsTheTrackAtTheFilterStrength) {
    QZFilterEffectImpl* f = add(filterConfig(32, 30, {{"#80FF0000", 0, 0, 32, 32}}));
    ASSERT_NE(f, nullptr);
    drawAt(0.5);
    EXPECT_TRUE(near(pixel(5, 5), 128, 128, 0));
    EXPECT_TRUE(near(pixel(60, 60), 128, 128, 0));
    f->setAlpha(0.5f);
    drawAt(0.6);
    EXPECT_TRUE(near(pixel(32, 32), 64, 191, 0));
}
