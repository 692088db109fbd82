// The effect and layer style examples of docs/formats.md, rendered: every
// match name the engine registers has its documented example, each renders
// without a line refusing or skipping a parameter of it, and each effect that
// changes a plain picture changes its tile. Every entry a template gives
// values to also writes its defaults out, and the effect without "data"
// draws what those give. So the docs cannot drift from the code unnoticed.

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

// One documented example under its heading's match names, and the entry's
// defaults written out (empty when it has none).
struct DocExample {
    std::vector<std::string> names;
    std::string json;
    std::string defaults;
};

// The line that puts an entry's defaults, written out, in the JSON block
// below it.
const char* const kDefaultsLine = "Its defaults, written out:";

// Entries a template gives no values to: a host sets them.
const std::set<std::string> kHostOnly = {"JW_Level_Adjustment", "JW_Multi_Color_Adjust", "JW_Face_ReShape",
                                         "JW_Face_Landmark_Display", "JW_EdgeChokerEffect"};

std::string fileText(const std::string& path) {
    return Orvane::Test::readFileBytes(path);
}

// The backquoted words of a line.
std::vector<std::string> quotedNames(const std::string& line) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = line.find('`', at)) != std::string::npos) {
        const size_t end = line.find('`', at + 1);
        if (end == std::string::npos) {
            break;
        }
        names.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

// The "#### `name`, ..." entries of the "### Effects and layer styles"
// section with the ```json block under each.
std::vector<DocExample> docExamples(const std::string& docs) {
    std::vector<DocExample> examples;
    std::istringstream lines(docs);
    std::string line;
    bool inSection = false;
    bool inJson = false;
    bool defaultsNext = false;
    bool inDefaults = false;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) {
            inSection = line == "### Effects and layer styles";
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (inJson) {
            if (line == "```") {
                inJson = false;
                inDefaults = false;
            } else {
                (inDefaults ? examples.back().defaults : examples.back().json) += line + "\n";
            }
        } else if (line.rfind("#### ", 0) == 0) {
            examples.push_back({quotedNames(line), std::string(), std::string()});
            defaultsNext = false;
        } else if (line == kDefaultsLine) {
            defaultsNext = true;
        } else if (line == "```json" && !examples.empty()) {
            inJson = true;
            inDefaults = defaultsNext;
            defaultsNext = false;
        }
    }
    return examples;
}

// The match names the engine registers, from its one table.
std::set<std::string> registeredNames(const std::string& source) {
    std::set<std::string> names;
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ORVANE_EFFECT_ROW(", 0) == 0 || line.rfind("ORVANE_LAYER_STYLE_ROW(", 0) == 0) {
            const size_t open = line.find('"');
            const size_t close = line.find('"', open + 1);
            names.insert(line.substr(open + 1, close - open - 1));
        }
    }
    return names;
}

// Effects that leave the test picture as it is: the level and multi-colour
// adjustments take their settings from a host only (the template gives none,
// so they are identities), and the face effects draw nothing without a
// host's landmarks.
const std::set<std::string> kUnchanging = {"JW_Level_Adjustment", "JW_Multi_Color_Adjust", "JW_Face_ReShape",
                                           "JW_Face_Landmark_Display"};

constexpr int kTile = 16;
constexpr int kCell = 48;
constexpr int kColumns = 8;

// A layer showing the picture centred on (x, y).
std::string layerAt(const std::string& uuid, int x, int y, const std::string& effects,
                    const std::string& styles) {
    std::string layer = R"({"type": 1, "uuid": ")" + uuid + R"(", "source": "pic", "range": [0, 2],)" +
                        R"( "transform": {"a": [8, 8, 0], "p": [)" + std::to_string(x) + ", " +
                        std::to_string(y) + R"(, 0]})";
    if (!effects.empty()) {
        layer += R"(, "effects": [)" + effects + "]";
    }
    if (!styles.empty()) {
        layer += R"(, "layerStyles": [)" + styles + "]";
    }
    return layer + "}";
}

