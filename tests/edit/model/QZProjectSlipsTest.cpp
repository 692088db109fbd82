// Slips in a project document that the readers used to skip without a word:
// a member of the wrong JSON type, an enum written as a name, a number out
// of its range, a track named by two groups, a "composite" list of another
// form. Each gives one line naming its owner (track, effect, keyframe store,
// group) and the key.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "edit/model/QZEditManagerInternal.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"

using namespace QZEdit;

namespace {

// A texture track "t0" of the base, with `base` and `media` members added.
std::string mediaTrack(const std::string& base, const std::string& media = "") {
    // Both texts are pasted behind existing members, so an added `base` or `media` must open with
    // a comma, as `,"freeze":"1.0"` does; an empty one still leaves valid JSON. The length of 0.1
    // s is one frame at the documents' 10 fps.
    return R"({"type":0,"base":{"id":"t0","t_sta":0.0,"t_dur":0.1)" + base +
           R"(},"media":{"pack":{"type":1,"w":8,"h":8,"tex":0})" + media + "}}";
}

// A keyframe store of opacity holding one keyframe written as `keyframe`.
std::string opacityKeyframe(const std::string& keyframe, const std::string& spring = "") {
    // Opacity is the first of four slots, hence the three nulls behind it. `spring` lands inside
    // the same store object, beside "map", so it too opens with a comma.
    return mediaTrack(R"(,"keyframe":[{"map":[)" + keyframe + "]" + spring + "},null,null,null]");
}

// `alpha` is pasted in as raw JSON: "50" here becomes the number 50, and a string value would have
// to bring its own quotes.
std::string filterTrack(const std::string& base, const std::string& alpha) {
    return mediaTrack(R"(,"f_eff":{"filters":[{"base":{"uuid":"f0","type":4,"start":0.0,"dur":0.1)" + base +
                      R"(},"filter":{"alpha":)" + alpha + "}}]}");
}

// Audio tracks hold their members flat, with no "base" object. The comma before `members` is
// already written, so this text must not open with one and must not be empty.
std::string audioTrack(const std::string& members) {
    return R"({"type":3,"id":"a0","start":0.0,"dur":0.1,)" + members + "}";
}

// `groups` stands last with a default, so a row that needs no group can leave it out of its
// braces.
struct Slip {
    const char* name;
    // The base's tracks, or (starting with '"') the document members before "base".
    std::string tracks;
    // The message in its exact wording, so rewording a reader's message means changing its row
    // too.
    std::string line;
    // The base's "groups".
    std::string groups = "[]";
};

// Each row carries one slip. A value quoted in a message is cut after 40 characters: the composite
// object stops at `"dur` and three dots, while the 28 characters of the audio "pack" object are
// shown whole. A strength of 50 has the right type, so it is held to 1 and not skipped.
const Slip kSlips[] = {
    {"TrackKindAsName", R"({"type":"media","base":{"id":"named"},"media":{}})",
     R"(Track named: "type" is "media", not a track kind (0 media, 1 sticker, 2 text, 3 audio); the track is skipped)"},
    {"MatAsObject", mediaTrack(R"(,"mat":{"x":1})"), R"(Track t0: "mat" is {"x":1}, not an array; it is skipped)"},
    {"KeyframeValueAsNumber", opacityKeyframe(R"({"time":0,"type":1,"value":0.5})"),
     R"(Track t0 keyframes of opacity: "value" is 0.5, not a variant text)"},
    {"EasingAsName", opacityKeyframe(R"({"time":0,"type":"linear","value":"{\"type\":4,\"value\":0.5}"})"),
     R"(Track t0 keyframes of opacity: "type" is "linear", not an easing number; it is skipped)"},
    {"SpringStiffnessAsString",
     opacityKeyframe(R"({"time":0,"type":1,"value":"{\"type\":4,\"value\":0.5}"})",
                     R"(,"spring":{"d":"Spring Solver","v":{"s":"200","d":4.0,"m":1.0}})"),
     R"(Track t0 keyframes of opacity spring: "s" is "200", not a number; it is skipped)"},
    {"ReverseAsString", mediaTrack("", R"(,"play_b":"true")"),
     R"(Track t0: "play_b" is "true", not true or false; it is skipped)"},
    {"FreezeAsString", mediaTrack("", R"(,"freeze":"1.0")"),
     R"(Track t0: "freeze" is "1.0", not a number of seconds; it is skipped)"},
    {"CropOfNoWidth", mediaTrack("", R"(,"crop":{"width":0,"height":8,"affine":[1,0,0,0,1,0]})"),
     R"(Track t0 crop: "width" is 0, not a whole number of pixels from 1; it is skipped)"},
    {"FilterStrengthAsPercent", filterTrack("", "50"), R"(Filter f0: "alpha" 50 held to 1, the strength is 0 to 1)"},
    {"FollowTypeAsName", filterTrack(R"(,"fo_type":"whole")", "1.0"),
     R"(Effect f0: "fo_type" is "whole", not a whole number; it is skipped)"},
    {"ExtendTypeAsName", filterTrack(R"(,"ext_type":"stretch")", "1.0"),
     R"(Effect f0: "ext_type" is "stretch", not a whole number; it is skipped)"},
    {"AudioLoopAsString", audioTrack(R"("pack":"tone.wav","loop":"yes")"),
     R"(Audio track a0: "loop" is "yes", not true or false; it is skipped)"},
    {"MediaSpeedAsString", mediaTrack("", R"(,"speed":"2")"),
     R"(Track t0: "speed" is "2", not a number; it is skipped)"},
    {"MediaSoundVolumeAsString", mediaTrack("", R"(,"audio":{"vol":"0.5"})"),
     R"(Track t0 sound: "vol" is "0.5", not a number; it is skipped)"},
    {"AudioVolumeAsString", audioTrack(R"("pack":"tone.wav","vol":"0.8")"),
     R"(Audio track a0: "vol" is "0.8", not a number; it is skipped)"},
    {"AudioPackOfAnotherType", audioTrack(R"("pack":{"type":3,"path":"tone.wav"})"),
     R"(Audio track a0: "pack" is {"type":3,"path":"tone.wav"}, not a path, a clip sequence or {"type": 4, "path": ...}; it is skipped)"},
    {"TrackInTwoGroups", mediaTrack(""),
     "Track t0: named by groups g1 and g2; a track is in one group, so only g2 (the later) draws it",
     R"([{"id":"g1","tracks":["t0"]},{"id":"g2","tracks":["t0"]}])"},
    {"GroupNamingNoTrack", mediaTrack(""),
     R"(Group g1: "tracks" names no track "t9" (none was read under that id); skipped)",
     R"([{"id":"g1","tracks":["t0","t9"]}])"},
    {"CompositeListAsObject", R"("composite":{"name":"sub1","width":8,"height":8,"dur_f":1,"fps":10,"tracks":[]},)",
     R"(QZJWEditManager: "composite" is {"name":"sub1","width":8,"height":8,"dur..., not an array of composite objects; it is skipped)"},
    {"TrackInCompositeList", R"("composite":[{"type":0,"base":{"id":"lost"},"media":{}}],)",
     R"(QZJWEditManager: "composite" entry 0 is a track (it has a "type" and no "tracks"), not a composite; it is skipped)"},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Slip; without it a failing row is printed as raw bytes.
void PrintTo(const Slip& slip, std::ostream* os) { *os << slip.name; }

class QZProjectSlipsTest : public ::testing::TestWithParam<Slip> {
protected:
    // As a fixture member it is made before the test body runs and outlives the manager built
    // there.
    Orvane::Test::ScopedGLContext gl;
};

} // namespace

