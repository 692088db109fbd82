// Replace descriptions of dynamic templates: which layers each element
// finds, what it reads, and what applying it changes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/DynamicConstructResult.h"
#include "composition/tree/LayerManager.h"
#include "composition/tree/RenderContext.h"
#include "foundation/TimeUnit.h"
#include "replace/ReplaceSourceManager2.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"
#include "template/RenderSettings.h"
#include "text/UserTextData.h"
#include "ReplaceTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Applies replace descriptions to a composition tree built by hand, so each test decides which
// layers carry which keys and which sources they show. The fixture makes a dynamic config, a
// context on top of it and one grey placeholder source. A test then adds layers, stores a
// description in the config and either asks the applier for its records or lets it change the
// layers. The storing has to come first, because without a stored description the applier gives
// back an empty list and logs nothing. Results are read from the records, the layers' sources, the
// log and, once, the drawn pixels.
constexpr int kSize = 64;
constexpr unsigned long kFrames = 10;
constexpr double kFps = 25.0;

// A render context whose construction results the test fills.
class ResultContext : public RenderContext {
public:
    ResultContext(Config* config, void* glContext) : RenderContext(config, glContext, false, 0u, -1) {}

    // Notes the index before answering, so a test sees which main file numbers were looked up even
    // when the answer is null. The pointer leads into `results`, so the vector must not grow while
    // a caller still holds it.
    DynamicConstructResult* dynamicConstructResult(unsigned long index) override {
        asked.push_back(index);
        return index < results.size() ? &results[index] : nullptr;
    }

    // Indexed by main file number. While it is empty every lookup gives null, which is what the
    // tests of elements that find no layer rely on.
    std::vector<DynamicConstructResult> results;
    // In call order with repeats kept, so both the numbering and the number of lookups can be
    // compared.
    std::vector<unsigned long> asked;
};

class ReplaceDynamicTest : public GLTestFixture {
protected:
    ReplaceDynamicTest() {
        grey = dir.file("grey.png");
        // The placeholder is plain grey, a colour q does not contain, so a sampled pixel tells at
        // once which of the two is shown.
        writeTestImage(grey, TestImageFormat::PNG32, 32, 32, [](int, int) { return kGrey; });
        q = dir.file("q.png");
        writeTestImage(q, TestImageFormat::PNG32, kSize, kSize, [](int x, int) { return x < 32 ? kRed : kBlue; });
    }

    void SetUp() override {
        GLTestFixture::SetUp();
        // The template type matters: the applier refuses a config that is not dynamic. The context
        // keeps working on this config, so it is made second.
        config = std::make_unique<Config>(kSize, kSize, kFps, kFrames, "main", kTemplateTypeDynamic);
        player = std::make_unique<ResultContext>(config.get(), context());
        // What is kept is the key under which the source is registered, not the source itself;
        // layers are pointed at it by that key.
        placeholder = player->createAVFileSource(grey, "placeholder", R"({"key":"placeholder"})", 0.0);
    }

    void TearDown() override {
        // Reverse order of SetUp: the context was built on the raw config pointer and on the
        // fixture's GL context, so it goes before both of them.
        player.reset();
        config.reset();
        GLTestFixture::TearDown();
    }

    // A layer of `comp` showing `sourceKey` for the whole template.
    RenderAVLayer* addLayer(RenderComp* comp, const std::string& sourceKey, const std::string& uiKey) {
        // The layer is handed to the composition below. The returned pointer is for looking at,
        // and the tests do not delete it.
        auto* layer = new RenderAVLayer(comp);
        layer->setSourceID(sourceKey, true);
        layer->setUIKey(uiKey);
        // 10 frames at 25 fps, so 0.4 s, the same length as the config, and the layer is visible
        // on frame 0, which the tests draw.
        layer->setLayerDuration(TimeUnit(static_cast<long long>(kFrames), kFps));
        comp->addLayer(layer, false, kLayerGroupContent);
        return layer;
    }

    // Stores the description as a host does and applies it.
    std::vector<ReplaceSourceManager2::ReplaceableData> records(const std::string& description) {
        // Without this the query below would return an empty list and every size check on the
        // records would fail.
        config->setReplaceableConfig(description, false);
        ReplaceSourceManager2 applier(player.get(), nullptr);
        return applier.getReplacedLayers(description);
    }

    ScopedTempDir dir{"orvane-replace-dynamic"};
    std::string grey;
    std::string q;
    std::unique_ptr<Config> config;
    std::unique_ptr<ResultContext> player;
    std::string placeholder;
};

