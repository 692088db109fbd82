// Every effect of the table loads and draws a frame with each of its numbers
// replaced by an extreme one (past int, past float, huge negatives). Values
// are bounded where they are read, so nothing overflows, converts out of
// range or asks for an area no texture holds. This program runs under the
// address and undefined-behaviour sanitizers, which turn any such fault into
// a failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "composition/effects/RenderEffectManager.h"
#include "effects/GeneralEffectBase.h"
#include "effects/WarpEffectFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Rgba8;

namespace {

// 1e39 is past float: it reads as infinity.
const double kExtremeValues[] = {1e9, -1e9, 2147483648.0, -2147483648.0, 1e30, -1e30, 1e39};

// An effect's data in the form its templates write it; every number in it
// is replaced. "file" rows are written to datas/effect.json and named.
struct ExtremeRow {
    const char* name;
    const char* data;
    bool file;
};

const ExtremeRow kExtremeRows[] = {
    {"ADBE Corner Pin", "[0, 0, 96, 0, 0, 64, 96, 64]", false},
    {"CC Power Pin", "[[0, 0, 96, 0, 0, 64, 96, 64], [0, 2, 96, 2, 0, 66, 96, 62]]", true},
    {"JW_Corner_Pin", "[0, 0, 96, 0, 0, 64, 96, 64]", false},
    {"ADBE BEZMESH", R"({"corner": [0,0,27,-12,53,12,80,0,84,16,76,32,80,48,53,60,27,36,0,48,-4,32,4,16]})", false},
    {"JW_Bezier_Warp", R"({"corner": [0,0,27,-12,53,12,80,0,84,16,76,32,80,48,53,60,27,36,0,48,-4,32,4,16]})", false},
    {"JW_Gaussian_Blur", "7.8", false},
    {"ADBE Fast Blur", "[4, 8]", true},
    {"ADBE Box Blur2", "7.8", false},
    {"ADBE Gaussian Blur 2", "7.8", false},
    {"ADBE Gaussian Blur", "[4, 8]", true},
    {"JW_Contrast", "[1.6, -10]", false},
    {"JW_Gamma", "[0.4, 0.5, 0.6]", false},
    {"JW_Hue_And_Saturation", "[120, 1.4]", false},
    {"JW_Look_Up_Image", R"({"layer": "table", "type": 2, "intensity": 100})", false},
    {"JW_Color_Channel_Adjustment", "[0.3, -0.4, 0.0, 0.8]", false},
    {"JW_Level_Adjustment", "[0.1, 1, 0.9]", false},
    {"JW_Face_Landmark_Display", "[1, 2]", false},
    {"JW_Face_ReShape", "[1, 2]", false},
    {"ADBE Remove Color Matting", "[1, 1, 1, 1]", false},
    {"JW_Vignette", "[80, 60, 0, 0, 0, 1, 20, 70]", false},
    {"JW_EdgeChokerEffect", "[1, 2]", false},
    {"JW_Bilateral_Blur", "7", false},
    {"JW_Bilateral_Blur", "[3, 7]", true},
    {"ADBE Tint", "[0.1, 0.05, 0.3, 1, 1, 0.9, 0.6, 1, 1]", false},
    {"ADBE Tritone", "[0.1, 0, 0.2, 1, 0.9, 0.3, 0.2, 1, 1, 1, 0.8, 1, 0]", false},
    {"ADBE Tile", "[16, 16, 100, 100, 900, 100, 1, 0, 0]", false},
    {"JW_Channel_Shift", "[1, 0, 6, 100, 100, 100, 0, 0, 0]", false},
    {"JW_Super_Frame", R"([6, "frame", "photo", 8, 8, 8, 8, 2, 4, 4, 4, 4, 1])", false},
    {"VIDEOCOPILOT VCReflect", "[0, 64, 0, 100, 0.5, 0, 0.6, 0.8, 1, 1, 70, 1, 30, 0, 0.5, 1]", false},
    {"ADBE Motion Blur", "[270, 24]", false},
    {"ADBE Motion Blur", "[[270, 24], [90, 4]]", true},
    {"JW_Super_Mosaic",
     R"({"shape_type": {"value": [{"index": 0, "value": 1}, {"index": 25, "value": 2}]},
        "transition_type": {"value": [{"index": 0, "value": 1}]}, "use_alpha": {"value": [{"index": 0, "value": 1}]},
        "size": {"index": 0, "value": [6]}, "size_random": {"index": 0, "value": [60]},
        "size_level": {"index": 0, "value": [2]}, "feather": {"index": 0, "value": [4]},
        "direction": {"index": 0, "value": [30]}, "transition_progress": {"index": 0, "value": [0, 50]}})",
     true},
    {"JW_Super_Glitch", "[1, 1]", false},
    {"JW_Super_Glitch", R"({"type": {"value": [{"index": 0, "value": 1}]}, "speed": {"index": 0, "value": [1, 2]}})",
     true},
    {"ADBE Venetian Blinds",
     R"({"completion": {"index": 0, "value": [0, 2]}, "direction": {"index": 0, "value": [30]},
        "width": {"index": 0, "value": [16]}, "feather": {"index": 0, "value": [0]}})",
     false},
    {"JW_Multi_Color_Adjust", R"({"brightness": 0.5})", false},
};

