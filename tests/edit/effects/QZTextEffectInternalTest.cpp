/*
 * Checks how a text effect state switches between plain text and a bubble, and how it passes text
 * animations on to the text source. Setting or removing a bubble changes the saved bubble at once,
 * while a render already taken into a frame is let go by a following prepareForFrame call, whose
 * returned bits tell what changed. The tests therefore alternate edits with frames at rising times
 * and compare those bits with the sources and compositions registered in the edit's RenderManager.
 * The later tests cover the animation list, JSON, copies and malformed documents.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "TextEffectTemplates.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/JwBubbleComp.h"
#include "edit/effects/QZTextAnimationEffectImpl.h"
#include "edit/effects/QZTextEffectInternal.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "support/LogCapture.h"
#include "text/TextSourceProvider.h"

using namespace QZEdit;
using Orvane::Core::RenderManager;
using Orvane::Core::TimeUnit;
using Orvane::Test::Rgba8;
using QZEdit::Test::bubbleConfig;
using QZEdit::Test::bubbleResource;
using QZEdit::Test::frameCounterAnimator;
using QZEdit::Test::jsonOf;
using QZEdit::Test::parse;
using QZEdit::Test::textAnimationConfig;

namespace {

// A text shorter than the prefix gives false: compare cuts the range to the text's length, and the
// shorter piece then differs from the prefix.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The text effect state of a track in a 64 x 64 edit; frames are prepared
// directly, as the text track does on the render thread.
class QZTextEffectInternalTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;

    // A fatal failure in SetUp makes gtest skip the test body, so the tests use the track without
    // checking it again.
    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("white.png", 64, 64, Rgba8(255, 255, 255, 255)), 10.0);
        ASSERT_NE(track, nullptr);
    }
    RenderManager* manager() { return edit->internal()->render(); }
    // Returns the keys as a set, so that two snapshots can be compared whole and show both a
    // source left behind and one wrongly removed.
    std::set<std::string> sources() {
        std::set<std::string> keys;
        for (const auto& entry : manager()->allSources()) {
            keys.insert(entry.first);
        }
        return keys;
    }
    bool registered(const std::string& key) { return sources().count(key) != 0; }
    // Returns the change bits of one prepared frame. Each call advances the state, so a test has
    // to store or check the result of a single call rather than ask twice.
    static int frame(QZTextEffectInternal& state, double seconds) {
        return state.prepareForFrame(TimeUnit(seconds, 30.0));
    }
    QZJWResource animation(const std::string& name, int frames = 30) {
        return QZEdit::Test::textAnimationResource(dir, name,
                                                   textAnimationConfig(frames, frameCounterAnimator(frames)));
    }
    // Keeps the order of the animation list, which lets the tests compare positions as well as
    // members.
    static std::vector<std::string> uuids(QZTextEffectInternal& state) {
        std::vector<QZTextAnimationEffectImpl*> effects;
        state.getAnimations(effects);
        std::vector<std::string> ids;
        for (QZTextAnimationEffectImpl* effect : effects) {
            ids.push_back(effect->uuid());
        }
        return ids;
    }
};

// With neither bubble nor animations the JSON holds only an empty "t_anims" and no "bubble"
// member. The source is made by the first prepared frame, and the second frame must reuse it: the
// bits are 0 and the key is the same.
TEST_F(QZTextEffectInternalTest, TheFirstFrameMakesThePlainTextSource) {
    QZTextEffectInternal state(track);
    EXPECT_FALSE(state.hasBubble());
    EXPECT_EQ(state.getCurrentBubbleData(), nullptr);
    EXPECT_EQ(jsonOf(state), R"({"t_anims":[]})");

    EXPECT_EQ(frame(state, 0.0), QZTextEffectInternal::kRenderChanged);
    const std::string key = state.getCurrentSourceId();
    EXPECT_TRUE(startsWith(key, "p_text_")) << key;
    EXPECT_TRUE(registered(key));
    EXPECT_NE(state.getCurrentProvider(), nullptr);
    // Without a bubble the builder handed out is the one the plain provider itself draws from.
    EXPECT_EQ(state.getCurrentTextBuilder(), state.getCurrentProvider()->getTextBuilder());
    EXPECT_EQ(frame(state, 0.1), 0);
    EXPECT_EQ(state.getCurrentSourceId(), key);
}

// The plain text has already been prepared when the bubble arrives, so the two renders overlap.
// The bubble's source and composition are registered inside setBubble, before a frame has run, and
// the plain source goes only after the switch has been reported.
TEST_F(QZTextEffectInternalTest, ABubbleIsShownAtOnceAndTakesOverAtTheNextFrames) {
    QZTextEffectInternal state(track);
    frame(state, 0.0);
    const std::string plain = state.getCurrentSourceId();

    state.setBubble(bubbleResource(dir, "bubble"));
    EXPECT_TRUE(state.hasBubble());
    const std::string key = state.getCurrentSourceId();
    EXPECT_TRUE(startsWith(key, "bubble_m_")) << key;
    EXPECT_TRUE(registered(key));
    // The rectangle is the bubble's 100 x 50 box at the origin; z and w hold its width and height.
    const Orvane::Core::Rect rect = state.textRect();
    EXPECT_FLOAT_EQ(rect.x, 0.0f);
    EXPECT_FLOAT_EQ(rect.y, 0.0f);
    EXPECT_FLOAT_EQ(rect.z, 100.0f);
    EXPECT_FLOAT_EQ(rect.w, 50.0f);
    QZTextEffectInternal::TextRenderData* data = state.getCurrentBubbleData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->bubbleComp(), nullptr);
    // The composition is looked up by name in the manager to prove that the registered one is the
    // very object the render data points to.
    EXPECT_EQ(manager()->comp(data->bubbleComp()->name()), data->bubbleComp());
    // The text asset draws the bubble's own builder, sized to its box.
    EXPECT_EQ(state.getCurrentProvider(), data->textProvider.get());
    EXPECT_EQ(state.getCurrentTextBuilder(), data->textBuilder.get());
    EXPECT_EQ(data->textProvider->getTextBuilder(), data->textBuilder.get());

    // Only the render bit is tested, so other bits may be set in the same result.
    EXPECT_TRUE(frame(state, 0.1) & QZTextEffectInternal::kRenderChanged);
    // The plain text is still there for the frame that switched layers...
    EXPECT_TRUE(registered(plain));
    // Dropping the old plain source happens in this call but is no change to report, hence exactly
    // 0.
    EXPECT_EQ(frame(state, 0.2), 0);
    // ...and gone the frame after.
    EXPECT_FALSE(registered(plain));
    EXPECT_EQ(state.getCurrentSourceId(), key);
    EXPECT_EQ(state.getCurrentBubbleData(), data);
}

// The first bubble has not been through a frame when the second arrives, so nothing on screen
// depends on it. Its sources and compositions must go inside the second setBubble instead of
// waiting for prepareForFrame.
TEST_F(QZTextEffectInternalTest, ASecondBubbleBeforeAFrameRemovesTheFirstPendingOne) {
    QZTextEffectInternal state(track);
    frame(state, 0.0);
    state.setBubble(bubbleResource(dir, "first"));
    // The names are copied out because they are looked up after the render data they come from has
    // been replaced.
    const std::vector<std::string> firstSources = state.getCurrentBubbleData()->sourceKeys();
    const std::vector<std::string> firstComps = state.getCurrentBubbleData()->compNames();
    // Empty lists would let the loops below pass without checking anything.
    ASSERT_FALSE(firstSources.empty());
    ASSERT_FALSE(firstComps.empty());

    state.setBubble(bubbleResource(dir, "second"));
    for (const std::string& key : firstSources) {
        EXPECT_FALSE(registered(key)) << key;
    }
    for (const std::string& name : firstComps) {
        EXPECT_EQ(manager()->comp(name), nullptr) << name;
    }
    const std::string second = state.getCurrentSourceId();
    EXPECT_TRUE(frame(state, 0.1) & QZTextEffectInternal::kRenderChanged);
    EXPECT_EQ(state.getCurrentSourceId(), second);
    EXPECT_NE(state.bubblePackage()->resource().resourcePath().find("second"), std::string::npos);
}

// Going back differs from putting a bubble on: the bubble's sources and compositions go in the
// same prepareForFrame call that reports the change, not one frame later.
TEST_F(QZTextEffectInternalTest, RemovingTheBubbleBringsThePlainTextBack) {
    QZTextEffectInternal state(track);
    state.setBubble(bubbleResource(dir, "bubble"));
    frame(state, 0.0);
    frame(state, 0.1);
    const std::vector<std::string> bubbleSources = state.getCurrentBubbleData()->sourceKeys();
    const std::vector<std::string> bubbleComps = state.getCurrentBubbleData()->compNames();

    state.removeBubble();
    EXPECT_FALSE(state.hasBubble());
    EXPECT_EQ(state.getCurrentBubbleData(), nullptr);
    // The bubble stays until the frame that lets it go.
    EXPECT_TRUE(registered(bubbleSources.front()));
    // The comparison is exact: with no animation in the list, the animators bit must stay clear
    // even though the text source has been replaced.
    EXPECT_EQ(frame(state, 0.2), QZTextEffectInternal::kRenderChanged);
    for (const std::string& key : bubbleSources) {
        EXPECT_FALSE(registered(key)) << key;
    }
    for (const std::string& name : bubbleComps) {
        EXPECT_EQ(manager()->comp(name), nullptr) << name;
    }
    EXPECT_TRUE(startsWith(state.getCurrentSourceId(), "p_text_"));
    EXPECT_TRUE(registered(state.getCurrentSourceId()));
    EXPECT_EQ(jsonOf(state), R"({"t_anims":[]})");
}

// Each case breaks one thing the bubble needs: the name of its text source, the asset behind that
// name, or the composition to draw. The failed build must leave no partial registration, while the
// bubble itself stays in the state and in its JSON.
TEST_F(QZTextEffectInternalTest, ABubbleThatCannotFrameTheTextLeavesItPlain) {
    const std::string noMain = R"([{"name":"other","size":[100,50],"duration":20,"layers":[]}])";
    struct Case {
        const char* name;
        std::string config;
    };
    // The last argument of bubbleConfig replaces the composition list: noMain offers only a
    // composition called "other", and "5" is a number where a list belongs.
    const Case cases[] = {
        {"no text source", bubbleConfig(R"("other":1)")},
        {"a text source of no asset", bubbleConfig(R"("text_source":"missing")")},
        {"a text source that is a solid", bubbleConfig(R"("text_source":"bg")")},
        {"a text source that is no string", bubbleConfig(R"("text_source":7)")},
        {"no main composition", bubbleConfig(R"("text_source":"txt")", 100, 50, noMain)},
        {"no compositions", bubbleConfig(R"("text_source":"txt")", 100, 50, "5")},
    };
    // The counter gives every case its own folder, "broken0", "broken1" and so on, so no case
    // reads another's template.
    int n = 0;
    for (const Case& c : cases) {
        QZTextEffectInternal state(track);
        frame(state, 0.0);
        // Taken after the first frame, so the plain text source is part of the snapshot and its
        // loss would show too.
        const std::set<std::string> before = sources();
        Orvane::Test::LogCapture log;
        state.setBubble(bubbleResource(dir, "broken" + std::to_string(n++), c.config));
        log.stop();
        EXPECT_EQ(sources(), before) << c.name;
        // The bubble is kept (and saved) but the text stays plain.
        EXPECT_TRUE(state.hasBubble()) << c.name;
        EXPECT_EQ(state.getCurrentBubbleData(), nullptr) << c.name;
        EXPECT_TRUE(startsWith(state.getCurrentSourceId(), "p_text_")) << c.name;
        // The next frame still reports a render change although the text was plain before and
        // stays plain.
        EXPECT_TRUE(frame(state, 0.1) & QZTextEffectInternal::kRenderChanged) << c.name;
        EXPECT_TRUE(startsWith(state.getCurrentSourceId(), "p_text_")) << c.name;
        EXPECT_TRUE(registered(state.getCurrentSourceId())) << c.name;
        EXPECT_TRUE(parse(jsonOf(state)).HasMember("bubble")) << c.name;
    }
}

// No frame runs here, so the bubble under test is still pending. A refused resource must not
// disturb it, unlike a second valid bubble, which would replace it.
TEST_F(QZTextEffectInternalTest, ResourcesThatAreNoBubbleChangeNothing) {
    QZTextEffectInternal state(track);
    state.setBubble(bubbleResource(dir, "bubble"));
    const std::string key = state.getCurrentSourceId();
    const std::string sticker =
        Orvane::Test::writeTemplateFolder(dir, "sticker", Orvane::Test::templateConfig(66));
    Orvane::Test::LogCapture log;
    state.setBubble(QZJWResource());
    state.setBubble(QZJWResource(QZJWResourceTypeSticker, sticker));
    // A bubble's resource type over a folder of another kind.
    state.setBubble(QZJWResource(QZJWResourceTypeTextBubble, sticker));
    log.stop();
    EXPECT_EQ(state.getCurrentSourceId(), key);
    EXPECT_NE(state.bubblePackage()->resource().resourcePath().find("bubble"), std::string::npos);
}

// The render data holds its own package, apart from the one the state saves. The two differ
// between setBubble and the next frame, and code reading the shown render has to use the render's
// package.
TEST_F(QZTextEffectInternalTest, AReplacedBubbleStaysAliveWhileItsRenderIsShown) {
    QZTextEffectInternal state(track);
    state.setBubble(bubbleResource(dir, "shown"));
    frame(state, 0.0);
    // A bubble without render: the shown one stays current until the next
    // frame, and its rectangle still reads its own package.
    Orvane::Test::LogCapture log;
    state.setBubble(bubbleResource(dir, "broken", bubbleConfig(R"("other":1)", 40, 40)));
    log.stop();
    QZTextEffectInternal::TextRenderData* shown = state.getCurrentBubbleData();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->package.get(), state.bubblePackage());
    // The width is still 100 from the shown bubble; 40 would mean the rectangle was read from the
    // new package.
    EXPECT_FLOAT_EQ(state.textRect().z, 100.0f);
    EXPECT_TRUE(frame(state, 0.1) & QZTextEffectInternal::kRenderChanged);
    EXPECT_EQ(state.getCurrentBubbleData(), nullptr);
    EXPECT_TRUE(startsWith(state.getCurrentSourceId(), "p_text_"));
}

// The animation runs from 0 to 1 s, so 0.5 and 0.6 lie inside it and 1.5 and 1.6 past its end. The
// animators bit is expected only at 0.5 and 1.5, where the visible set changes, and after a
// template swap.
TEST_F(QZTextEffectInternalTest, VisibleAnimationsAreHandedToTheTextSourceOnlyWhenTheSetChanges) {
    QZTextEffectInternal state(track);
    QZTextAnimationEffectImpl* effect = state.addAnimation(animation("fade"), 1.0, -1);
    ASSERT_NE(effect, nullptr);
    // An absolute start of 0 keeps the visible range at 0 to 1 s.
    effect->setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    effect->setStartTime(0.0);

    // The group is swapped in and visible: handed over once.
    EXPECT_EQ(frame(state, 0.5), QZTextEffectInternal::kRenderChanged | QZTextEffectInternal::kAnimatorsChanged);
    ASSERT_EQ(state.getCurrentProvider()->animatorGroups().size(), 1u);
    // The source receives the effect's current group itself, so the pointers are compared.
    EXPECT_EQ(state.getCurrentProvider()->animatorGroups()[0], effect->getCurrentGroup());
    EXPECT_EQ(frame(state, 0.6), 0);
    // Past its end: an empty list.
    EXPECT_EQ(frame(state, 1.5), QZTextEffectInternal::kAnimatorsChanged);
    EXPECT_TRUE(state.getCurrentProvider()->animatorGroups().empty());
    EXPECT_EQ(frame(state, 1.6), 0);

    // A new template swaps a group in even while none is visible.
    ASSERT_TRUE(effect->setResource(animation("other"), nullptr));
    EXPECT_EQ(frame(state, 1.7), QZTextEffectInternal::kAnimatorsChanged);
    EXPECT_EQ(frame(state, 1.8), 0);
}

// Index -1 appends, and other indices insert before the entry at that place.
TEST_F(QZTextEffectInternalTest, AnimationListInsertsFindsAndRemoves) {
    QZTextEffectInternal state(track);
    // The list grows as [a], [b, a], [b, a, c], [b, d, a, c]. Index 2 for c equals the size at
    // that moment and so lands at the end.
    QZTextAnimationEffectImpl* a = state.addAnimation(animation("a"), 1.0, -1);
    QZTextAnimationEffectImpl* b = state.addAnimation(animation("b"), 1.0, 0);
    QZTextAnimationEffectImpl* c = state.addAnimation(animation("c"), 1.0, 2);
    QZTextAnimationEffectImpl* d = state.addAnimation(animation("d"), 1.0, 1);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(uuids(state), (std::vector<std::string>{b->uuid(), d->uuid(), a->uuid(), c->uuid()}));
    EXPECT_EQ(state.numAniamtions(), 4u);
    EXPECT_DOUBLE_EQ(a->duration(), 1.0);
    EXPECT_EQ(state.getAnimation(d->uuid()), d);
    EXPECT_EQ(state.getAnimation("nothing"), nullptr);

    // Effects without a template are not added.
    EXPECT_EQ(state.addAnimation(QZJWResource(), 1.0, -1), nullptr);
    // This resource loads as a bubble but is no text animation, so it is refused like the empty
    // one above.
    EXPECT_EQ(state.addAnimation(bubbleResource(dir, "bubble"), 1.0, -1), nullptr);
    EXPECT_EQ(state.addAnimationByCopy(nullptr, -1), nullptr);
    EXPECT_EQ(state.numAniamtions(), 4u);

    // Out of the list at once; alive until the next draw deletes it.
    EXPECT_TRUE(state.removeAnimation(d->uuid()));
    EXPECT_FALSE(state.removeAnimation(d->uuid()));
    EXPECT_EQ(state.getAnimation(d->uuid()), nullptr);
    EXPECT_EQ(state.numAniamtions(), 3u);
    // The removed effect is still readable here. After the draw below, d must not be used again.
    EXPECT_FALSE(d->uuid().empty());
    drawAt(0.0);
    EXPECT_FALSE(state.removeAnimation("nothing"));
}

// Loading and copying both have to build a working bubble render, not just store the settings, so
// the source ids are checked as well as the counts.
TEST_F(QZTextEffectInternalTest, JsonRoundTripsAndCopiesTakeBubbleAndAnimations) {
    QZTextEffectInternal state(track);
    state.setBubble(bubbleResource(dir, "bubble"));
    QZTextAnimationEffectImpl* first = state.addAnimation(animation("a"), 1.0, -1);
    ASSERT_NE(first, nullptr);
    first->setStartTime(0.25);
    ASSERT_NE(state.addAnimation(animation("b"), 2.0, -1), nullptr);
    const std::string text = jsonOf(state);
    const rapidjson::Document document = parse(text);
    ASSERT_TRUE(document["bubble"].IsObject());
    ASSERT_EQ(document["t_anims"].Size(), 2u);

    QZTextEffectInternal read(track);
    read.loadFromJson(document);
    EXPECT_TRUE(read.hasBubble());
    EXPECT_TRUE(startsWith(read.getCurrentSourceId(), "bubble_m_"));
    // Loaded effects get new ids, so the texts cannot be compared directly. Their lengths can, as
    // an id keeps its length, and a lost member would still show.
    EXPECT_EQ(read.numAniamtions(), 2u);
    // Same document except for the effects' fresh ids.
    EXPECT_EQ(jsonOf(read).size(), text.size());

    QZTextEffectInternal copy(track, state);
    EXPECT_TRUE(copy.hasBubble());
    // The copy registers a source of its own; with a shared key, one state could remove what the
    // other still draws.
    EXPECT_NE(copy.getCurrentSourceId(), state.getCurrentSourceId());
    ASSERT_EQ(copy.numAniamtions(), 2u);
    EXPECT_NE(uuids(copy), uuids(state));
    std::vector<QZTextAnimationEffectImpl*> copied;
    copy.getAnimations(copied);
    EXPECT_DOUBLE_EQ(copied[0]->startTime(), first->startTime());
}

// The documents go wrong at different depths: the root, the two members, the entries of the list,
// and a path that leads nowhere. Each must end as a plain text state that still prepares frames.
TEST_F(QZTextEffectInternalTest, BrokenDocumentsAreSkipped) {
    const char* cases[] = {
        R"([])",
        R"({"bubble":5,"t_anims":{}})",
        R"({"bubble":{},"t_anims":[5,{},{"base":{}},{"t_anim":{"pack":7}}]})",
        R"({"bubble":{"type":7,"path":"/nowhere"},"t_anims":null})",
    };
    for (const char* text : cases) {
        QZTextEffectInternal state(track);
        Orvane::Test::LogCapture log;
        state.loadFromJson(parse(text));
        log.stop();
        EXPECT_EQ(state.numAniamtions(), 0u) << text;
        EXPECT_EQ(state.getCurrentBubbleData(), nullptr) << text;
        EXPECT_TRUE(frame(state, 0.0) & QZTextEffectInternal::kRenderChanged) << text;
        EXPECT_TRUE(startsWith(state.getCurrentSourceId(), "p_text_")) << text;
    }

    // A template whose "animator" is no list is kept but moves nothing.
    QZTextEffectInternal state(track);
    Orvane::Test::LogCapture log;
    QZTextAnimationEffectImpl* odd = state.addAnimation(
        QZEdit::Test::textAnimationResource(dir, "odd", textAnimationConfig(30, R"({"opacity":{}})")), 5.0, -1);
    log.stop();
    ASSERT_NE(odd, nullptr);
    // The animators bit says that a list was handed over, not that it has entries: here it is set
    // and the list is empty.
    EXPECT_EQ(frame(state, 0.5), QZTextEffectInternal::kRenderChanged | QZTextEffectInternal::kAnimatorsChanged);
    EXPECT_TRUE(state.getCurrentProvider()->animatorGroups().empty());
    EXPECT_EQ(frame(state, 0.6), 0);
}