// One d_key shared by a layer of the main composition and a layer one level down gives a single
// record holding both, and applying it makes one source that both layers show.
TEST_F(ReplaceDynamicTest, DKeyChangesEveryKeyedSourceLayerOfTheTree) {
    RenderAVLayer* top = addLayer(player.get(), placeholder, "logo");
    const std::string innerName = player->createPreComp(kSize, kSize, kFrames, kFps, "inner");
    RenderComp* inner = player->comp(innerName);
    ASSERT_NE(inner, nullptr);
    RenderAVLayer* nested = addLayer(inner, placeholder, "logo");
    const std::string innerKey = player->createCompSource(inner, "inner_source", std::string());
    // This layer puts the inner composition into the tree, which is how the search gets to the
    // nested layer. Its own key is empty, so it is not among the layers found.
    addLayer(player.get(), innerKey, std::string());
    player->contentLoaded();

    const std::string description = R"([{"replaces":[{"d_key":"logo","type":1,"file":")" + q + R"("}]}])";
    const auto found = records(description);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].enabled);
    // The order is fixed too: the layer of the main composition comes before the nested one.
    EXPECT_EQ(found[0].layers, (std::vector<RenderAVLayer*>{top, nested}));
    // Runs parallel to `layers`, but names the composition the search started from. The nested
    // layer lies in `inner` and is still listed with the player.
    EXPECT_EQ(found[0].comps, (std::vector<RenderComp*>{player.get(), player.get()}));

    // A second applier, because the one inside records() is gone and the list of new sources
    // belongs to the applier that did the replacing.
    ReplaceSourceManager2 applier(player.get(), nullptr);
    applier.replace(description);
    ASSERT_EQ(applier.getNewSources().size(), 1u);
    AVSource* media = player->source(applier.getNewSources()[0]);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(top->layerSource(), media);
    EXPECT_EQ(nested->layerSource(), media);

    player->draw(GLTexture());
    player->beginReadContent();
    Image frame(kSize, kSize, readFrameBuffer(0, 0, kSize, kSize));
    player->endReadContent();
    // q is as large as the composition, so its colour change falls on x = 32, and 16 and 48 are
    // the middles of the red and the blue half.
    EXPECT_TRUE(frame.at(16, 32).near(kRed, 3)) << frame.at(16, 32);
    EXPECT_TRUE(frame.at(48, 32).near(kBlue, 3)) << frame.at(48, 32);
}

// a.png is main file 0. The entry with an empty main_file takes no number and is searched by
// d_key, so b.png is main file 1 and not 2.
TEST_F(ReplaceDynamicTest, MainFilesAreNumberedOverTheEntriesThatHaveOne) {
    LogCapture log;
    const auto found = records(R"([{"main_file":"a.png","replaces":[{"type":1}]},
                                    {"main_file":"","replaces":[{"d_key":"x"}]},
                                    {"main_file":"b.png","replaces":[{"type":1},{"type":1}]}])");
    const std::string text = log.stop();
    // One record per element, found or not: 1 + 1 + 2 = 4.
    ASSERT_EQ(found.size(), 4u);
    // Each element of an entry with a main file looks its result up anew, so the two elements of
    // b.png ask for 1 twice. The d_key element asks for none.
    EXPECT_EQ(player->asked, (std::vector<unsigned long>{0, 1, 1}));
    EXPECT_NE(text.find("Can't find replaceable layer on a.png!"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't find replaceable layer on b.png!"), std::string::npos) << text;
}

// One element of a description and what its record must hold. A `kind` or `adaptType` of 0 is the
// default that stays when nothing valid was read.
struct ElementCase {
    const char* element; // members besides "d_key":"logo"
    int kind;
    // True expects the file name "F" exactly as written, false expects an empty name.
    bool fileSet;
    const char* text; // null: no text read
    int adaptType;
};

// All cases go into one description, so record i belongs to case i. They share the key of a layer
// that exists, which keeps every record enabled whatever else was read. "F" is no existing file:
// the query records the name without needing to open it.
TEST_F(ReplaceDynamicTest, ElementsReadTheirKindFileAndAttributes) {
    addLayer(player.get(), placeholder, "logo");
    const ElementCase cases[] = {
        {R"("type":1,"file":"F","attr":{"adapt_type":2,"text":"A"})", 1, true, nullptr, 2},
        // A file turns a text image into media, with default media
        // attributes; the text attributes it read stay.
        {R"("type":2,"file":"F","attr":{"adapt_type":2,"text":"A"})", 1, true, "A", 0},
        // "text" inside "attr" wins over the element's own.
        {R"("type":2,"text":"B","attr":{"text":"A"})", 2, false, "A", 0},
        {R"("type":3,"text":"B","attr":{"size":30})", 3, false, "B", 0},
        {R"("type":1,"text":"B")", 1, false, nullptr, 0},
        // No type: recorded, kind 0.
        {R"("file":"F")", 0, true, nullptr, 0},
        // Wrong types keep the defaults.
        {R"("type":"2","file":5,"attr":[1],"text":7)", 0, false, nullptr, 0},
        {R"("type":2,"attr":"x","text":["B"])", 2, false, nullptr, 0},
    };
    std::string description = R"([{"replaces":[)";
    for (const ElementCase& c : cases) {
        // Comparing addresses finds the first case, which gets no comma before it. This works
        // because c is a reference into the array; a copy would have an address of its own.
        description += std::string(&c == cases ? "" : ",") + R"({"d_key":"logo",)" + c.element + "}";
    }
    description += "]}]";
    const auto found = records(description);
    ASSERT_EQ(found.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < found.size(); ++i) {
        const ElementCase& c = cases[i];
        const auto& data = found[i];
        EXPECT_TRUE(data.enabled) << c.element;
        EXPECT_EQ(data.kind, c.kind) << c.element;
        EXPECT_EQ(data.file, c.fileSet ? "F" : "") << c.element;
        // The flag is checked apart from the text, since an empty text alone would not show
        // whether one was read.
        EXPECT_EQ(data.textAttr.textSet, c.text != nullptr) << c.element;
        EXPECT_EQ(data.textAttr.text, c.text != nullptr ? c.text : "") << c.element;
        EXPECT_EQ(data.mediaAttr.adaptType, c.adaptType) << c.element;
        EXPECT_TRUE(data.mainFile.empty()) << c.element;
    }
}

// Three elements that find the layer but cannot change it: one without a type, one whose file does
// not exist and one without a file.
TEST_F(ReplaceDynamicTest, ElementsWithoutAKindOrAFileLeaveTheLayerAlone) {
    RenderAVLayer* logo = addLayer(player.get(), placeholder, "logo");
    AVSource* before = logo->layerSource();
    ReplaceSourceManager2 applier(player.get(), nullptr);
    // The stored description only has to be there. What gets applied is the text passed to
    // replace(), here a different one.
    config->setReplaceableConfig("[]", false);
    applier.replace(R"([{"replaces":[{"d_key":"logo","file":")" + q + R"("},
                                     {"d_key":"logo","type":1,"file":")" + dir.file("none.png") + R"("},
                                     {"d_key":"logo","type":1}]}])");
    EXPECT_EQ(logo->layerSource(), before);
    EXPECT_TRUE(applier.getNewSources().empty());
    // Just the placeholder is left, so the element with the missing file did not leave a half-made
    // source registered.
    EXPECT_EQ(player->allSources().size(), 1u);
}

