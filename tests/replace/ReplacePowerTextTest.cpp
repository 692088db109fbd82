// Power texts: a replace description overrides a live text layer's text.

#include <gtest/gtest.h>

#include <string>

#include "composition/sources/AVSource.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/RenderSettings.h"
#include "text/TextSourceProvider.h"
#include "text/UserTextData.h"
#include "ReplaceTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// Checks how a "power_text" object overrides the text, size, font and position of a text source
// that has already been drawn. Each test hands such an object to apply(), which loads this
// template with it, draws, applies the description and returns the text source. Layer T starts at
// (20,20) with its anchor at the origin, so a changed position is easy to tell from the template's
// own.
const char* kTextTemplate = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[200,100],"duration":25,"bg":"#FF000000","layers":[
      {"type":1,"uuid":"T","source":"txt","range":[0,25],"transform":{"a":[0,0],"p":[20,20]}}]}],
    "assets":[{"key":"txt","type":6,"text_anim":"t.json","size":[200,50],"ui":{}}]})";

// "Hello" at size 44 differs from every override used below.
const char* kTextAnim = R"({"fps":25,"duration":25,"text_property":{"default":"Hello","size":44,
    "fill":"#FFFFFFFF"},"animator":[]})";

class ReplacePowerTextTest : public ReplaceFixture {
protected:
    ReplacePowerTextTest() {
        // Also the font expected when a family cannot be found.
        RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ::mkdir(dir.file("datas").c_str(), 0755);
        // The template names just "t.json"; the file is put in the "datas" folder, and must be
        // there before load().
        writeFileText(dir.file("datas/t.json"), kTextAnim);
    }

    AVSource* apply(const std::string& powerText) {
        load(R"([{"power_text":)" + powerText + "}]", kTextTemplate);
        drawAndRead();
        player->handleConfigReplaceJson(nullptr);
        return player->source(config->prefix() + "txt");
    }
};

TEST_F(ReplacePowerTextTest, SizesAndFonts) {
    // Size 0 does not count as a size change, while the text beside it is still taken.
    AVSource* text = apply(R"({"size":0,"text":"Bye"})");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->getUserTextData(), nullptr);
    EXPECT_FALSE(text->getUserTextData()->fontSizeChanged());
    EXPECT_EQ(text->getUserTextData()->getContent(), "Bye");

    text = apply(R"({"size":36.9,"font_family":"No Such Family 1234"})");
    ASSERT_NE(text, nullptr);
    // The fraction is cut off, not rounded: 36.9 gives 36.
    EXPECT_EQ(text->getUserTextData()->getFontSize(), 36);
    EXPECT_EQ(text->getUserTextData()->getFontFile(), RenderSettings::getDefaultFont());
}

TEST_F(ReplacePowerTextTest, PositionPutsTheTextBoxThere) {
    AVSource* text = apply(R"({"position":[100,50]})");
    ASSERT_NE(text, nullptr);
    float bx = 0.0f;
    float by = 0.0f;
    // Without a provider or a builder the offsets stay 0.
    if (TextSourceProvider* provider = text->getTextProvider()) {
        if (TextBuilder* builder = provider->getTextBuilder()) {
            bx = static_cast<float>(builder->textBoxStartX());
            by = static_cast<float>(builder->textBoxStartY());
        }
    }
    RenderLayer* layer = player->layer("T");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->transformManager().transforms().size(), 1u);
    const Vec3 p = layer->transformManager().position(0);
    const Vec3 a = layer->transformManager().anchor(0);
    // The position is meant for the text box, not the layer's origin, so the box's own start is
    // subtracted: a box starting at x = 5 would put the layer at 95.
    EXPECT_NEAR(p.x, 100.0f - bx, 1e-3f);
    EXPECT_NEAR(p.y, 50.0f - by, 1e-3f);
    EXPECT_NEAR(a.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.y, 0.0f, 1e-6f);
}

} // namespace
