/*
 * Checks the record of a user's text overrides: its values and the change mask that says which of
 * them were written. Each setter stores a value and raises a bit, reset clears both, and equality
 * compares values and mask together. The provider relies on that comparison to tell whether new
 * overrides call for a rebuild.
 */
#include <gtest/gtest.h>

#include "text/UserTextData.h"

using namespace Orvane::Core;

namespace {

// The colours are zero in all channels but not nil, which is what sets a new record apart from a
// reset one. For adapt, -1 is the starting value.
TEST(UserTextDataTest, NewRecordHoldsInitialValuesAndNoBits) {
    UserTextData data;
    EXPECT_EQ(data.changeMask(), 0u);
    EXPECT_EQ(data.adapt(), -1);
    EXPECT_EQ(data.getFontSize(), 0);
    EXPECT_EQ(data.getStrokeWidth(), 0.0f);
    EXPECT_FALSE(data.strokeOverFill());
    for (const Color& c : {data.getFillColor(), data.getStrokeColor()}) {
        EXPECT_FALSE(c.isNil());
        EXPECT_EQ(c.r(), 0.0f);
        EXPECT_EQ(c.g(), 0.0f);
        EXPECT_EQ(c.b(), 0.0f);
        EXPECT_EQ(c.a(), 0.0f);
    }
}

TEST(UserTextDataTest, ContentLineEndsBecomeNewLines) {
    UserTextData data;
    data.setContent("a\r\nb\rc");
    // A "\r\n" pair becomes one line end, not two, and a lone "\r" counts as one as well.
    EXPECT_EQ(data.getContent(), "a\nb\nc");
    EXPECT_TRUE(data.contentChanged());
    EXPECT_EQ(data.changeMask(), UserTextData::kContent);
}

TEST(UserTextDataTest, EachSetterMarksItsOwnBitAndTheBitStaysOnRepeat) {
    UserTextData data;
    data.setFontFile("f.ttf");
    EXPECT_EQ(data.changeMask(), 0x02u);
    data.setFillColor(Color(1, 0, 0, 1));
    data.setStrokeColor(Color(0, 1, 0, 1));
    data.setFontSize(30);
    data.setStrokeWidth(2.0f);
    data.setStrokeOverFill(true);
    data.setAdapt(0);
    // Seven bits, one for each of the seven setters called so far.
    EXPECT_EQ(data.changeMask(), 0xFEu);
    EXPECT_TRUE(data.fontFileChanged() && data.fillColorChanged() && data.strokeColorChanged() &&
                data.fontSizeChanged() && data.strokeWidthChanged() && data.strokeStyleChanged() &&
                data.adaptChanged());
    EXPECT_FALSE(data.contentChanged());

    UserTextData before = data;
    data.setFontSize(30);
    EXPECT_TRUE(data.fontSizeChanged());
    EXPECT_TRUE(data == before);
    // The mask records that a property was written, not that it differs: going back to the initial
    // -1 leaves the bit up.
    data.setAdapt(-1);
    EXPECT_TRUE(data.adaptChanged());
    EXPECT_EQ(data.adapt(), -1);
}

TEST(UserTextDataTest, EqualityToleratesTinyStrokeWidthAndColourSteps) {
    UserTextData a;
    UserTextData b;
    a.setStrokeWidth(1.0f);
    // The sum rounds to the next float above 1, so the two widths really differ and the tolerance
    // is what makes them equal.
    b.setStrokeWidth(1.0f + 1e-7f);
    EXPECT_TRUE(a == b);
    b.setStrokeWidth(1.01f);
    EXPECT_TRUE(a != b);

    UserTextData c;
    UserTextData d;
    c.setFillColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
    d.setFillColor(Color(0.5f, 0.5f, 0.5f + 5e-7f, 1.0f));
    EXPECT_TRUE(c == d);
    // The masks take part: a written and an unwritten record differ.
    UserTextData e;
    e.setContent("");
    EXPECT_TRUE(e != UserTextData());
}

TEST(UserTextDataTest, ResetClearsToNilColoursAndDiffersFromNeverWritten) {
    UserTextData data;
    data.setContent("x");
    data.setFillColor(Color(1, 0, 0, 1));
    data.setAdapt(1);
    data.reset();
    EXPECT_EQ(data.changeMask(), 0u);
    EXPECT_EQ(data.getContent(), "");
    EXPECT_EQ(data.adapt(), -1);
    EXPECT_TRUE(data.getFillColor().isNil());
    EXPECT_TRUE(data.getStrokeColor().isNil());

    UserTextData other;
    other.reset();
    EXPECT_TRUE(data == other);
    // Both masks are 0 here. The colours tell the records apart: nil after a reset, plain zeros
    // when never written.
    EXPECT_TRUE(data != UserTextData());

    // Copies carry the mask.
    other.setFontSize(12);
    UserTextData copy;
    // Assigns over an existing record; the test of the setters covers copy construction.
    copy = other;
    EXPECT_TRUE(copy.fontSizeChanged());
    EXPECT_TRUE(copy == other);
}

} // namespace
