/*
 * Checks how a TextAnimatorGroup is built from JSON and how it turns a time or a frame number into
 * animated values. The JSON comes either parsed in memory or from a file in a temporary directory,
 * plain or packed. The timing tests set start, duration, speed or loop, call prepareForTime or
 * prepareForFrame, and then read the opacity back from the first animator, which holds the
 * prepared value. Visibility belongs to the group itself, while the animators are shared between
 * copies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/media/ScopedTempDir.h"
#include "template/FileCodec.h"
#include "text/TextAnimatorGroup.h"
#include "text/animation/AnimateOpacity.h"
#include "text/animation/AnimateSkew.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;
using Orvane::Test::ScopedTempDir;

namespace {

// One animator whose opacity runs from 0 at frame 0 to 100 at frame 45.
const char* kTemplate = R"({"description":"fade","fps":30,"duration":45,"text_property":{"size":40},
    "animator":[{"selector":[{"type":1}],"opacity":{"index":0,"value":[0,100]}}]})";

// Reads the value left by the last prepare call. Opacity entries are percentages, so an entry of
// 15 reads as 0.15. The cast is unchecked and relies on the property stored under Opacity being an
// AnimateOpacity.
float opacityOf(TextAnimatorGroup& group) {
    auto* animator = group.animations().at(0);
    auto* opacity = static_cast<AnimateOpacity*>(animator->properties().at(BaseAnimation::Opacity).get());
    return opacity->readValue();
}

// A group whose opacity track holds 46 entries, one per frame 0 … 45, so
// that the value read names the frame prepared.
std::unique_ptr<TextAnimatorGroup> frameCounter() {
    std::string values;
    for (int f = 0; f <= 45; ++f) {
        values += (f ? "," : "") + std::to_string(f);
    }
    const auto json = parseJson(R"({"fps":30,"duration":45,"animator":[{"opacity":{"value":[)" + values + "]}}]}");
    return std::make_unique<TextAnimatorGroup>(*json);
}

TEST(TextAnimatorGroupTest, LoadsTheTemplateKeys) {
    const auto json = parseJson(kTemplate);
    TextAnimatorGroup group(*json);
    EXPECT_TRUE(group.isValid());
    EXPECT_EQ(group.name(), "fade");
    EXPECT_EQ(group.textSize(), 40);
    EXPECT_EQ(group.frame(), 45);
    EXPECT_FLOAT_EQ(group.frameRate(), 30.0f);
    ASSERT_EQ(group.animations().size(), 1u);
    EXPECT_EQ(group.animations()[0]->mixer().selectorCount(), 1u);
    EXPECT_TRUE(group.animations()[0]->isValid());
}

TEST(TextAnimatorGroupTest, TimeMapsThroughStartSpeedAndLoop) {
    auto group = frameCounter();
    // The group shows from 2 s for 3 s at double speed, while the animation itself lasts 45 / 30 =
    // 1.5 s. Time 3 is therefore (3 - 2) * 2 = 2 s of local time.
    group->setStartTime(2);
    group->setDuration(3);
    group->setSpeed(2);
    group->setLoop(true);
    // Local time 2 s wraps inside 1.5 s to 0.5 s: frame 15.
    group->prepareForTime(3);
    EXPECT_TRUE(group->isVisible());
    EXPECT_TRUE(group->changed());
    EXPECT_FLOAT_EQ(opacityOf(*group), 0.15f);
    // The end of the window, 2 + 3 = 5, is already outside it, and 1.9 below lies just before its
    // start.
    group->prepareForTime(5);
    EXPECT_FALSE(group->isVisible());
    EXPECT_FALSE(group->changed());
    group->prepareForTime(1.9);
    EXPECT_FALSE(group->isVisible());

    // The same local time of 2 s is now past the 1.5 s length and holds on the last frame, 45,
    // instead of wrapping.
    group->setLoop(false);
    group->prepareForTime(3);
    EXPECT_FLOAT_EQ(opacityOf(*group), 0.45f);
}

// Until a duration is set no time falls inside the window, but prepareForFrame ignores the window
// and shows the group anyway.
TEST(TextAnimatorGroupTest, UserDurationZeroIsVisibleOnlyByFrame) {
    auto group = frameCounter();
    for (double t : {-1.0, 0.0, 0.5, 100.0}) {
        EXPECT_FALSE(group->isVisibleAtTime(t)) << t;
    }
    group->prepareForFrame(7);
    EXPECT_TRUE(group->isVisible());
    EXPECT_FLOAT_EQ(opacityOf(*group), 0.07f);
    // Sets the frame count to 25 * 2 = 50 and also opens a 2 s window, so 1.99 becomes visible.
    group->setFpsAndDuration(25, 2);
    EXPECT_EQ(group->frame(), 50);
    EXPECT_TRUE(group->isVisibleAtTime(1.99));
    group->setStartTime(1);
    group->resetUserData();
    EXPECT_FALSE(group->isVisibleAtTime(0));
}

// With neither fps nor duration in the JSON there is no length to wrap a time into, so 2.5 s has
// to land on the first entry, 10, read as 0.1.
TEST(TextAnimatorGroupTest, LoopingWithoutLengthHoldsTheStart) {
    const auto json = parseJson(R"({"animator":[{"opacity":{"value":[10,20]}}]})");
    TextAnimatorGroup group(*json);
    ASSERT_TRUE(group.isValid());
    group.setDuration(5);
    group.prepareForFrame(1);
    group.prepareForTime(2.5);
    EXPECT_TRUE(group.isVisible());
    EXPECT_FLOAT_EQ(opacityOf(group), 0.1f);
}

// skew and skew_axis merge into one property, as x and y, and the repeated position key counts
// once. Opacity given as a bare array is dropped, which leaves three properties. A skew_axis alone
// or a plain number still takes a place in the list, but as an invalid animator.
TEST(TextAnimatorGroupTest, AnimatorKeys) {
    const auto json = parseJson(R"({"animator":[
        {"skew":{"value":[10]},"skew_axis":{"value":[45]},"position":{"value":[[1,2]]},
         "position":{"value":[[9,9]]},"opacity":[1],"text_fill":{"hue":{"value":[10]}}},
        {"skew_axis":{"value":[45]}},
        5]})");
    TextAnimatorGroup group(*json);
    ASSERT_TRUE(group.isValid());
    const auto animators = group.animations();
    ASSERT_EQ(animators.size(), 3u);
    const auto& first = animators[0]->properties();
    ASSERT_EQ(first.size(), 3u);
    auto* skew = static_cast<AnimateSkew*>(first.at(BaseAnimation::Skew).get());
    EXPECT_FLOAT_EQ(skew->readValue().x, 10.0f);
    EXPECT_FLOAT_EQ(skew->readValue().y, 45.0f);
    EXPECT_EQ(first.count(BaseAnimation::Opacity), 0u);
    EXPECT_EQ(group.generateAnimationTypes(),
              BaseAnimation::Skew | BaseAnimation::Position | BaseAnimation::FillColor);
    EXPECT_FALSE(animators[1]->isValid());
    EXPECT_FALSE(animators[2]->isValid());
    // Without "selector" every character weighs 1.
    EXPECT_EQ(animators[0]->mixer().readValue(3), (std::vector<float>{1, 1, 1}));
}

TEST(TextAnimatorGroupTest, OpacityAndFillMakeTypes192) {
    const auto json = parseJson(R"({"animator":[{"opacity":{"value":[50]},"text_fill":{"color":{"value":["#FFFFFF"]}}}]})");
    TextAnimatorGroup group(*json);
    // 192 is 128 + 64, one bit for each of the two types. Written as a number, it also fails if
    // the flags are renumbered, which the comparison by name above would not notice.
    EXPECT_EQ(group.generateAnimationTypes(), 192);
}

TEST(TextAnimatorGroupTest, CopiesShareAnimatorsThatOutliveTheOriginal) {
    auto original = frameCounter();
    original->prepareForFrame(3);
    TextAnimatorGroup copy(*original);
    // The original is visible after its prepare call, but the copy starts out invisible although
    // it holds the same animator pointers.
    EXPECT_FALSE(copy.isVisible());
    EXPECT_EQ(copy.animations(), original->animations());
    // From here the copy alone keeps the animators alive.
    original.reset();
    copy.prepareForFrame(9);
    EXPECT_FLOAT_EQ(opacityOf(copy), 0.09f);
}

TEST(TextAnimatorGroupTest, ReadsPlainAndPackedFiles) {
    ScopedTempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("text.json"), kTemplate));
    TextAnimatorGroup plain(dir.file("text.json"));
    EXPECT_TRUE(plain.isValid());
    EXPECT_EQ(plain.name(), "fade");

    FileCodec codec(kFileCodecScrambled);
    ASSERT_TRUE(codec.createPack(dir.path(), "text.json", dir.file("text.pack")));
    // Makes sure the file really is packed, so that the load below cannot succeed by reading plain
    // text.
    ASSERT_EQ(FileCodec::getFileCodecVersion(dir.file("text.pack")), kFileCodecScrambled);
    TextAnimatorGroup packed(dir.file("text.pack"));
    EXPECT_TRUE(packed.isValid());
    EXPECT_EQ(packed.frame(), 45);
}

TEST(TextAnimatorGroupTest, BadInputLeavesTheGroupInvalid) {
    ScopedTempDir dir;
    std::string deep;
    // 100000 unclosed brackets would exhaust the stack of a parser that recurses without a depth
    // limit; loading has to fail instead of crashing.
    for (int i = 0; i < 100000; ++i) {
        deep += "[";
    }
    const std::string full(kTemplate);
    const std::pair<const char*, std::string> files[] = {
        {"truncated", full.substr(0, full.size() / 2)},
        {"not an object", "[1,2]"},
        {"empty animators", R"({"fps":30,"animator":[]})"},
        {"animator not an array", R"({"animator":{"opacity":{}}})"},
        {"wrong types", R"({"description":3,"fps":"30","duration":1.5,"text_property":5})"},
        {"deep", deep},
        {"empty", ""},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("bad.json"), f.second));
        TextAnimatorGroup group(dir.file("bad.json"));
        EXPECT_FALSE(group.isValid()) << f.first;
        // Opens a window that contains 0.5, so only the failed load can keep the group invisible.
        group.setDuration(1);
        group.prepareForTime(0.5);
        EXPECT_FALSE(group.isVisible()) << f.first;
    }
    TextAnimatorGroup missing(dir.file("missing.json"));
    EXPECT_FALSE(missing.isValid());

    // The same badly typed keys, now with a non-empty animator array, make a valid group even
    // though its one animator is empty. Each mistyped value falls back to its default, so 1.5 is
    // not rounded to a frame count.
    const auto wrong = parseJson(R"({"description":3,"fps":"30","duration":1.5,"animator":[{}]})");
    TextAnimatorGroup lenient(*wrong);
    EXPECT_TRUE(lenient.isValid());
    EXPECT_EQ(lenient.name(), "");
    EXPECT_EQ(lenient.frame(), 0);
    EXPECT_EQ(lenient.frameRate(), 0.0f);
}

} // namespace
