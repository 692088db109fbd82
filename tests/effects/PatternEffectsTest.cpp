// What banknote engraving, halftone and toy bricks share: loading from a
// layer's JSON (inline or from a data file), bad data, a flipped input, no
// input, and a clone that outlives its original.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/GeneratedEffectTestUtil.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using EffectTest::param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// One effect under test: its match name and its parameter objects as JSON text, ready to be put
// inline or joined into a data file.
struct Row {
    const char* name;
    std::vector<std::string> params;
};

// Both tests run over each row. A new row also meets the white-defaults check at the end of
// DataFilesAndBadData unless its name is excluded there, as JW_Lego is.
const Row kRows[] = {
    {"JW_Money_Filter",
     {param(1, 5, "7"), param(2, 5, "3"), param(3, 5, "80"), param(4, 6, "[0.1, 0.2, 0.7, 1]"), param(5, 5, "0"),
      param(6, 3, "[2, 5]"), param(7, 5, "0")}},
    {"JW_Half_Tone",
     {param(1, 5, "9"), param(2, 5, "30"), param(3, 3, "[3, 1]"), param(4, 6, "[0.1, 0, 0.4, 1]"),
      param(5, 6, "[1, 0.9, 0.8, 1]"), param(6, 5, "0"), param(7, 5, "1"), param(8, 5, "100"), param(9, 5, "0")}},
    {"JW_Lego", {param(1, 5, "8")}},
};

// Red follows the column, green the row, and alpha falls by one per row, so a flipped or shifted
// read changes the result. Width and height must be above 1, or the divisions are by zero.
std::vector<Rgba8> picture(int width, int height) {
    return EffectTest::makePixels(width, height, [&](int x, int y) {
        return Rgba8(x * 255 / (width - 1), y * 255 / (height - 1), (x * 7 + y * 3) % 256, 255 - y);
    });
}

class PatternEffects : public EffectTest::WarpEffectFixture {
protected:
    // A layer whose effect list is this effect object.
    RenderLayer* layerWith(const std::string& effect, int width, int height, Config* config = nullptr) {
        RenderLayer* l = layer(width, height);
        l->loadFromJson(EffectTest::parseJson(R"({"effects": [)" + effect + "]}"), config);
        // Checked here because a layer whose effect failed to load would leave the later image
        // comparisons without an effect to test.
        EXPECT_EQ(l->numEffects(), 1u) << effect;
        return l;
    }
};

} // namespace

TEST_F(PatternEffects, FlipNoInputAndCloneAfterTheOriginal) {
    const int w = 40;
    const int h = 30;
    const std::vector<Rgba8> pixels = picture(w, h);
    TestTexture upright(w, h, pixels);
    TestTexture flipped(w, h, pixels, true);
    for (const Row& row : kRows) {
        RenderLayer* l = layerWith(EffectTest::paramsEffect(row.name, row.params), w, h);
        const Image straight = run(l, upright.glTexture());
        // A flipped input may differ by one step of rounding. The clone further down gets the same
        // upright texture as the original and must match exactly.
        EXPECT_LE(EffectTest::maxDifference(straight, run(l, flipped.glTexture())), 1) << row.name;

        RenderLayer* other = layer(w, h);
        RenderEffect* original = l->getEffectByIndex(0);
        // Held by a unique_ptr until the layer takes it, so the assertion below can leave the test
        // without leaking the clone.
        std::unique_ptr<RenderEffect> clone(RenderEffectManager::cloneEffect(original, other));
        ASSERT_NE(clone, nullptr) << row.name;
        EXPECT_EQ(clone->matchName(), row.name);
        // The original goes with its layer; the clone draws on.
        mLayers.erase(std::find_if(mLayers.begin(), mLayers.end(),
                                   [&](const std::unique_ptr<RenderLayer>& p) { return p.get() == l; }));
        // Both l and original dangle from here on. Anything the clone still shared with them would
        // be read after its release, so this draw proves that it stands alone.
        other->addEffect(clone.release());
        EXPECT_LE(EffectTest::maxDifference(straight, run(other, upright.glTexture())), 0) << row.name;

        // An empty texture has to give transparent black, not the picture left from the previous
        // draw.
        const Image none = run(other, GLTexture());
        for (const Rgba8& p : none.glRows()) {
            ASSERT_EQ(p, Rgba8(0, 0, 0, 0)) << row.name;
        }
    }
}

// Parameters from a data file draw like the same parameters inline; bad
// data leaves the defaults and draws without failing.
TEST_F(PatternEffects, DataFilesAndBadData) {
    Orvane::Test::ScopedTempDir folder("orvane-pattern");
    std::filesystem::create_directories(folder.file("datas"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/object.json"), R"({"param_index": 1})"));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/broken.json"), "[{"));
    // Data file names in the effect JSON are looked up in the datas folder under this path, so
    // only layers given this config can load them.
    Config config("{}", folder.path());
    const int n = 24;
    const std::vector<Rgba8> pixels = picture(n, n);
    TestTexture input(n, n, pixels);
    const std::string name = "\"name\": \"";
    for (const Row& row : kRows) {
        // Joins the row's parameter objects with commas; in brackets they form the same array that
        // the inline form carries.
        std::string list;
        for (const std::string& p : row.params) {
            list += (list.empty() ? "" : ", ") + p;
        }
        const std::string file = std::string(row.name) + ".json";
        ASSERT_TRUE(Orvane::Test::writeFileText(folder.file("datas/" + file), "[" + list + "]"));
        const Image inlined = run(layerWith(EffectTest::paramsEffect(row.name, row.params), n, n), input.glTexture());
        const Image filed = run(layerWith("{" + name + row.name + R"(", "data": ")" + file + "\"}", n, n, &config),
                                input.glTexture());
        EXPECT_EQ(EffectTest::maxDifference(inlined, filed), 0) << row.name;

        // No data entry at all: the reference that each bad input below must reproduce.
        const Image defaults = run(layerWith("{" + name + row.name + "\"}", n, n), input.glTexture());
        // In turn: a file with an object instead of an array, a file with broken JSON, a file that
        // was not written, a number, an object, an array of numbers, and a parameter whose index
        // is a string.
        for (const char* data : {R"("object.json")", R"("broken.json")", R"("missing.json")", "5", "{}", "[1, 2]",
                                 R"([{"param_index": "1", "type": 5, "value": 3}])"}) {
            // The config is passed here too, so object.json and broken.json are really opened and
            // fail by their content.
            const Image bad = run(
                layerWith("{" + name + row.name + R"(", "data": )" + data + "}", n, n, &config), input.glTexture());
            EXPECT_EQ(EffectTest::maxDifference(defaults, bad), 0) << row.name << " " << data;
        }
        // What the defaults are: all values 0 (the colours white). The
        // engraving is then plain white paper and the halftone only its
        // white background.
        if (std::string(row.name) != "JW_Lego") {
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    // The engraving keeps the input's alpha, which drops to 232 in the last of the
                    // 24 rows, while the halftone background is opaque throughout.
                    const int alpha = std::string(row.name) == "JW_Money_Filter" ? pixels[y * n + x].a : 255;
                    ASSERT_EQ(defaults.at(x, y), Rgba8(255, 255, 255, alpha)) << row.name << " " << x << "," << y;
                }
            }
        }
    }
}