// The effects driven by a list of numbered, typed parameters: each gets
// parameters 0 to 79 of one stream type holding the extreme value.
const char* const kParameterListEffects[] = {
    "CC Radial Blur",   "JW_Chroma_Key", "JW_Displacement_Map", "JW_Face_Touch",      "JW_Half_Tone",
    "JW_Fill",          "JW_Lego",       "JW_Money_Filter",     "JW_Shape_Echo",      "JW_Simple_Box",
    "JW_Simple_Cylinder", "JW_Super_Pattern", "JW_Transition_Kit",
};

// One float, four floats (read as any vector or colour) and a 32-bit integer.
const int kParameterStreamTypes[] = {kStreamType1D, kStreamTypeColor, kStreamTypeInteger};

// Writes `value` over every number of `json` but the structural ones.
void replaceNumbers(rapidjson::Value& json, double value) {
    if (json.IsNumber()) {
        json.SetDouble(value);
    } else if (json.IsArray()) {
        for (rapidjson::Value& element : json.GetArray()) {
            replaceNumbers(element, value);
        }
    } else if (json.IsObject()) {
        for (auto& member : json.GetObject()) {
            const std::string key = member.name.GetString();
            if (key != "type" || !member.value.IsNumber()) {
                replaceNumbers(member.value, value);
            }
        }
    }
}

std::string text(const rapidjson::Value& json) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    json.Accept(writer);
    return buffer.GetString();
}

std::string withExtremeNumbers(const char* data, double value) {
    rapidjson::Document document = EffectTest::parseJson(data);
    replaceNumbers(document, value);
    // The writer spells a float's infinity "Infinity"; a template spells it
    // as a number too large for a float.
    std::string out = text(document);
    for (size_t at = out.find("Infinity"); at != std::string::npos; at = out.find("Infinity", at)) {
        out.replace(at, 8, "1e39");
    }
    return out;
}

std::string parameterList(int type, double value) {
    std::string list = "[";
    const std::string number = withExtremeNumbers("[0]", value);
    const std::string one = number.substr(1, number.size() - 2);
    std::string stored = one;
    if (type == kStreamTypeColor) {
        stored = "[" + one + "," + one + "," + one + "," + one + "]";
    }
    for (int index = 0; index < 80; ++index) {
        list += std::string(index == 0 ? "" : ",") + R"({"name": "p)" + std::to_string(index) +
                R"(", "start_frame": 0, "frames": 1, "type": )" + std::to_string(type) +
                R"(, "param_index": )" + std::to_string(index) + R"(, "value": )" + stored + "}";
    }
    return list + "]";
}

class EffectExtremeValues : public EffectTest::WarpEffectFixture {
protected:
    // Loads the effect with `data` on a fresh 16 x 16 layer and runs its chain
    // on the first `frames` frames of an opaque input.
    void drawWith(const std::string& name, const std::string& data, bool file, int frames) {
        SCOPED_TRACE(name + " " + data);
        std::string entry = data;
        if (file) {
            ASSERT_TRUE(Orvane::Test::writeFileText(mFolder.file("datas/effect.json"), data));
            entry = R"("effect.json")";
        }
        RenderLayer* l = layer(16, 16);
        RenderEffect* effect = RenderEffectManager::createEffect(name, l);
        ASSERT_NE(effect, nullptr);
        EffectTest::LogCapture quiet;
        effect->loadFromJson(EffectTest::parseJson(R"({"name": ")" + name + R"(", "data": )" + entry + "}"),
                             mDataConfig.get());
        l->addEffect(effect);
        const std::vector<Rgba8> pixels(16 * 16, Rgba8(200, 100, 50, 255));
        Orvane::Test::TestTexture input(16, 16, pixels);
        for (long long frame = 0; frame < frames; ++frame) {
            l->draw(input.glTexture(), TimeUnit(frame, 30.0));
            expectNoGLError("layer draw");
            // The area the effects grew the layer to is never negative.
            const LayerSizeExtendData& record = l->layerSizeExtendData();
            EXPECT_GE(record.mSize.x, 0) << frame;
            EXPECT_GE(record.mSize.y, 0) << frame;
        }
    }

    void SetUp() override {
        WarpEffectFixture::SetUp();
        std::filesystem::create_directories(mFolder.file("datas"));
        EffectTest::LogCapture quiet;
        mDataConfig = std::make_unique<Config>("{}", mFolder.path());
    }

    Orvane::Test::ScopedTempDir mFolder{"orvane-fx-extremes"};
    std::unique_ptr<Config> mDataConfig;
};

} // namespace

// A new row of the effect table needs a row here too.
TEST_F(EffectExtremeValues, CoverEveryRegisteredEffect) {
    std::set<std::string> covered(std::begin(kParameterListEffects), std::end(kParameterListEffects));
    for (const ExtremeRow& row : kExtremeRows) {
        covered.insert(row.name);
    }
    for (const auto& entry : RenderEffectManager::constructors()) {
        EXPECT_EQ(covered.count(entry.first), 1u) << entry.first;
    }
}

TEST_F(EffectExtremeValues, EveryTableEffectWithItsOwnData) {
    for (const ExtremeRow& row : kExtremeRows) {
        for (double value : kExtremeValues) {
            // The data files hold a value a frame: two frames read both.
            drawWith(row.name, withExtremeNumbers(row.data, value), row.file, row.file ? 2 : 1);
        }
    }
}

TEST_F(EffectExtremeValues, EveryParameterListEffect) {
    for (const char* name : kParameterListEffects) {
        for (int type : kParameterStreamTypes) {
            for (double value : kExtremeValues) {
                drawWith(name, parameterList(type, value), false, 1);
            }
        }
    }
}
