/*
 * Checks that building a template adds its compositions and sources to a live render manager, and
 * that destroying the built object takes them out again. The tests write small JSON templates to
 * folders, load them as configs and hand those to the build call with an error text and, in one
 * test, a placeholder path. Results are looked up in the manager by the config's prefix plus the
 * name used in the JSON. Source counts are compared with a count taken earlier in the same test,
 * because the fixture's track uses that manager too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZTemplateRender.h"
#include "support/LogCapture.h"
#include "template/Config.h"

using namespace QZEdit;
using Orvane::Core::Config;
using Orvane::Core::RenderManager;
using Orvane::Core::Vec3;
using Orvane::Test::Rgba8;
using Orvane::Test::writeTemplateFolder;

namespace {

// A template of `width` x `height` whose main composition "main" shows the
// asset "pic" (a 20 x 10 solid) and whose "other" composition is empty.
std::string twoComps(int width, int height, const std::string& main = "main") {
    // The same text, such as [32,32], is spliced in as the root size and as the size of "main", so
    // the two cannot differ. Some tests edit the returned string by searching for exact fragments,
    // so spacing and key order matter here.
    const std::string size = "[" + std::to_string(width) + "," + std::to_string(height) + "]";
    return R"({"type":1,"mod_type":2,"main":")" + main + R"(","fps":30,"size":)" + size +
           R"(,"comps":[{"name":"main","size":)" + size +
           R"(,"duration":30,"layers":[{"type":1,"uuid":"l","source":"pic","range":[0,0,30]}]},)"
           R"({"name":"other","size":[8,8],"duration":30,"layers":[]}],)"
           R"("videoanim":{"asset":"pic"},)"
           R"("assets":[{"key":"pic","type":4,"name":"#FFFF0000","size":[20,10]}]})";
}

} // namespace

// A placed 64 x 64 green picture supplies the render manager. The pointer is taken from the track
// and is not deleted here.
class QZTemplateRenderTest : public QZEdit::Test::EditPixelFixture {
protected:
    RenderManager* manager = nullptr;

    void SetUp() override {
        EditPixelFixture::SetUp();
        QZMediaTrackImpl* track = place(solid("g.png", 64, 64, Rgba8(0, 255, 0, 255)), 10.0);
        ASSERT_NE(track, nullptr);
        manager = track->manager();
        ASSERT_NE(manager, nullptr);
    }
    // The name becomes a folder under the test's directory, so configs made within one test need
    // different names to stay apart.
    std::unique_ptr<Config> config(const std::string& name, const std::string& text) {
        return std::unique_ptr<Config>(new Config(writeTemplateFolder(dir, name, text)));
    }
};

TEST_F(QZTemplateRenderTest, RegistersTheTemplateUnderItsPrefixAndRemovesItAgain) {
    auto cfg = config("t", twoComps(32, 32));
    const size_t sourcesBefore = manager->allSources().size();
    auto render = QZTemplateRender::build(manager, cfg.get(), {"test template error", nullptr, nullptr});
    ASSERT_NE(render, nullptr);
    const std::string& prefix = cfg->prefix();
    ASSERT_EQ(render->compNames().size(), 2u);
    EXPECT_EQ(render->compNames()[0], prefix + "main");
    EXPECT_EQ(render->mainComp(), manager->comp(prefix + "main"));
    ASSERT_NE(render->mainSource(), nullptr);
    EXPECT_EQ(render->mainSource()->sourceComp(), render->mainComp());
    // The asset and the main composition's source.
    EXPECT_EQ(render->sourceKeys().size(), 2u);
    EXPECT_EQ(manager->allSources().size(), sourcesBefore + 2);
    EXPECT_EQ(render->textureSource(), nullptr);

    // The config outlives the render object, so the prefix still serves for the lookups that show
    // the names are gone. "other" is looked up as well, though no layer shows it.
    render.reset();
    EXPECT_EQ(manager->comp(prefix + "main"), nullptr);
    EXPECT_EQ(manager->comp(prefix + "other"), nullptr);
    EXPECT_EQ(manager->allSources().size(), sourcesBefore);
}

// The four texts fail for different reasons: a main name that matches no composition, a missing
// "comps", a "comps" that is an object instead of an array, and JSON that ends early. Each must
// give null, log the caller's error text and leave the source count unchanged.
TEST_F(QZTemplateRenderTest, ATemplateThatCannotBeBuiltLeavesNothingBehind) {
    const size_t sourcesBefore = manager->allSources().size();
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"nomain", twoComps(32, 32, "absent")},
        {"nocomps", R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[8,8]})"},
        {"compsobject", R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[8,8],"comps":{}})"},
        {"broken", "{\"type\":1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config(c.name, c.text);
        // A new capture for each case, started after the config is loaded, ties the logged text to
        // this build call and not to an earlier one.
        Orvane::Test::LogCapture log;
        EXPECT_EQ(QZTemplateRender::build(manager, cfg.get(), {"test template error", nullptr, nullptr}), nullptr);
        EXPECT_NE(log.stop().find("test template error"), std::string::npos);
        EXPECT_EQ(manager->comp(cfg->prefix() + "main"), nullptr);
        EXPECT_EQ(manager->comp(cfg->prefix() + "other"), nullptr);
        EXPECT_EQ(manager->allSources().size(), sourcesBefore);
    }
    EXPECT_EQ(QZTemplateRender::build(manager, nullptr, {"test template error", nullptr, nullptr}), nullptr);
}

TEST_F(QZTemplateRenderTest, APlaceholderBecomesATextureSourceOfItsSize) {
    auto cfg = config("t", twoComps(32, 32));
    // The path leads into the template's own JSON: /videoanim/asset holds "pic", and that key
    // picks the asset whose source becomes the texture source.
    auto render = QZTemplateRender::build(manager, cfg.get(), {"test template error", nullptr, "/videoanim/asset"});
    ASSERT_NE(render, nullptr);
    ASSERT_NE(render->textureSource(), nullptr);
    EXPECT_EQ(manager->source(cfg->prefix() + "pic"), render->textureSource());
    // The size is the asset's own [20,10], not the template's 32 x 32.
    EXPECT_EQ(render->textureSource()->width(false), 20);
    EXPECT_EQ(render->textureSource()->height(false), 10);
    // Counted after the build, so the drop of two below covers the texture source and the main
    // composition's source.
    const size_t sources = manager->allSources().size();
    render.reset();
    EXPECT_EQ(manager->source(cfg->prefix() + "pic"), nullptr);
    EXPECT_EQ(manager->allSources().size(), sources - 2);

    // A placeholder naming no asset, or not a string: the template still
    // loads, and the log says why the picture is missing.
    const struct {
        const char* text;
        const char* logged;
    } placeholders[] = {
        {R"("videoanim":{"asset":"none"},)", "names no asset"},
        {R"("videoanim":{"asset":3},)", "e: the placeholder id at /videoanim/asset is not a string"},
    };
    for (const auto& c : placeholders) {
        SCOPED_TRACE(c.text);
        std::string changed = twoComps(32, 32);
        // 28 is the exact length of the fragment searched for, trailing comma included, so the two
        // must change together. If the fragment were not found, replace would throw
        // std::out_of_range.
        changed.replace(changed.find(R"("videoanim":{"asset":"pic"},)"), 28, c.text);
        // The two replacement texts differ in length by five characters, so the text size gives
        // each case its own folder name.
        auto other = config(std::string("p") + std::to_string(changed.size()), changed);
        Orvane::Test::LogCapture log;
        auto loaded = QZTemplateRender::build(manager, other.get(), {"e", nullptr, "/videoanim/asset"});
        EXPECT_NE(log.stop().find(c.logged), std::string::npos);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->textureSource(), nullptr);
    }
}

// The main composition plays at the template's root "fps" unless its own
// entry names a rate.
TEST_F(QZTemplateRenderTest, TheMainCompositionTakesTheTemplatesFrameRate) {
    const struct {
        const char* name;
        const char* mainEntry;
        double fps;
        double seconds; // its 30 frames
    } cases[] = {
        {"root", R"({"name":"main",)", 20.0, 1.5},
        {"own", R"({"name":"main","fps":25,)", 25.0, 1.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = twoComps(32, 32);
        // The root rate is the only "fps" in the text at this point, so the first match is the
        // right one. The counts 8 and 15 are the lengths of the fragments being replaced.
        text.replace(text.find(R"("fps":30)"), 8, R"("fps":20)");
        text.replace(text.find(R"({"name":"main",)"), 15, c.mainEntry);
        auto cfg = config(c.name, text);
        auto render = QZTemplateRender::build(manager, cfg.get(), {"e", nullptr, nullptr});
        ASSERT_NE(render, nullptr);
        EXPECT_DOUBLE_EQ(render->mainComp()->frameRate(), c.fps);
        // The 30 frames last 30 / 20 = 1.5 s at the root rate and 30 / 25 = 1.2 s at the entry's
        // own rate.
        EXPECT_DOUBLE_EQ(render->mainComp()->duration(), c.seconds);
    }
}
