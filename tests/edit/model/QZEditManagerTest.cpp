/*
 * Exercises an edit as a host uses it: moving the playhead, queuing work, adding and deleting
 * composites, drawing, and saving and loading documents. Much of it turns on what happens at once
 * and what waits for draw(), which applies the pending frame, then runs queued tasks, and also
 * carries out deferred deletions. The document tests cover the exact text written, reading it back
 * with ids kept, rebuilding at another size, and input that is broken or out of range. The tests
 * run inside a GL context held by the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/sources/SourceManager.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZJWEditManager.h"
#include "edit/model/QZTrackGroupImpl.h"
#include "edit/model/TestTrack.h"
#include "gpu/Driver.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"

using namespace QZEdit;

namespace {

class QZEditManagerTest : public ::testing::Test {
protected:
    // A fixture member, so it is created before a test's edits and outlives them.
    Orvane::Test::ScopedGLContext gl;

    static std::unique_ptr<QZJWEditManager> makeEdit(int w = 64, int h = 64, int fps = 30) {
        return std::unique_ptr<QZJWEditManager>(new QZJWEditManager(QZJWOptions(w, h, fps), false, 0, -1));
    }

    // Returns the four RGBA bytes of the middle pixel. The read sits between begin and end, so
    // that it takes the edit's output and not whatever else is bound.
    static std::vector<uint8_t> readCentre(QZJWEditManager& edit) {
        std::vector<uint8_t> pixel(4, 0);
        edit.beginReadContent();
        Orvane::Core::Driver::GL()->glReadPixels(edit.width() / 2, edit.height() / 2, 1, 1, GL_RGBA,
                                                 GL_UNSIGNED_BYTE, pixel.data());
        edit.endReadContent();
        return pixel;
    }
};

} // namespace

TEST_F(QZEditManagerTest, ThePlayheadIsPendingUntilTheNextDraw) {
    auto edit = makeEdit();
    EXPECT_EQ(edit->uuid(), "qz_edit_manager_2111");
    edit->setDurationInFrame(100);
    EXPECT_EQ(edit->frames(), 100);
    // A frame outside the range is held to the nearest end and reported with false: -5 becomes 0,
    // and 100 of 100 frames becomes 99.
    EXPECT_FALSE(edit->setCurrentFrame(-5));
    EXPECT_EQ(edit->currentFrame(), 0);
    EXPECT_FALSE(edit->setCurrentFrame(100));
    EXPECT_EQ(edit->currentFrame(), 99);
    // 0.0333 s at 30 fps is 0.999 of a frame and lands on frame 1, so the time isn't simply cut
    // down to a whole frame.
    EXPECT_TRUE(edit->setCurrentTime(0.0333));
    EXPECT_EQ(edit->currentFrame(), 1);
    EXPECT_TRUE(edit->setCurrentTime(1.0));
    EXPECT_EQ(edit->currentFrame(), 30);

    edit->setCurrentFrame(99);
    edit->draw();
    EXPECT_TRUE(edit->isComeToEnd());
    // currentFrame() answers with the requested frame at once, while isComeToEnd() still describes
    // the drawn frame 99 until the next draw.
    edit->setCurrentFrame(10);
    EXPECT_EQ(edit->currentFrame(), 10);
    EXPECT_TRUE(edit->isComeToEnd());
    edit->draw();
    EXPECT_FALSE(edit->isComeToEnd());
    EXPECT_TRUE(edit->stepForward());
    EXPECT_EQ(edit->currentFrame(), 11);

    // A part frame adds a frame unless it is tiny: 1.00003 s is 30.0009 frames and stays 30, while
    // 1.001 s is 30.03 frames and becomes 31.
    edit->setDuration(1.00003);
    EXPECT_EQ(edit->frames(), 30);
    edit->setDuration(1.001);
    EXPECT_EQ(edit->frames(), 31);
    edit->setDurationInFrame(60);
    // The base has one sound showing of its own, and its end follows the duration: 60 frames at 30
    // fps is 2 s.
    ASSERT_EQ(edit->internal()->audioShowings().size(), 1u);
    EXPECT_DOUBLE_EQ(edit->internal()->audioShowings().front().end, 2.0);
    edit->setCurrentFrame(59);
    // On the last of 60 frames there is nowhere to step, so the call returns false and the frame
    // stays at 59.
    EXPECT_FALSE(edit->stepForward());
    EXPECT_EQ(edit->currentFrame(), 59);

    // With no frames there is no valid position, so a request fails and the playhead rests at 0.
    edit->setDurationInFrame(0);
    EXPECT_FALSE(edit->setCurrentFrame(3));
    EXPECT_EQ(edit->currentFrame(), 0);
}

TEST_F(QZEditManagerTest, TasksRunInOrderAfterTheFrameIsApplied) {
    auto edit = makeEdit();
    edit->setDurationInFrame(50);
    QZEditManagerInternal* internal = edit->internal();
    std::vector<std::string> order;
    edit->setCurrentFrame(7);
    // The qualified call reads the composite's own frame and not the manager's answer, which may
    // still be pending. Seeing a7 shows that frame 7 was applied before the task ran.
    internal->addContextSafeTask([&]() { order.push_back("a" + std::to_string(internal->QZCompositeImpl::currentFrame())); });
    internal->addContextSafeTask([&]() {
        order.push_back("b");
        // A task may queue another: it runs at the following draw.
        internal->addContextSafeTask([&]() { order.push_back("c"); });
    });
    EXPECT_TRUE(order.empty());
    edit->draw();
    // An exact comparison: c must not have run in the same draw, even though it was queued while
    // that draw was working through its tasks.
    EXPECT_EQ(order, (std::vector<std::string>{"a7", "b"}));
    edit->draw();
    EXPECT_EQ(order.back(), "c");
}

TEST_F(QZEditManagerTest, SubCompositesAndTheirDeferredDeletion) {
    auto edit = makeEdit(64, 48, 25);
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    // A width of zero is refused, giving null and an error code.
    EXPECT_EQ(edit->createComposite(0, 720, 100, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_FAILED);
    error = QZJW_ERROR_NONE;
    QZJWComposite* own = edit->createComposite(20, 10, 100, &error);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    EXPECT_EQ(own->width(), 20);
    // The composite was given a size and a length but no rate, and takes the edit's 25 fps.
    EXPECT_EQ(own->fps(), 25);
    // Without a size of its own the composite takes the edit's 64x48. The error pointer may be
    // null.
    QZJWComposite* follow = edit->createComposite(40, nullptr);
    EXPECT_EQ(follow->width(), 64);
    EXPECT_EQ(follow->height(), 48);
    EXPECT_EQ(edit->composite(own->uuid()), own);
    EXPECT_EQ(follow->editManager(), edit.get());

    // A track that counts its destruction, used to see when the deleted composite really goes
    // away.
    QZEdit::Test::TestTrack::add(static_cast<QZCompositeImpl*>(own), QZJWTrackTypeMedia);
    // The counter is shared by the test tracks, so later checks compare against this starting
    // value.
    const int destroyed = QZEdit::Test::TestTrack::destroyed();
    // Copied because the composite, and any name it holds, is gone after the draw.
    const std::string id = own->uuid();
    // An unknown id is ignored.
    edit->deleteComposite("unknown");
    edit->deleteComposite(id);
    // The composite can't be looked up from here on, but its tracks live until the draw below,
    // which also removes it from the renderer.
    EXPECT_EQ(edit->composite(id), nullptr);
    EXPECT_EQ(QZEdit::Test::TestTrack::destroyed(), destroyed);
    edit->draw();
    EXPECT_EQ(QZEdit::Test::TestTrack::destroyed(), destroyed + 1);
    EXPECT_EQ(edit->internal()->render()->comp(id), nullptr);
}

// A sub-composite draws at its own size, so its size is held to the
// declared-size budget of the edit's output (16 times its pixels, at least
// 4096 x 4096): made by code it is refused, read from a document it takes
// the edit's size; either way a log line names the size and the budget.
TEST_F(QZEditManagerTest, SubCompositesPastTheBudgetAreRefused) {
    const struct {
        int width, height;
        // 64x48 is 3072 pixels and 16 times that is 49152, so the floor of 4096 x 4096 = 16777216
        // applies. The first case meets it exactly and is allowed; 4097 x 4096 is 16781312 and is
        // not.
        bool made;
    } cases[] = {{4096, 4096, true}, {4097, 4096, false}, {16384, 16384, false}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        auto edit = makeEdit(64, 48, 25);
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        Orvane::Test::LogCapture log;
        QZJWComposite* made = edit->createComposite(c.width, c.height, 10, &error);
        const std::string logged = log.stop();
        EXPECT_EQ(made != nullptr, c.made) << size;
        EXPECT_EQ(error == QZJW_ERROR_NONE, c.made) << size;
        // The refusal must be logged when the composite is refused and must be absent when it is
        // made.
        EXPECT_EQ(logged.find("composite of " + size + " refused") != std::string::npos, !c.made) << logged;

        Orvane::Test::LogCapture readLog;
        QZEditManagerInternal read(QZJWOptions(64, 48, 25),
                                   R"({"composite":[{"name":"sub","width":)" + std::to_string(c.width) +
                                       R"(,"height":)" + std::to_string(c.height) +
                                       R"(,"dur_f":3,"fps":25}]})",
                                   false, 0, -1);
        const std::string readLogged = readLog.stop();
        ASSERT_EQ(read.composites().size(), 1u);
        QZCompositeImpl* sub = read.composites().begin()->second.get();
        // Reading keeps the composite in either case and changes just the size, so tracks that
        // refer to it still find it.
        EXPECT_EQ(sub->width(), c.made ? c.width : 64) << size;
        EXPECT_EQ(sub->height(), c.made ? c.height : 48) << size;
        if (!c.made) {
            EXPECT_NE(readLogged.find("past the budget of 16777216 for a 64x48 output"), std::string::npos)
                << readLogged;
        }
    }
}

TEST_F(QZEditManagerTest, DrawsTheBackgroundAndReadsItBack) {
    auto edit = makeEdit();
    edit->setBackgroundColor(QZJWColor{0, 0, 1, 1});
    edit->draw();
    EXPECT_EQ(readCentre(*edit), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_NE(edit->outputTexture(), 0u);
    // A second end without a begin pops nothing.
    edit->endReadContent();
    edit->setBackgroundColor(QZJWColor{1, 0, 0, 1});
    edit->draw();
    EXPECT_EQ(readCentre(*edit), (std::vector<uint8_t>{255, 0, 0, 255}));

    // An edit without area has nothing to draw, but draw() must still run queued tasks, since
    // callers may be waiting on them. Begin and end must also cope with having no output.
    auto empty = makeEdit(0, 64);
    bool ran = false;
    empty->internal()->addContextSafeTask([&ran]() { ran = true; });
    empty->draw();
    EXPECT_TRUE(ran);
    empty->beginReadContent();
    empty->endReadContent();
}

TEST_F(QZEditManagerTest, EachDrawSteersThePreloader) {
    QZJWOptions options(64, 64, 30);
    options.setEnableSourceManager(true);
    options.setSourceManagerCacheSize(2048);
    QZJWEditManager edit(options, false, 0, -1);
    edit.setDurationInFrame(1000);
    Orvane::Core::SourceManager* preloader = edit.internal()->render()->sourceManager();
    ASSERT_NE(preloader, nullptr);
    // The option is given in mebibytes and kept in bytes. 2048 of them make 2147483648, one more
    // than a signed 32-bit integer holds, hence the 64-bit factors.
    EXPECT_EQ(edit.internal()->render()->getRenderSettings().getSourceCacheSize(), 2048LL * 1048576LL);
    edit.setCurrentFrame(100);
    edit.draw();
    edit.setCurrentFrame(67);
    edit.draw();
    // The predictor saw 100 then 67: backward play. After drawing, the render
    // manager points the preloader at the frame after the one drawn.
    EXPECT_EQ(preloader->predictMode(), Orvane::Core::kJwPredictBackward);
    EXPECT_EQ(preloader->frameIndex(), 68);
}

TEST_F(QZEditManagerTest, AudioOffAndExportAreAnswered) {
    auto edit = makeEdit();
    ASSERT_NE(edit->audioManager(), nullptr);
    // Asking twice gives the same manager, so a caller may fetch it again instead of keeping the
    // pointer.
    EXPECT_EQ(edit->audioManager(), edit->audioManager());
    QZJWOptions silent(64, 64, 30);
    // With audio off there is no manager at all, so callers have to check for null.
    silent.setEnableAudio(false);
    QZJWEditManager quiet(silent, false, 0, -1);
    EXPECT_EQ(quiet.audioManager(), nullptr);
    Orvane::Test::LogCapture log;
    EXPECT_FALSE(edit->exportVideo("/tmp/x.mp4", 1.0f));
    EXPECT_NE(log.stop().find("Not support for ios!"), std::string::npos);
}

TEST_F(QZEditManagerTest, AnEmptyEditWritesTheDocumentExactly) {
    auto edit = makeEdit();
    // Compares the whole text, so key order, spelling (cahce_s included) and number form are all
    // part of the format. The rate is a whole number under options but 30.0 in the base, and a new
    // edit is one frame long.
    EXPECT_EQ(edit->internal()->toJsonString(),
              R"({"options":{"width":64,"height":64,"fps":30,"audio":true,"font":"","scale":100,"cache":false,)"
              R"("cahce_s":300},"composite":[],"base":{"name":"qz_edit_manager_2111","follow":false,"width":64,)"
              R"("height":64,"dur_f":1,"fps":30.0,"tracks":[],"groups":[]}})");
}

TEST_F(QZEditManagerTest, DocumentsRoundTripWithIdsKept) {
    auto edit = makeEdit();
    QZEditManagerInternal* internal = edit->internal();
    edit->setDurationInFrame(90);
    QZJWComposite* own = edit->createComposite(20, 10, 30, nullptr);
    QZJWComposite* follow = edit->createComposite(45, nullptr);
    own->addGroupAtIndex(-1);
    edit->addGroupAtIndex(-1);
    edit->addGroupAtIndex(-1);
    const std::string first = internal->toJsonString();
    rapidjson::Document document;
    document.Parse(first.c_str());
    // Loads into the same edit, which replaces its contents, so own and follow must not be used
    // after this.
    internal->loadFromJson(document);
    // Equal text means that ids, order and sizes survived. Newly made ids would change it.
    EXPECT_EQ(internal->toJsonString(), first);
    EXPECT_EQ(edit->frames(), 90);
    ASSERT_EQ(internal->composites().size(), 2u);
    // Still two groups and not four: the loaded ones take the place of the old ones.
    EXPECT_EQ(edit->groups().size(), 2u);
    (void)follow;

    // The base written before the composites still loads after them.
    const std::string reordered = R"({"base":{"dur_f":12},"options":{"width":64,"height":64,"fps":30},)"
                                  R"("composite":[{"name":"sub","width":8,"height":8,"dur_f":3,"fps":30}]})";
    document.Parse(reordered.c_str());
    internal->loadFromJson(document);
    EXPECT_EQ(edit->frames(), 12);
    ASSERT_NE(edit->composite("sub"), nullptr);
    EXPECT_EQ(edit->composite("sub")->width(), 8);
}

TEST_F(QZEditManagerTest, ZeroSizedEditsTakeTheDocumentsSizeAndResizeRebuilds) {
    QZEditManagerInternal edit(QZJWOptions(0, 0, 0),
                               R"({"options":{"width":640,"height":360,"fps":25},"composite":[)"
                               R"({"name":"f","follow":true,"dur_f":5},{"name":"o","width":32,"height":16,"dur_f":5,"fps":25}]})",
                               false, 0, -1);
    EXPECT_EQ(edit.width(), 640);
    EXPECT_EQ(edit.height(), 360);
    EXPECT_EQ(edit.fps(), 25);
    EXPECT_EQ(edit.jsonLoadAttr().savedWidth, 640);

    QZCompositeImpl* followBefore = edit.composite("f");
    // The size is already 640x360 and nothing forces a rebuild, so the call does nothing and
    // composite pointers stay valid.
    EXPECT_FALSE(edit.resetEditSize(640, 360, false));
    EXPECT_EQ(edit.composite("f"), followBefore);
    // A new size rebuilds the composites, so pointers from before can't be kept. The one that
    // follows the edit becomes 128x128, while the one with its own size stays 32 wide.
    EXPECT_TRUE(edit.resetEditSize(128, 128, false));
    ASSERT_NE(edit.composite("f"), nullptr);
    EXPECT_EQ(edit.composite("f")->width(), 128);
    EXPECT_EQ(edit.composite("f")->height(), 128);
    EXPECT_EQ(edit.composite("o")->width(), 32);
    EXPECT_EQ(edit.width(), 128);
    // The same size again, but the last argument forces the rebuild and the call reports true.
    EXPECT_TRUE(edit.resetEditSize(128, 128, true));
}

TEST_F(QZEditManagerTest, BadDocumentsGiveAnEmptyEditOrKeepIt) {
    std::string deep;
    // A hundred thousand open brackets: the parser has to refuse them without running out of
    // stack.
    for (int i = 0; i < 100000; ++i) deep += '[';
    // The array and null are valid JSON but not objects, and they get the same message as text
    // that can't be parsed. The edit keeps the size from its options and stays empty.
    const std::vector<std::string> unparsable = {"", "{\"options\":", "[1,2]", deep, "null"};
    for (const std::string& text : unparsable) {
        Orvane::Test::LogCapture log;
        QZEditManagerInternal edit(QZJWOptions(32, 32), text, false, 0, -1);
        EXPECT_NE(log.stop().find("QZJWEditManager:parse json failed!"), std::string::npos);
        EXPECT_EQ(edit.width(), 32);
        EXPECT_TRUE(edit.composites().empty());
    }

    // Wrong types, huge or negative values and duplicate ids load without a
    // crash, held to what an edit can draw.
    const std::vector<std::string> odd = {
        R"({"options":{"width":1000000000,"height":-5,"fps":1e300}})",
        R"({"options":"x","composite":{"a":1},"base":[]})",
        R"({"composite":[{"name":"a","width":1000000000,"height":5,"fps":-1,"dur_f":-10},)"
        R"({"name":"a","width":5,"height":5,"fps":30,"dur_f":100000000000000},)"
        R"({"name":"qz_edit_manager_2111"},7,"x"],"base":{"groups":[{"id":3,"tracks":[1,null,"t"]},5]}})",
    };
    for (const std::string& text : odd) {
        QZEditManagerInternal edit(QZJWOptions(0, 0, 0), text, false, 0, -1);
        edit.draw();
        for (const auto& entry : edit.composites()) {
            EXPECT_GE(entry.second->width(), 0);
            // One length in the documents is 100000000000000 frames, far beyond a 32-bit integer,
            // so it has to be cut to the limit before it is stored.
            EXPECT_LE(entry.second->frames(), 1000000000);
            // That is the base's own id. A composite that asks for it must get another, or a
            // lookup by id could no longer tell the two apart.
            EXPECT_NE(entry.first, "qz_edit_manager_2111");
        }
    }
    QZEditManagerInternal dup(QZJWOptions(16, 16),
                              R"({"composite":[{"name":"a","dur_f":1,"follow":true},{"name":"a","dur_f":1,"follow":true}]})",
                              false, 0, -1);
    // Both composites are kept, so the second can't stay under the name a: entries are stored by
    // id and one would replace the other.
    EXPECT_EQ(dup.composites().size(), 2u);

    QZEditManagerInternal kept(QZJWOptions(16, 16), false, 0, -1);
    kept.addGroupAtIndex(-1);
    rapidjson::Document notObject;
    notObject.Parse("[1]");
    // A document that isn't an object is turned away before anything is cleared, so the group
    // added above is still there.
    kept.loadFromJson(notObject);
    EXPECT_EQ(kept.groups().size(), 1u);
}
