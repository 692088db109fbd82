// The generic effect wrapper: attributes in the forms that cross to the
// host (int, float, text), colours set from "#" hex text, and names a kind
// does not have.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "TrackKindFixture.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZGenericEffect.h"

namespace Orvane {
namespace Test {
namespace {

// Sets attributes on generic effects through the host wrapper and reads them back, through the
// same wrapper or, for colours, from the engine. Effects are added to the engine's first media
// track and wrapped over the link. Numbers and text cross in both directions, while a colour goes
// in as hex text and cannot be read back by the host. Refused names and values must leave what was
// held before.
class QZGenericEffectTest : public TrackKindFixture {
protected:
    void SetUp() override {
        TrackKindFixture::SetUp();
        media = firstMediaEngineTrack();
        ASSERT_NE(media, nullptr);
    }

    std::shared_ptr<QZGenericEffect> add(QZEdit::QZJWGenericEffectType type) {
        QZEditLink::Use use = QZEditLink::use(link);
        // The engine's new effect goes straight into the wrapper; tests check the result for null
        // before they use it.
        return QZGenericEffect::effectWith(link, media->addGenericEffect(type, 3.0, -1, nullptr));
    }

    QZEdit::QZJWRenderTrack* media = nullptr;
};

TEST_F(QZGenericEffectTest, AttributesCrossAsIntFloatOrText) {
    std::shared_ptr<QZGenericEffect> blur = add(QZEdit::QZJWGenericEffectTypeGaussianBlur);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->genericEffectType(), 2u);
    EXPECT_DOUBLE_EQ(blur->duration(), 3.0);
    EXPECT_TRUE(blur->setAttributeFloat("radius", 2.5f));
    EXPECT_EQ(blur->getAttributeValue("radius"), std::optional<QZValue>(2.5f));
    EXPECT_EQ(blur->getAttributes(), (std::map<std::string, QZValue>{{"radius", 2.5f}}));
    blur->resetAttributes();
    // A reset returns the attribute to its default of 0 and does not remove it.
    EXPECT_EQ(blur->getAttributeValue("radius"), std::optional<QZValue>(0.0f));

    // Names the kind does not have are refused and never appear.
    EXPECT_FALSE(blur->setAttributeInt("size", 3));
    EXPECT_FALSE(blur->setAttributeFloat("size", 3.0f));
    EXPECT_FALSE(blur->setAttributeString("size", "3"));
    EXPECT_FALSE(blur->getAttributeValue("size").has_value());
    EXPECT_EQ(blur->getAttributes()->count("size"), 0u);

    std::shared_ptr<QZGenericEffect> matte = add(QZEdit::QZJWGenericEffectTypeTrackMatte);
    ASSERT_NE(matte, nullptr);
    EXPECT_EQ(matte->genericEffectType(), 5u);
    EXPECT_TRUE(matte->setAttributeInt("type", 1));
    EXPECT_TRUE(matte->setAttributeString("path", "/tmp/matte.png"));
    // The engine keeps the matte to local files.
    EXPECT_FALSE(matte->setAttributeString("path", "http://example.invalid/matte.png"));
    // The refused address has left the earlier path in place, and the map holds nothing beyond the
    // two attributes set.
    EXPECT_EQ(matte->getAttributes(),
              (std::map<std::string, QZValue>{{"path", std::string("/tmp/matte.png")}, {"type", 1}}));
}

TEST_F(QZGenericEffectTest, ColourAttributesTakeOnlyHexText) {
    std::shared_ptr<QZGenericEffect> key = add(QZEdit::QZJWGenericEffectTypeChromaKey);
    ASSERT_NE(key, nullptr);
    struct Case {
        const char* text;
        bool taken;
        QZEdit::QZJWColor colour; // held afterwards
    };
    const QZEdit::QZJWColor green{0.0f, 1.0f, 0.0f, 1.0f};
    const QZEdit::QZJWColor blue{0.0f, 0.0f, 1.0f, 1.0f};
    // The rows share one effect, so their order matters. The first sets blue, the four refused
    // ones must leave it blue, and "#0F0" then shows that a good value is still taken. In the
    // eight-digit form alpha comes first: 80 is 128, or about 0.502 of 255.
    const Case cases[] = {
        {"#0000FF", true, blue},
        {"green", false, blue},
        {"#GG0000", false, blue},
        {"#12345", false, blue},
        {"", false, blue},
        {"#0F0", true, green},
        {"#800000ff", true, {0.0f, 0.0f, 1.0f, 128.0f / 255.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key->setAttributeString("color", c.text), c.taken) << c.text;
        QZEdit::QZJWVariant held;
        // Read from the engine's own effect, since the wrapper does not give colours out.
        ASSERT_TRUE(media->getGenericEffect(key->effectId())->attribute("color", held));
        ASSERT_TRUE(held.isColor());
        const QZEdit::QZJWColor colour = held.getColor();
        EXPECT_NEAR(colour.r, c.colour.r, 1e-3) << c.text;
        EXPECT_NEAR(colour.g, c.colour.g, 1e-3) << c.text;
        EXPECT_NEAR(colour.b, c.colour.b, 1e-3) << c.text;
        EXPECT_NEAR(colour.a, c.colour.a, 1e-2) << c.text;
    }
    // A colour does not cross back: the host reads the other attributes only.
    EXPECT_FALSE(key->getAttributeValue("color").has_value());
    const std::optional<std::map<std::string, QZValue>> attributes = key->getAttributes();
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->count("color"), 0u);
    // Shows that the colour was left out of a filled map; a count of 0 would also hold for an
    // empty one.
    EXPECT_FALSE(attributes->empty());
}

} // namespace
} // namespace Test
} // namespace Orvane
