/*
 * Draws edits built from solid-colour images and checks the canvas pixels, covering the order of
 * effect stages, blends between neighbouring tracks, and composites shown inside other composites.
 * Each test places tracks in groups, calls drawAt for a time and then reads pixels of that frame,
 * so the draw has to come before the reads. Blends come from a transition computed on the CPU,
 * which makes the expected colours exact averages. Two tests also record GL calls, to balance
 * textures made against textures deleted and to count the draws of one frame.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "composition/tree/RenderComp.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/JwEditRender.h"
#include "edit/tracks/EditPixelFixture.h"
#include "edit/effects/VideoEffectTemplate.h"
#include "edit/resources/TemplateFolder.h"
#include "support/gl/RecordingGLSuite.h"

using namespace QZEdit;
using Orvane::Core::Driver;
using Orvane::Core::GLTexture;
using Orvane::Test::Rgba8;
using QZEdit::Test::EditPixelFixture;

namespace {

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kGreen(0, 255, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);

// The texture's pixels as stored, row by row.
std::vector<Rgba8> readTexture(GLTexture texture, int width, int height) {
    // The read goes through a framebuffer of its own. The one bound on entry is noted here and
    // bound again at the end, because this runs in the middle of a transition's draw and the
    // drawing that follows would otherwise go to the wrong target.
    auto* gl = Driver::GL();
    GLint bound = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    std::vector<Rgba8> pixels(static_cast<size_t>(width * height));
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    gl->glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// Replaces the texture's storage and contents with the given pixels. The min filter must be set
// because GL's default one expects mipmaps, and a texture with level 0 alone would then be
// incomplete. Texture 0 is bound on return, whatever was bound before.
void writeTexture(unsigned int name, int width, int height, const std::vector<Rgba8>& pixels) {
    auto* gl = Driver::GL();
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

// Averages the outgoing and incoming pictures.
class HalfwayTransition : public QZTransitionEffectImpl {
public:
    // The time passed to draw is ignored, so the mix is half and half throughout the overlap. That
    // is why the tests can expect one colour at both 1.75 and 1.8 s.
    explicit HalfwayTransition(QZRenderTrackImpl* track) : QZTransitionEffectImpl(track) {}
    bool isValid() override { return true; }
    void draw(const Orvane::Core::TimeUnit&, Orvane::Core::RenderComp* comp) override {
        const int w = comp->width(true);
        const int h = comp->height(true);
        // Both pictures are copied to memory before anything is written, so the result cannot
        // disturb an input even if they share a texture.
        std::vector<Rgba8> a = readTexture(mFirst, w, h);
        const std::vector<Rgba8> b = readTexture(mSecond, w, h);
        for (size_t i = 0; i < a.size(); ++i) {
            // The added 1 rounds halves up: red over blue gives (255 + 0 + 1) / 2 = 128 for r and
            // b, and alpha (255 + 255 + 1) / 2 stays 255.
            a[i] = Rgba8((a[i].r + b[i].r + 1) / 2, (a[i].g + b[i].g + 1) / 2, (a[i].b + b[i].b + 1) / 2,
                         (a[i].a + b[i].a + 1) / 2);
        }
        writeTexture(comp->readTexture().id, w, h, a);
    }
};

// A media track whose transition is the CPU average above. It is used as the outgoing track of a
// pair, since the transition belongs to the track that is ending.
class BlendingTrack : public QZMediaTrackImpl {
public:
    using QZMediaTrackImpl::QZMediaTrackImpl;

protected:
    QZTransitionEffectImpl* createTransitionEffect() override { return new HalfwayTransition(this); }
};

class QZCompositeDrawTest : public EditPixelFixture {
protected:
    // Outgoing track with a half-second blend into `incoming`, arranged in
    // group `group`.
    QZMediaTrackImpl* pair(const QZJWResource& outgoing, const QZJWResource& incoming, int group) {
        // Built directly rather than by createMediaTrack, which would not make a BlendingTrack, so
        // it has to be given to the edit before it joins a group.
        auto* first = new BlendingTrack(edit->internal(), outgoing, 2.0);
        edit->internal()->adoptTrack(first);
        first->transitionEffect()->setDuration(0.5);
        while (edit->groupAtIndex(group) == nullptr) {
            edit->addGroupAtIndex(-1);
        }
        edit->groupAtIndex(group)->addTrack(first, 0.0);
        QZMediaTrackImpl* second = place(incoming, 2.0, group);
        // Arranging comes last, when both tracks and the blend's length are known: it pulls the
        // second track back over the end of the first, to 2.0 - 0.5 = 1.5 s.
        edit->groupAtIndex(group)->arrangeTracks(true);
        return second;
    }
};

} // namespace

TEST_F(QZCompositeDrawTest, EffectStagesRunGenericThenFilterThenVideo) {
    QZMediaTrackImpl* track = place(solid("green.png", 64, 64, kGreen), 2.0);
    ASSERT_NE(track, nullptr);
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    // A video effect moving the picture 32 px right.
    const QZJWResource shift =
        QZEdit::Test::videoEffectResource(dir, "shift", QZEdit::Test::videoEffectConfig(64, 32));
    // The effects are added in the reverse of the order they must run in, video, filter, then
    // generic, so the expected picture can't come from the order of adding.
    ASSERT_NE(track->addVideoEffect(shift, 2.0, -1, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    // A filter template covering the picture with opaque green.
    const std::string folder = Orvane::Test::writeTemplateFolder(
        dir, "green-filter",
        R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[64,64],"comps":[{"name":"main","size":[64,64],)"
        R"("duration":30,"layers":[{"type":1,"uuid":"g","source":"g","range":[0,0,30]}]}],)"
        R"("assets":[{"key":"g","type":4,"name":"#FF00FF00","size":[64,64]}]})");
    ASSERT_NE(track->addFilter(QZJWResource(QZJWResourceTypeFilter, folder), 2.0, 0, &error), nullptr);
    // A green key: it clears the green track, but not the filter's green
    // laid over it afterwards.
    ASSERT_NE(track->addGenericEffect(QZJWGenericEffectTypeChromaKey, 2.0, 0, &error), nullptr);
    drawAt(0.5);
    // Keyed, covered green, then moved right; keyed last, nothing would
    // show, and moved before the filter, the left half would be green too.
    EXPECT_TRUE(pixel(48, 32).near(kGreen, 2)) << pixel(48, 32);
    // The shift moves column 16 to column 48, while column 12 would need column -20, which lies
    // outside the picture, so the ground shows there.
    EXPECT_TRUE(pixel(12, 32).near(Rgba8(0, 0, 0, 255), 2)) << pixel(12, 32);

    std::vector<QZJWFilterEffect*> filters;
    track->getFilters(filters);
    ASSERT_EQ(filters.size(), 1u);
    // With the filter gone nothing covers the keyed track again. This shows that the green seen
    // before came from the filter and not from a key that failed to work.
    EXPECT_TRUE(track->removeFilter(filters[0]->uuid()));
    EXPECT_EQ(track->numFilters(), 0u);
    drawAt(0.5);
    // Keyed away: the black ground shows.
    EXPECT_TRUE(pixel(48, 32).near(Rgba8(0, 0, 0, 255), 2)) << pixel(48, 32);
}

// Red runs from 0 to 2 s and blue from 1.5 s, so the three times drawn lie before, inside and
// after the overlap.
TEST_F(QZCompositeDrawTest, TransitionBlendsIntoTheNextTrack) {
    QZMediaTrackImpl* blue = pair(solid("red.png", 64, 64, kRed), solid("blue.png", 64, 64, kBlue), 0);
    ASSERT_NE(blue, nullptr);
    EXPECT_NEAR(blue->trackDisplayTime(), 1.5, 1e-9);
    drawAt(1.4);
    EXPECT_TRUE(pixel(32, 32).near(kRed, 2)) << pixel(32, 32);
    drawAt(1.75);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(128, 0, 128, 255), 3)) << pixel(32, 32);
    // A second point near the corner shows that the blend covers the whole canvas and not just its
    // middle.
    EXPECT_TRUE(pixel(3, 60).near(Rgba8(128, 0, 128, 255), 3)) << pixel(3, 60);
    drawAt(2.1);
    EXPECT_TRUE(pixel(32, 32).near(kBlue, 2)) << pixel(32, 32);
}

TEST_F(QZCompositeDrawTest, TwoGroupsInTransitionBothBlendAndLeaveNothingBehind) {
    ASSERT_NE(pair(solid("red.png", 64, 64, kRed), solid("blue.png", 64, 64, kBlue), 0), nullptr);
    QZMediaTrackImpl* right = pair(solid("green.png", 32, 64, kGreen), solid("blue2.png", 32, 64, kBlue), 1);
    ASSERT_NE(right, nullptr);
    for (QZJWTrack* t : edit->groupAtIndex(1)->tracks()) {
        // Positions are those of a track's centre, so a 32 px wide picture at x = 48 covers
        // columns 32 to 63. Both tracks of the group move, or the blend would mix pictures lying
        // in different places.
        dynamic_cast<QZJWRenderTrack*>(t)->setTrackPosition(48, 32);
    }
    drawAt(1.75);
    // The count is taken while both groups blend. The next frame blends too and must end with the
    // same number, so sources added for a blend may not pile up from frame to frame.
    const size_t sources = edit->internal()->render()->allSources().size();
    EXPECT_TRUE(pixel(10, 32).near(Rgba8(128, 0, 128, 255), 3)) << pixel(10, 32);
    EXPECT_TRUE(pixel(54, 32).near(Rgba8(0, 128, 128, 255), 3)) << pixel(54, 32);
    drawAt(1.8);
    EXPECT_EQ(edit->internal()->render()->allSources().size(), sources);
    EXPECT_TRUE(pixel(10, 32).near(Rgba8(128, 0, 128, 255), 3)) << pixel(10, 32);
    EXPECT_TRUE(pixel(54, 32).near(Rgba8(0, 128, 128, 255), 3)) << pixel(54, 32);
    drawAt(2.1);
    EXPECT_TRUE(pixel(10, 32).near(kBlue, 2)) << pixel(10, 32);
    EXPECT_TRUE(pixel(54, 32).near(kBlue, 2)) << pixel(54, 32);
    // The last track of a group is drawn plainly, transition or not.
    drawAt(3.0);
    // The blue tracks run from 1.5 to 3.5 s, so 3.0 is still inside them, with no later track to
    // blend into.
    EXPECT_TRUE(pixel(10, 32).near(kBlue, 2)) << pixel(10, 32);
}

TEST_F(QZCompositeDrawTest, TransitionTexturesAreKeptBoundedAndFreedOnce) {
    // Two groups in transition: the second blend of a frame takes a texture
    // of its own, which the frame must give back.
    ASSERT_NE(pair(solid("red.png", 64, 64, kRed), solid("blue.png", 64, 64, kBlue), 0), nullptr);
    ASSERT_NE(pair(solid("green.png", 64, 64, kGreen), solid("blue2.png", 64, 64, kBlue), 1), nullptr);
    // A first blended frame is drawn before recording starts, so that textures made once, on first
    // use, are not counted against the frames below.
    drawAt(1.6);
    Orvane::Test::ScopedGLRecording rec;
    // Texture names made while recording and not yet deleted; names deleted
    // and not made again since (GL hands freed names out again).
    std::set<int64_t> live;
    // A name deleted while already in this set counts as a double delete. Making the name again
    // takes it out, because deleting it once more is then correct.
    std::set<int64_t> gone;
    size_t replayed = 0;
    int deletedTwice = 0;
    auto replay = [&] {
        const std::vector<Orvane::Test::GLCall> calls = rec->calls();
        for (; replayed < calls.size(); ++replayed) {
            const Orvane::Test::GLCall& call = calls[replayed];
            for (int64_t name : call.values) {
                if (call.name == "glGenTextures") {
                    live.insert(name);
                    gone.erase(name);
                } else if (call.name == "glDeleteTextures" && name != 0) {
                    // insert reports false when the name was already there, which adds one to the
                    // count. Name 0 is left out above because GL ignores its deletion.
                    deletedTwice += gone.insert(name).second ? 0 : 1;
                    live.erase(name);
                }
            }
        }
    };
    // These times all lie within the overlap from 1.5 to 2.0 s, so both groups blend in every
    // frame measured.
    for (double t : {1.65, 1.7, 1.75, 1.8}) {
        const size_t made = rec->count("glGenTextures");
        const size_t deleted = rec->count("glDeleteTextures");
        drawAt(t);
        // Guards the equality below, which would also hold if the frame made and deleted nothing.
        EXPECT_GT(rec->count("glGenTextures"), made) << t;
        EXPECT_EQ(rec->count("glGenTextures") - made, rec->count("glDeleteTextures") - deleted)
            << t << ": as many textures go in a frame as it makes";
    }
    // The edit is destroyed here rather than in TearDown, while the recording still runs, so that
    // the deletions made by its destruction are part of the replay.
    edit.reset();
    replay();
    EXPECT_TRUE(live.empty()) << live.size() << " textures outlive the edit";
    EXPECT_EQ(deletedTwice, 0);
}

TEST_F(QZCompositeDrawTest, ASubCompositeShownAtDifferentTimesInOneFrameShowsEachTime) {
    // A clock of four colours, one a second; a 32 x 16 strip showing it
    // twice, the right one 2 s later; the strip shown twice, the lower one
    // at double speed.
    QZJWComposite* clock = edit->createComposite(16, 16, 120, nullptr);
    ASSERT_NE(clock, nullptr);
    const Rgba8 kWhite(255, 255, 255, 255);
    const Rgba8 colours[] = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) {
        QZMediaTrackImpl* second =
            place(solid("clock" + std::to_string(i) + ".png", 16, 16, colours[i]), 1.0, 0, clock);
        ASSERT_NE(second, nullptr);
        // place has put the track at its own display time; this call sets the start wanted, so
        // that colour i shows from i to i + 1 s.
        clock->groupAtIndex(0)->addTrack(second, static_cast<double>(i));
    }
    QZJWComposite* strip = edit->createComposite(32, 16, 120, nullptr);
    ASSERT_NE(strip, nullptr);
    QZMediaTrackImpl* now = place(QZJWResource(clock), 4.0, 0, strip);
    QZMediaTrackImpl* later = place(QZJWResource(clock), 2.0, 1, strip);
    ASSERT_NE(now, nullptr);
    ASSERT_NE(later, nullptr);
    now->setTrackPosition(8, 8);
    later->setTrackPosition(24, 8);
    // The track's content begins 2 s into the clock while the track itself starts at 0, so at
    // strip time t it shows the clock at t + 2.
    later->setOffsetTime(2.0);
    later->moveToTime(0.0);
    QZMediaTrackImpl* top = place(QZJWResource(strip), 4.0, 0);
    QZMediaTrackImpl* bottom = place(QZJWResource(strip), 4.0, 1);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    top->setTrackPosition(16, 8);
    bottom->setTrackPosition(16, 40);
    bottom->setSpeed(2.0);

    // At t the top strip shows the clock at t and t + 2, the lower one at
    // 2t and 2t + 2.
    struct Expected {
        double t;
        Rgba8 topLeft, topRight, bottomLeft, bottomRight;
    };
    // At 0.6 the top strip shows the clock at 0.6 and 2.6, red and blue, and the lower one at 1.2
    // and 3.2, green and white. One clock is thus needed at four times in a single frame, and a
    // picture kept for the whole frame would repeat one colour. The step back to 0.2 also catches
    // pictures left over from the frame before.
    for (const Expected& e : {Expected{0.6, kRed, kBlue, kGreen, kWhite}, Expected{0.2, kRed, kBlue, kRed, kBlue},
                              Expected{0.9, kRed, kBlue, kGreen, kWhite}}) {
        drawAt(e.t);
        EXPECT_TRUE(pixel(8, 8).near(e.topLeft, 2)) << e.t << " " << pixel(8, 8);
        EXPECT_TRUE(pixel(24, 8).near(e.topRight, 2)) << e.t << " " << pixel(24, 8);
        EXPECT_TRUE(pixel(8, 40).near(e.bottomLeft, 2)) << e.t << " " << pixel(8, 40);
        EXPECT_TRUE(pixel(24, 40).near(e.bottomRight, 2)) << e.t << " " << pixel(24, 40);
        // This point lies right of both strips and between them in height, so it must stay black.
        EXPECT_TRUE(pixel(48, 24).near(Rgba8(0, 0, 0, 255), 2)) << e.t << " " << pixel(48, 24);
    }
}

TEST_F(QZCompositeDrawTest, EachSubCompositeOfADiamondIsDrawnOncePerFrame) {
    // Level 0 shows green; each level above shows the one below twice, side
    // by side at the same time. Drawing a frame may cost a fixed amount per
    // level, not twice the level below.
    auto drawsOfAFrame = [this](int levels) {
        // Each count starts from a fresh edit, so that composites of an earlier run can't add to
        // the draws.
        edit.reset(new QZJWEditManager(QZJWOptions(kSize, kSize, 30), false, 0, -1));
        edit->setDuration(10.0);
        QZJWComposite* below = edit->createComposite(16, 16, 300, nullptr);
        EXPECT_NE(place(solid("green.png", 16, 16, kGreen), 10.0, 0, below), nullptr);
        for (int level = 1; level < levels; ++level) {
            QZJWComposite* above = edit->createComposite(16, 16, 300, nullptr);
            QZMediaTrackImpl* left = place(QZJWResource(below), 10.0, 0, above);
            QZMediaTrackImpl* right = place(QZJWResource(below), 10.0, 0, above);
            EXPECT_NE(left, nullptr);
            EXPECT_NE(right, nullptr);
            // A fatal assertion can't be used in a lambda that returns a value, so null tracks are
            // reported by EXPECT_NE and skipped here.
            if (left != nullptr && right != nullptr) {
                // Halved to 8 px and centred at 4 and 12, the two copies fill the 16 px width
                // exactly, which keeps every level fully green.
                left->setTrackScale(0.5f, 1.0f);
                left->setTrackPosition(4, 8);
                right->setTrackScale(0.5f, 1.0f);
                right->setTrackPosition(12, 8);
            }
            below = above;
        }
        QZMediaTrackImpl* shown = place(QZJWResource(below), 10.0);
        EXPECT_NE(shown, nullptr);
        // This frame takes the one-time setup out of the count; the recorded one is at another
        // time, so the first picture can't simply stand for it.
        drawAt(0.5);
        Orvane::Test::ScopedGLRecording rec;
        drawAt(0.6);
        const size_t draws = rec->count("glDrawArrays") + rec->count("glDrawElements");
        EXPECT_TRUE(pixel(32, 32).near(kGreen, 2)) << levels << " " << pixel(32, 32);
        return draws;
    };
    const size_t four = drawsOfAFrame(4);
    const size_t five = drawsOfAFrame(5);
    const size_t six = drawsOfAFrame(6);
    // Also shows that the recording sees the draws, as three zero counts would pass the next
    // check.
    EXPECT_GT(five, four);
    // Equal steps mean a constant cost per level. Were each use drawn separately, level 0 would be
    // drawn 8, 16 and 32 times for 4, 5 and 6 levels, and the second step would be about twice the
    // first.
    EXPECT_EQ(six - five, five - four) << four << " " << five << " " << six;
}
