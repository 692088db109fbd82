/*
 * Checks the track that switches a text's content at given frames. Entries are read once from
 * JSON; a prepare call picks the entry for a frame, changed tells whether the text differs from
 * the one last shown, and readValue returns it. Text is held, not blended, and content set by hand
 * takes the place of the entries.
 */
#include <gtest/gtest.h>

#include "text/animation/AnimateDocument.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;

namespace {

TEST(AnimateDocumentTest, TextHoldsFromItsFrame) {
    const auto json = parseJson(R"({"value":[{"index":0,"value":"A"},{"index":10,"value":"B"}]})");
    AnimateDocument document(*json);
    EXPECT_EQ(document.type(), BaseAnimation::Document);
    EXPECT_EQ(document.readValue(), "A");
    struct Step {
        double frame;
        bool fractional;
        const char* text;
    };
    // Frame 9.9 still shows "A", as a fractional frame is not rounded up to 10. Frames before the
    // first entry show the first, and frames after the last keep the last.
    const Step steps[] = {{9, false, "A"}, {9.9, true, "A"}, {10, false, "B"}, {400, false, "B"}, {-5, false, "A"}};
    for (const Step& s : steps) {
        if (s.fractional) {
            document.prepareForFloatFrame(s.frame);
        } else {
            document.prepareForFrame(static_cast<long long>(s.frame));
        }
        EXPECT_EQ(document.readValue(), s.text) << s.frame;
    }
    // The loop ended on this same frame, so the text is unchanged.
    document.prepareForFrame(-5);
    EXPECT_FALSE(document.changed());
    document.prepareForFrame(10);
    EXPECT_TRUE(document.changed());

    document.setContent("typed");
    EXPECT_TRUE(document.changed());
    EXPECT_EQ(document.readValue(), "typed");
    // Moving to frame 0 neither brings "A" back nor counts as a change once content has been set
    // by hand.
    document.prepareForFrame(0);
    EXPECT_FALSE(document.changed());
    EXPECT_EQ(document.readValue(), "typed");
}

TEST(AnimateDocumentTest, EntriesBorrowFromTheEntryBefore) {
    // No index: the frame before; no text: the text before; a repeated frame
    // keeps the first; non-objects are skipped.
    const auto json = parseJson(R"({"value":[{"index":5,"value":"x"},{"index":5,"value":"y"},
        7,{"index":8},{"index":"9","value":"z"},{"index":4294967296,"value":"w"}]})");
    AnimateDocument document(*json);
    document.prepareForFrame(5);
    EXPECT_EQ(document.readValue(), "x");
    document.prepareForFrame(8);
    // The second entry at frame 5 is dropped as a repeat, yet its "y" is still the text before for
    // the entry at 8, which has none. The string index and the one too big for 32 bits do not
    // displace "y" here.
    EXPECT_EQ(document.readValue(), "y");
    document.prepareForFrame(0); // first entry for earlier frames
    EXPECT_EQ(document.readValue(), "x");
}

TEST(AnimateDocumentTest, NoEntriesReportOneChangeOfEmptyText) {
    // An empty list, no list, a value that is no array, and a root that is no object all act
    // alike.
    for (const char* text : {R"({"value":[]})", "{}", R"({"value":"A"})", "3"}) {
        const auto json = parseJson(text);
        AnimateDocument document(*json);
        EXPECT_TRUE(document.changed()) << text;
        EXPECT_EQ(document.readValue(), "") << text;
        document.prepareForFrame(3);
        EXPECT_FALSE(document.changed()) << text;
    }
}

} // namespace
