/*
 * Writes small JSON templates into temporary folders, loads them into a RenderContext and checks
 * which compositions, sources, layers and switches come out, which templates are refused and where
 * stepping ends. The path is the same in each test: ContextFolder writes config.json, Config reads
 * the folder, and RenderContext is built from the Config pointer. The folder is declared before
 * the context, so it and its Config are destroyed after it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::ScopedGLRecording;
using Orvane::Test::ScopedTempDir;

namespace {

// A template folder with the given config.json.
class ContextFolder {
public:
    // The file has to be on disk before Config is made, because Config gets just the folder's
    // path.
    explicit ContextFolder(const std::string& json) {
        Orvane::Test::writeFileText(dir.file("config.json"), json);
        config = std::make_unique<Config>(dir.path());
    }
    // Compositions and asset keys from the template are registered with the config's prefix in
    // front, so comp() and source() need it; layer ids are looked up bare.
    std::string name(const std::string& plain) const { return config->prefix() + plain; }

    // Declared before config, so the folder is created first and outlives it.
    ScopedTempDir dir{"orvane-ctx"};
    std::unique_ptr<Config> config;
};

// Three entries of comps are no usable composition: a bare string, a numeric name and a missing
// name. They must be skipped without ending the load, since pre and pre2 come after or around them
// and are expected to exist.
const char* kContextTemplate = R"({"type":1,"fps":25,"main":"main","settings":{"attr":1},"comps":[
    {"name":"main","size":[64,64],"duration":50,"layers":[{"type":1,"uuid":"m","source":"s","range":[0,50]}]},
    "junk",{"name":7},{"size":[1,1]},
    {"name":"pre","size":[32,32],"duration":20,"layers":[{"type":1,"uuid":"p","source":"s","range":[0,20]}]},
    {"name":"pre2","size":[8,8],"duration":5}],
  "assets":[{"key":"s","type":4,"name":"#FF0000","size":[32,32]},{"key":"c","type":3,"name":"pre"}]})";

TEST(RenderContextLoad, LoadsCompositionsAssetsAndSwitches) {
    ContextFolder f(kContextTemplate);
    RenderContext context(f.config.get(), false, 0u, -1);
    ASSERT_TRUE(context.isValid());
    EXPECT_TRUE(context.isTemplateLoaded());
    EXPECT_EQ(context.comp(f.name("main")), nullptr); // the context is the main composition
    ASSERT_NE(context.comp(f.name("pre")), nullptr);
    ASSERT_NE(context.comp(f.name("pre2")), nullptr);
    EXPECT_EQ(context.allSources().size(), 2u);
    // An asset of type 3 names a composition; its source must point at the registered object, not
    // at a second one.
    EXPECT_EQ(context.source(f.name("c"))->sourceComp(), context.comp(f.name("pre")));
    // Counts main's own layer m; the layer inside pre is not included.
    EXPECT_EQ(context.layerCount(), 1u);
    auto* layer = dynamic_cast<RenderAVLayer*>(context.layer("m"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->layerSource(), context.source(f.name("s")));
    EXPECT_EQ(context.durationFrame(), 50u);
    // Without a GL context there is no preloader, even with the cache on.
    EXPECT_EQ(context.sourceManager(), nullptr);
    // "settings":{"attr":1} turns order-independent transparency on everywhere.
    EXPECT_TRUE(context.oitBlend());
    EXPECT_TRUE(context.comp(f.name("pre"))->oitBlend());
    EXPECT_TRUE(context.comp(f.name("pre2"))->oitBlend());

    std::string plainJson = kContextTemplate;
    // Cutting out just the settings member, trailing comma included, leaves valid JSON that
    // differs from the first template in nothing else.
    plainJson.erase(plainJson.find(R"("settings":{"attr":1},)"), std::string(R"("settings":{"attr":1},)").size());
    ContextFolder plain(plainJson);
    RenderContext without(plain.config.get(), false, 0u, -1);
    EXPECT_FALSE(without.oitBlend());
    EXPECT_FALSE(without.comp(plain.name("pre"))->oitBlend());
}

// Precompositions that show each other: the layer that closes the loop is
// left without a source, the others keep theirs.
TEST(RenderContextLoad, PrecompositionLoopsAreBroken) {
    // Layer la of a shows b, and lb of b shows a again, which closes the loop; lself shows the
    // composition it sits in. The layer in main merely leads into the loop, so it keeps its
    // source, and solid proves that b's unrelated layer is not affected.
    ContextFolder f(R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[64,64],"duration":5,"layers":[{"type":1,"uuid":"m","source":"a_src","range":[0,5]}]},
        {"name":"a","size":[64,64],"duration":5,"layers":[{"type":131073,"uuid":"la","source":"b_src","range":[0,5]}]},
        {"name":"b","size":[64,64],"duration":5,"layers":[
            {"type":1,"uuid":"lb","source":"a_src","range":[0,5]},
            {"type":1,"uuid":"lself","source":"b_src","range":[0,5]},
            {"type":1,"uuid":"solid","source":"s","range":[0,5]}]}],
      "assets":[{"key":"a_src","type":3,"name":"a"},{"key":"b_src","type":3,"name":"b"},
                {"key":"s","type":4,"name":"#FF0000","size":[8,8]}]})");
    RenderContext context(f.config.get(), false, 0u, -1);
    ASSERT_TRUE(context.isTemplateLoaded());
    // The cast is unchecked and the layer is dereferenced at once, so id must name an existing
    // RenderAVLayer of comp.
    auto source = [&](RenderComp* comp, const char* id) {
        return static_cast<RenderAVLayer*>(comp->layer(id))->layerSource();
    };
    RenderComp* a = context.comp(f.name("a"));
    RenderComp* b = context.comp(f.name("b"));
    EXPECT_EQ(source(&context, "m"), context.source(f.name("a_src")));
    EXPECT_EQ(source(a, "la"), context.source(f.name("b_src")));
    EXPECT_EQ(source(b, "lb"), nullptr);
    EXPECT_EQ(source(b, "lself"), nullptr);
    EXPECT_EQ(source(b, "solid"), context.source(f.name("s")));
}

TEST(RenderContextLoad, PreloaderOnlyWithAGLContextAndTheCacheOn) {
    ContextFolder f(kContextTemplate);
    f.config->getSettings()->enableSourceCache(true);
    RenderContext without(f.config.get(), false, 0u, -1);
    EXPECT_EQ(without.sourceManager(), nullptr);
    // The address of a local int is passed as the GL context: a non-null pointer is enough here
    // for the preloader to be made.
    int fakeContext = 0;
    RenderContext with(f.config.get(), &fakeContext, false, 0u, -1);
    EXPECT_NE(with.sourceManager(), nullptr);
}

// Both templates fail as a whole: the second has a complete asset, yet no source is registered
// because its composition has no size.
TEST(RenderContextLoad, UnloadableTemplatesLoadNothing) {
    struct Case {
        const char* json;
        bool valid;
    } cases[] = {
        // Broken JSON.
        {R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64])", false},
        // No size.
        {R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","duration":10}],
             "assets":[{"key":"s","type":4,"name":"#FF0000","size":[4,4]}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ContextFolder f(c.json);
        RenderContext context(f.config.get(), false, 0u, -1);
        EXPECT_FALSE(context.isTemplateLoaded());
        EXPECT_TRUE(context.allSources().empty());
        EXPECT_EQ(context.dynamicConstructResult(0), nullptr);
        if (!context.isValid()) {
            // Made before the calls below so that it records them: an invalid context must not
            // draw, clear or bind a framebuffer.
            ScopedGLRecording rec(nullptr);
            context.draw(GLTexture(3, false));
            context.beginReadContent();
            context.endReadContent();
            for (const char* call : {"glDrawArrays", "glDrawElements", "glClear", "glBindFramebuffer"}) {
                EXPECT_EQ(rec->count(call), 0u) << call;
            }
            // An invalid context is already at its end, so a loop that runs until isComeToEnd()
            // never starts on it.
            EXPECT_FALSE(context.stepForward());
            EXPECT_TRUE(context.isComeToEnd());
        }
    }
}

TEST(RenderContextLoad, StepsToTheEnd) {
    ContextFolder f(kContextTemplate);
    RenderContext context(f.config.get(), false, 0u, -1);
    int steps = 0;
    // The limit of 100 ends the loop if the end is never reported.
    while (!context.isComeToEnd() && steps < 100) {
        EXPECT_TRUE(context.stepForward());
        ++steps;
    }
    // Stepping starts on frame 0 and the last of 50 frames is 49, so 49 steps reach it. One more
    // step is refused and leaves the time there.
    EXPECT_EQ(steps, 49);
    EXPECT_FALSE(context.stepForward());
    EXPECT_EQ(context.currentLocalTime().frame(), 49);
}

} // namespace