std::string layerJson(const std::string& uuid, int cellX, int cellY, const std::string& effects,
                      const std::string& styles) {
    return layerAt(uuid, cellX * kCell + kCell / 2, cellY * kCell + kCell / 2, effects, styles);
}

// The pixels of cell (cellX, cellY): the tile and the margin around it that
// effects growing the layer (blurs, shadows, reflections) draw into.
std::vector<std::vector<int>> cellPixels(const Png& png, int cellX, int cellY) {
    std::vector<std::vector<int>> pixels;
    const int x0 = cellX * kCell;
    const int y0 = cellY * kCell;
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
            pixels.push_back(png.at(x0 + x, y0 + y));
        }
    }
    return pixels;
}

int largestDifference(const std::vector<std::vector<int>>& a, const std::vector<std::vector<int>>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t c = 0; c < 4; ++c) {
            largest = std::max(largest, std::abs(a[i][c] - b[i][c]));
        }
    }
    return largest;
}

TEST(PlayerEffectDocsTest, EveryRegisteredEffectHasAnExampleThatRendersAndActs) {
    const std::vector<DocExample> examples = docExamples(fileText(ORVANE_SOURCE_DIR "/docs/formats.md"));
    const std::set<std::string> registered =
        registeredNames(fileText(ORVANE_SOURCE_DIR "/src/effects/EffectRegistry.cpp"));
    ASSERT_GT(registered.size(), 40u) << "the registry table was not found";

    // One example per entry, named by one of its heading's match names; every
    // match name documented once, and the documented names are the engine's.
    std::vector<std::string> documented;
    for (const DocExample& example : examples) {
        ASSERT_FALSE(example.names.empty()) << "an entry heading names no `match name`";
        rapidjson::Document object;
        object.Parse(example.json.c_str());
        ASSERT_TRUE(object.IsObject() && object.HasMember("name") && object["name"].IsString())
            << "the example under " << example.names[0] << " is no effect object: " << example.json;
        const std::string name = object["name"].GetString();
        EXPECT_NE(std::find(example.names.begin(), example.names.end(), name), example.names.end())
            << "the example of " << example.names[0] << " is named " << name;
        documented.insert(documented.end(), example.names.begin(), example.names.end());
    }
    EXPECT_EQ(documented.size(), std::set<std::string>(documented.begin(), documented.end()).size())
        << "a match name is documented twice";
    EXPECT_EQ(std::set<std::string>(documented.begin(), documented.end()), registered);

    // The picture: colour ramps, a patch of the chroma examples' key green and
    // a half-transparent corner, so that keying, matte and alpha effects act.
    ScopedTempDir dir;
    const std::string folder = dir.file("effects");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeTestImage(
        folder + "/assets/pic.png", Orvane::Test::TestImageFormat::PNG32, kTile, kTile, [](int x, int y) {
            if (x < 5 && y < 5) {
                return Orvane::Test::Rgba8(40, 200, 60, 255);
            }
            const uint8_t alpha = x >= 10 && y >= 10 ? 128 : 255;
            return Orvane::Test::Rgba8(static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                                       static_cast<uint8_t>(255 - x * 8), alpha);
        }));

    // Cell 0 holds the plain picture; each example renders under every match
    // name of its entry, one cell each. Layer "other" is what examples that
    // draw another layer name; it lies outside the picture.
    std::vector<std::string> layers = {layerJson("plain", 0, 0, "", "")};
    std::vector<std::string> cellNames = {""};
    for (const DocExample& example : examples) {
        rapidjson::Document object;
        object.Parse(example.json.c_str());
        for (const std::string& name : example.names) {
            object["name"].SetString(name.c_str(), static_cast<rapidjson::SizeType>(name.size()),
                                     object.GetAllocator());
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            object.Accept(writer);
            const int cell = static_cast<int>(cellNames.size());
            const bool style = name.find("/enabled") != std::string::npos;
            layers.push_back(layerJson("fx" + std::to_string(cell), cell % kColumns, cell / kColumns,
                                       style ? "" : text.GetString(), style ? text.GetString() : ""));
            cellNames.push_back(name);
        }
    }
    // Then for each entry with values, under its first name: the effect
    // without "data", and with its defaults written out.
    std::vector<std::pair<std::string, int>> defaultCells;
    for (const DocExample& example : examples) {
        const std::string& name = example.names[0];
        if (kHostOnly.count(name) != 0) {
            EXPECT_TRUE(example.defaults.empty()) << name << " writes out defaults no template can give";
            continue;
        }
        rapidjson::Document object;
        object.Parse(example.defaults.c_str());
        if (!object.IsObject() || !object.HasMember("name") || !object["name"].IsString() ||
            object["name"].GetString() != name) {
            ADD_FAILURE() << "the entry of " << name << " writes out no defaults named " << name
                          << " (a JSON block under \"" << kDefaultsLine << "\"): " << example.defaults;
            continue;
        }
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        object.Accept(writer);
        const bool style = name.find("/enabled") != std::string::npos;
        const std::string bare = R"({"name": ")" + name + R"("})";
        const int cell = static_cast<int>(cellNames.size());
        for (const std::string& effect : {bare, std::string(text.GetString())}) {
            const int at = static_cast<int>(cellNames.size());
            layers.push_back(layerJson("fx" + std::to_string(at), at % kColumns, at / kColumns,
                                       style ? "" : effect, style ? effect : ""));
            cellNames.push_back(name);
        }
        defaultCells.emplace_back(name, cell);
    }
    const int rows = (static_cast<int>(cellNames.size()) + kColumns - 1) / kColumns;
    const std::string other = layerAt("other", -100, -100, "", "");
    std::string config = R"({"type": 1, "version": "2.0.0", "fps": 25, "main": "main", "assets": [)"
                         R"({"key": "pic", "type": 1, "name": "pic.png", "size": [16, 16]}], "comps": [)"
                         R"({"name": "main", "size": [)" +
                         std::to_string(kColumns * kCell) + ", " + std::to_string(rows * kCell) +
                         R"(], "duration": 2, "bg": "#FF808080", "layers": [)" + other;
    for (const std::string& layer : layers) {
        config += ",\n" + layer;
    }
    config += "]}]}";
    Orvane::Test::writeFileText(folder + "/config.json", config);

    const std::string out = dir.file("out.png");
    const CommandRun run = runPlayerWithin(60, {"render", folder, "--frame", "0", "-o", out}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* word : {"skipped", "refused", "ignored", "unknown", "matches no", "not a", "held to"}) {
        EXPECT_EQ(run.err.find(word), std::string::npos) << "a line says \"" << word << "\":\n" << run.err;
    }

    const Png png(out);
    ASSERT_EQ(png.width, kColumns * kCell);
    auto pixelsOf = [&](int cell) { return cellPixels(png, cell % kColumns, cell / kColumns); };
    for (const auto& entry : defaultCells) {
        EXPECT_LE(largestDifference(pixelsOf(entry.second), pixelsOf(entry.second + 1)), 1)
            << entry.first << " without \"data\" differs from its defaults written out";
    }
    const std::vector<std::vector<int>> plain = cellPixels(png, 0, 0);
    const size_t exampleCells = cellNames.size() - 2 * defaultCells.size();
    for (size_t cell = 1; cell < exampleCells; ++cell) {
        const int difference = largestDifference(
            cellPixels(png, static_cast<int>(cell) % kColumns, static_cast<int>(cell) / kColumns), plain);
        if (kUnchanging.count(cellNames[cell]) != 0) {
            EXPECT_LE(difference, 1) << cellNames[cell] << " changed the picture it should leave";
        } else {
            EXPECT_GT(difference, 8) << cellNames[cell] << "'s documented example left the picture as it was";
        }
    }
}

} // namespace