TEST_P(QZProjectSlipsTest, EachSlipGetsOneLineNamingItsOwnerAndKey) {
    const Slip& slip = GetParam();
    // A text opening with a quote takes the place of the default `"composite":[],` and leaves
    // "tracks" empty. It must end with a comma, since "base" follows it. The empty check comes
    // first because front() of an empty string is undefined.
    const bool members = !slip.tracks.empty() && slip.tracks.front() == '"';
    const std::string document = R"({"options":{"width":16,"height":16,"fps":10},)" +
                                 (members ? slip.tracks : std::string(R"("composite":[],)")) +
                                 R"("base":{"dur_f":1,"tracks":[)" + (members ? std::string() : slip.tracks) +
                                 R"(],"groups":)" + slip.groups + "}}";
    QZJWOptions options(16, 16, 10);
    options.setEnableAudio(true);
    // Started before the manager is built, because its constructor reads the document and logs the
    // slips.
    Orvane::Test::LogCapture capture;
    auto edit = std::make_unique<QZEditManagerInternal>(options, document, false, 0, -1);
    // Taken while `edit` is still alive, so nothing logged by its destruction can enter the count.
    const std::string log = capture.stop();
    // Exactly one: 0 means the slip passed in silence, 2 that it was reported twice.
    EXPECT_EQ(Orvane::Test::occurrences(log, slip.line), 1u) << log;
}

// The row name becomes the end of the test name, as in `.../MatAsObject`, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Readers, QZProjectSlipsTest, ::testing::ValuesIn(kSlips),
                         [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

// The media tracks' form of an audio track's "pack" is read as its path, and
// written back in the audio tracks' own form.
TEST(QZProjectSlipsAudioTest, AnAudioPackObjectOfAMediaFileIsReadAsItsPath) {
    Orvane::Test::ScopedGLContext gl;
    QZJWOptions options(16, 16, 10);
    options.setEnableAudio(true);
    // Type 4 with a "path" is the object form that is accepted; the table above has the same
    // object with type 3, which is refused.
    const std::string document = R"({"options":{"width":16,"height":16,"fps":10},"composite":[],
        "base":{"dur_f":1,"tracks":[{"type":3,"id":"a0","start":0.0,"dur":0.1,
            "pack":{"type":4,"w":0,"h":0,"path":"tone.wav","ext":{}}}],"groups":[{"id":"g","tracks":["a0"]}]}})";
    Orvane::Test::LogCapture capture;
    auto edit = std::make_unique<QZEditManagerInternal>(options, document, false, 0, -1);
    const std::string log = capture.stop();
    // Looks for the start of the refusal message only, so it holds for whatever value would be
    // quoted after it.
    EXPECT_EQ(log.find("\"pack\" is"), std::string::npos) << log;
    // A quiet log would not show that the path was kept; the written document does, with "pack" as
    // a plain string.
    EXPECT_NE(edit->toJsonString().find(R"("pack":"tone.wav")"), std::string::npos) << edit->toJsonString();
}