TEST_F(ReplaceDynamicTest, BrokenDescriptionsAreLoggedAndSkipped) {
    addLayer(player.get(), placeholder, "logo");
    ReplaceSourceManager2 applier(player.get(), nullptr);
    // No description stored: nothing, silently.
    {
        LogCapture log;
        EXPECT_TRUE(applier.getReplacedLayers("[{}]").empty());
        EXPECT_EQ(log.stop(), "");
    }
    config->setReplaceableConfig("[]", false);
    {
        LogCapture log;
        // First text that does not parse, then valid JSON whose root is an object instead of an
        // array. The log is read once for both calls, so it shows that the line was written at
        // least once, not by which call.
        EXPECT_TRUE(applier.getReplacedLayers("{").empty());
        EXPECT_TRUE(applier.getReplacedLayers(R"({"replaces":[]})").empty());
        EXPECT_NE(log.stop().find("Replace config parse error!"), std::string::npos);
    }
    LogCapture log;
    // Entries 0 to 2 are no objects and the "replaces" of entry 3 is no array, so they give no
    // records. Entries 4 and 5 give three each. The main_file 3 of entry 5 is no string and counts
    // as absent, which is why its elements are searched by d_key.
    const auto found = applier.getReplacedLayers(R"([5, "x", null, {"replaces":{}}, {"replaces":[7, [], {}]},
        {"main_file":3, "replaces":[{"d_key":5}, {"d_key":"missing"}, {"d_key":"logo"}]}])");
    const std::string text = log.stop();
    // One record per element of every "replaces" array; only the last finds
    // its layer.
    ASSERT_EQ(found.size(), 6u);
    // Writing i + 1 < size leaves out the last record and would not wrap around on an empty list,
    // as size - 1 would.
    for (size_t i = 0; i + 1 < found.size(); ++i) {
        EXPECT_FALSE(found[i].enabled) << i;
        EXPECT_TRUE(found[i].layers.empty()) << i;
        EXPECT_EQ(found[i].kind, 0) << i;
    }
    EXPECT_TRUE(found[5].enabled);
    // No entry has a usable main_file, so no construction result may be asked for.
    EXPECT_TRUE(player->asked.empty());
    EXPECT_NE(text.find("Replace entry 0 is not an object, skipped"), std::string::npos) << text;
    EXPECT_NE(text.find("Replace element 0 of entry 4 is not an object, skipped"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't find d_key:missing"), std::string::npos) << text;
    size_t notFound = 0;
    for (size_t at = text.find("Can't find d_key:"); at != std::string::npos;
         at = text.find("Can't find d_key:", at + 1)) {
        ++notFound;
    }
    // The three are {}, the numeric d_key and "missing". The elements 7 and [] are no objects and
    // get the "skipped" line instead.
    EXPECT_EQ(notFound, 3u) << text;
}

TEST_F(ReplaceDynamicTest, OnlyDynamicTemplatesTakeThisRoad) {
    Config normal(kSize, kSize, kFps, kFrames, "main", kTemplateTypeNormal);
    // A description is stored here as well, so the empty result comes from the template type and
    // not from the silent exit for a missing description.
    normal.setReplaceableConfig(R"([{"replaces":[]}])", false);
    RenderContext other(&normal, context(), false, 0u, -1);
    ReplaceSourceManager2 applier(&other, nullptr);
    LogCapture log;
    EXPECT_TRUE(applier.getReplacedLayers(R"([{"replaces":[{"d_key":"logo"}]}])").empty());
    EXPECT_NE(log.stop().find("Support dynamic template only"), std::string::npos);
}

// Goes through the two kinds of text: type 2, where the host's callback supplies an image file,
// and type 3, where the live text source takes the new text itself.
TEST_F(ReplaceDynamicTest, TextImagesAndPowerTexts) {
    // A text image goes to every layer found, under the first layer's asset.
    const std::string asset = R"({"key":"t","type":1,"size":[64,32],"ui":{"type":2}})";
    const std::string textKey = player->createAVFileSource(grey, "text", asset, 0.0);
    RenderAVLayer* first = addLayer(player.get(), textKey, "title");
    RenderAVLayer* second = addLayer(player.get(), placeholder, "title");
    const std::string drawn = dir.file("drawn.png");
    writeTestImage(drawn, TestImageFormat::PNG32, 64, 32, [](int, int) { return kRed; });
    std::string seenText;
    // The callback captures this by reference, so the failing case further down changes the host's
    // answer without a new callback.
    std::string answer = drawn;
    auto callback = [&](const rapidjson::Value& json) {
        // The asset has no "default" in its "ui", so seeing "Hi" here proves that the
        // description's text was put in for the callback. HasMember comes first because rapidjson
        // asserts when a missing member is indexed.
        seenText = json["ui"].HasMember("default") ? json["ui"]["default"].GetString() : "";
        return std::make_pair(answer, true);
    };
    const std::string description = R"([{"replaces":[{"d_key":"title","type":2,"text":"Hi"}]}])";
    config->setReplaceableConfig(description, false);
    {
        ReplaceSourceManager2 applier(player.get(), callback);
        applier.replace(description);
        EXPECT_EQ(seenText, "Hi");
        ASSERT_EQ(applier.getNewSources().size(), 1u);
        AVSource* image = player->source(applier.getNewSources()[0]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(first->layerSource(), image);
        EXPECT_EQ(second->layerSource(), image);
        // The new source keeps the asset's JSON unchanged, so the text shown to the callback does
        // not end up in the stored config.
        EXPECT_EQ(image->getConfigJson(), asset);
    }
    // A host that gives no file: logged, nothing changes.
    AVSource* shown = first->layerSource();
    // This path was never written, so the callback names a file that cannot be opened.
    answer = dir.file("nothing.png");
    LogCapture log;
    ReplaceSourceManager2::replace(player.get(), description, callback);
    EXPECT_NE(log.stop().find("draw text failed!"), std::string::npos);
    // The layer must keep the image of the successful replace above, not fall back to the
    // placeholder.
    EXPECT_EQ(first->layerSource(), shown);

    // Power texts change the text source of each layer.
    RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string anim = dir.file("t.json");
    writeFileText(anim, R"({"fps":25,"duration":10,"text_property":{"default":"Hello","size":20,
        "fill":"#FFFFFFFF"},"animator":[]})");
    const std::string powerKey = player->createTextSource(anim, false, "power", "{}");
    RenderAVLayer* power = addLayer(player.get(), powerKey, "caption");
    player->contentLoaded();
    // Draws once first, so that the override meets a text source already in use.
    player->draw(GLTexture());
    const std::string powerText = R"([{"replaces":[{"d_key":"caption","type":3,"text":"Bye"}]}])";
    config->setReplaceableConfig(powerText, false);
    // No callback is needed for this kind, since no image has to come from the host.
    ReplaceSourceManager2::replace(player.get(), powerText, nullptr);
    ASSERT_NE(power->layerSource(), nullptr);
    ASSERT_NE(power->layerSource()->getUserTextData(), nullptr);
    EXPECT_EQ(power->layerSource()->getUserTextData()->getContent(), "Bye");
}

} // namespace
