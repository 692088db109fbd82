// GL object owners: each deletes its one name exactly once, on the context
// that made it, and hands the name on when moved or released. A texture
// reference deletes only the textures it was given to own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "gpu/GLObject.h"
#include "gpu/TextureRef.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::GLTestFixture;
using Orvane::Test::RecordingGLSuite;
using Orvane::Test::ScopedGLRecording;

namespace {

// The tests need the fixture for its current context, on which names are made and deleted. None of
// them draws, so the size has no bearing on the results.
class GLObjectTest : public GLTestFixture {
protected:
    GLObjectTest() : GLTestFixture(4, 4) {}
};

// The names the recorded delete calls freed: (count, names) calls give their
// names, glDeleteProgram its argument.
std::vector<int64_t> glObjectDeletedNames(const RecordingGLSuite& recording, const std::string& call) {
    // Names stay in call order and duplicates are kept, so a name deleted twice appears twice and
    // fails a comparison with a single-element list.
    std::vector<int64_t> names;
    for (const auto& recorded : recording.callsTo(call)) {
        if (call == "glDeleteProgram") {
            names.push_back(recorded.i(0));
        } else {
            names.insert(names.end(), recorded.values.begin(), recorded.values.end());
        }
    }
    return names;
}

// Makes one owner of the kind, checks its name, lets it die, and answers
// what was deleted through `deleteCall`.
template <GLObjectKind Kind>
std::vector<int64_t> glObjectMakeAndDrop(const std::string& deleteCall, unsigned int* made) {
    // Starts before the owner exists and outlasts the inner block, so the delete made by the
    // owner's destructor is still recorded.
    ScopedGLRecording recording;
    {
        GLObject<Kind> owner = GLObject<Kind>::generate();
        *made = owner.get();
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in
        // a function that answers a vector. For the same reason the name leaves through `made`.
        EXPECT_TRUE(static_cast<bool>(owner)) << deleteCall;
        EXPECT_EQ(owner.context(), GLContextGetCurrentContext()) << deleteCall;
        EXPECT_TRUE(recording->callsTo(deleteCall).empty()) << deleteCall;
    }
    // Read only after the inner block has ended the owner; inside it the list would still be
    // empty.
    return glObjectDeletedNames(recording.suite(), deleteCall);
}

} // namespace

TEST_F(GLObjectTest, EachKindDeletesItsNameOnceWhenItsOwnerDies) {
    struct Case {
        const char* deleteCall;
        // The kind is a template argument and cannot be looped over at run time. Every
        // instantiation has this one signature, so a plain function pointer lets each kind be a
        // row of the table.
        std::vector<int64_t> (*run)(const std::string&, unsigned int*);
    };
    const Case cases[] = {
        {"glDeleteTextures", &glObjectMakeAndDrop<GLObjectKind::kTexture>},
        {"glDeleteFramebuffers", &glObjectMakeAndDrop<GLObjectKind::kFrameBuffer>},
        {"glDeleteRenderbuffers", &glObjectMakeAndDrop<GLObjectKind::kRenderBuffer>},
        {"glDeleteBuffers", &glObjectMakeAndDrop<GLObjectKind::kBuffer>},
        {"glDeleteVertexArrays", &glObjectMakeAndDrop<GLObjectKind::kVertexArray>},
        {"glDeleteProgram", &glObjectMakeAndDrop<GLObjectKind::kProgram>},
        {"glDeleteQueries", &glObjectMakeAndDrop<GLObjectKind::kQuery>},
    };
    for (const Case& c : cases) {
        unsigned int made = 0;
        const std::vector<int64_t> deleted = c.run(c.deleteCall, &made);
        EXPECT_NE(made, 0u) << c.deleteCall;
        // Comparing the whole list covers three faults at once: for a name 5 only {5} passes,
        // while {} (leaked), {5, 5} (deleted twice) and {6} (wrong name) fail.
        EXPECT_EQ(deleted, std::vector<int64_t>{made}) << c.deleteCall;
    }
}

TEST_F(GLObjectTest, MovesReleasesAndResetsHandTheNameOn) {
    // One recording spans the whole test, so the lists of deleted names below are cumulative: a
    // later check sees the earlier deletes as well.
    ScopedGLRecording recording;
    OwnedTexture first = OwnedTexture::generate();
    const unsigned int name = first.get();
    ASSERT_NE(name, 0u);

    // A move leaves the source empty; the name is deleted once, by the target.
    OwnedTexture second(std::move(first));
    // Reading the moved-from owner is intended: it must hold no name, or its destructor would
    // delete the one its target now has.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), name);
    OwnedTexture third;
    third = std::move(second);
    EXPECT_EQ(third.get(), name);
    // Resetting the two emptied owners must issue no delete, although the name they once held is
    // alive in `third`.
    first.reset();
    second.reset();
    EXPECT_TRUE(recording->callsTo("glDeleteTextures").empty());

    // reset(other) deletes the held name and takes the other.
    OwnedTexture other = OwnedTexture::generate();
    // The raw name is taken out first, because reset takes a name and not an owner; from here on
    // `other` will not delete it.
    const unsigned int otherName = other.release();
    EXPECT_FALSE(other);
    third.reset(otherName);
    EXPECT_EQ(glObjectDeletedNames(recording.suite(), "glDeleteTextures"), std::vector<int64_t>{name});

    // release() hands the name out undeleted.
    EXPECT_EQ(third.release(), otherName);
    // The owner is empty after release, so this reset adds nothing: the list still has only the
    // first name.
    third.reset();
    EXPECT_EQ(glObjectDeletedNames(recording.suite(), "glDeleteTextures"), std::vector<int64_t>{name});
    // After the release no owner knows this name, so the test deletes it itself, and does so after
    // the last check of the list.
    Driver::GL()->glDeleteTextures(1, &otherName);
}

TEST_F(GLObjectTest, ANameIsNeverDeletedOnAnotherContextOrWithoutOne) {
    void* maker = GLContextGetCurrentContext();
    ASSERT_NE(maker, nullptr);
    OwnedTexture texture = OwnedTexture::generate();
    const GLuint name = texture.get();
    // Generating only reserves a name; glIsTexture answers true once the name has been bound.
    // Without this bind the checks before and after could not tell a living texture from a deleted
    // one.
    Driver::GL()->glBindTexture(GL_TEXTURE_2D, name);
    Driver::GL()->glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(Driver::GL()->glIsTexture(name));
    // Held back for the second half, where no context is current. It is never bound, so its
    // survival is judged by the recorded calls and not by asking GL.
    OwnedBuffer leaked = OwnedBuffer::generate();
    const GLuint leakedName = leaked.get();
    ASSERT_NE(leakedName, 0u);

    void* other = GLContextGet(0, 0, nullptr);
    ASSERT_NE(other, nullptr);
    // Replaces the maker as this thread's current context, while the texture's owner still
    // remembers the maker.
    GLContextMakeCurrent(other);
    {
        // The same number may name an object of this context: it stays.
        ScopedGLRecording recording;
        // The owner lets go of the name even though it issues no delete. The name then lives on in
        // the maker's context with no owner.
        texture.reset();
        EXPECT_FALSE(texture);
        EXPECT_EQ(recording->count("glDeleteTextures"), 0u);
    }
    // Giving the context back also leaves the thread without a current one, which is the state the
    // next block needs.
    GLContextDoneUse(other);
    {
        // Without a current context the name is left (a leak, not a fault).
        ScopedGLRecording recording;
        leaked.reset();
        EXPECT_EQ(recording->count("glDeleteBuffers"), 0u);
    }
    // Names can be deleted only where they were made, so the maker has to be current again before
    // the clean-up. Both owners are empty by now and will not delete the names a second time.
    GLContextMakeCurrent(maker);
    EXPECT_TRUE(Driver::GL()->glIsTexture(name));
    Driver::GL()->glDeleteTextures(1, &name);
    Driver::GL()->glDeleteBuffers(1, &leakedName);
}

TEST_F(GLObjectTest, TextureRefDeletesOnlyWhatItWasGivenToOwn) {
    // Steps on one reference over two textures a and b; what is deleted by
    // the steps, then what the reference's end deletes.
    enum Step { kOwnA, kOwnAFlipped, kOwnB, kBorrowA, kBorrowB, kReset, kMoveAway };
    // The letters a and b stand for the texture names, which differ in each case and are known
    // only once the textures are made. An empty list means that nothing may be deleted in that
    // phase.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<char> deletedBySteps;
        std::vector<char> deletedAtEnd;
    };
    const Case cases[] = {
        {"owned dies with the reference", {kOwnA}, {}, {'a'}},
        {"borrowed never deleted", {kBorrowA}, {}, {}},
        {"reset deletes the owned one", {kOwnA, kReset}, {'a'}, {}},
        {"the same texture again is kept", {kOwnA, kOwnAFlipped}, {}, {'a'}},
        {"another owned replaces it", {kOwnA, kOwnB}, {'a'}, {'b'}},
        {"a borrowed one replaces the owned", {kOwnA, kBorrowB}, {'a'}, {}},
        {"an owned one replaces the borrowed", {kBorrowA, kOwnB}, {}, {'b'}},
        {"the owned one lent on is let go", {kOwnA, kBorrowA}, {}, {}},
        {"a move hands the texture on", {kOwnA, kMoveAway}, {'a'}, {}},
    };
    for (const Case& c : cases) {
        // Each case starts with two new textures held by their own owners. A step that gives one
        // to the reference releases it first; otherwise the owner and the reference would both
        // delete it.
        OwnedTexture a = OwnedTexture::generate();
        OwnedTexture b = OwnedTexture::generate();
        // Saved now, because get() on the owner no longer gives the name after a release.
        const unsigned int nameA = a.get();
        const unsigned int nameB = b.get();
        ASSERT_NE(nameA, 0u);
        ASSERT_NE(nameB, 0u);
        auto names = [&](const std::vector<char>& which) {
            std::vector<int64_t> out;
            for (char w : which) {
                out.push_back(w == 'a' ? nameA : nameB);
            }
            return out;
        };
        std::vector<int64_t> bySteps;
        std::vector<int64_t> atEnd;
        {
            ScopedGLRecording recording;
            {
                TextureRef ref;
                for (Step step : c.steps) {
                    switch (step) {
                    case kOwnA:
                        ref.own(GLTexture(a.release(), false));
                        break;
                    case kOwnAFlipped:
                        // Passes the saved name, as `a` is already empty. The reference owns this
                        // texture, so it must only take over the flipped flag; deleting the old
                        // one first would destroy the texture it is about to keep.
                        ref.own(GLTexture(nameA, true));
                        EXPECT_TRUE(ref.get().flipped) << c.name;
                        break;
                    case kOwnB:
                        ref.own(GLTexture(b.release(), false));
                        break;
                    case kBorrowA:
                        // After kOwnA this borrows the very texture the reference owns. The
                        // reference then gives up ownership without a delete, so neither list
                        // names it and the clean-up below removes it.
                        ref.borrow(GLTexture(nameA, false));
                        break;
                    case kBorrowB:
                        ref.borrow(GLTexture(nameB, false));
                        break;
                    case kReset:
                        ref.reset();
                        EXPECT_EQ(ref.id(), 0u) << c.name;
                        break;
                    case kMoveAway: {
                        // The taker dies at the end of this case block, while the reference still
                        // lives. Its delete therefore counts among the steps, and the reference's
                        // own end deletes nothing.
                        TextureRef taker(std::move(ref));
                        EXPECT_EQ(ref.id(), 0u) << c.name;
                        EXPECT_FALSE(ref.owns()) << c.name;
                        EXPECT_TRUE(taker.owns()) << c.name;
                        break;
                    }
                    }
                }
                // Read while the reference is alive; the same read after its block adds what its
                // destructor deleted.
                bySteps = glObjectDeletedNames(recording.suite(), "glDeleteTextures");
            }
            atEnd = glObjectDeletedNames(recording.suite(), "glDeleteTextures");
            // The recording is cumulative, so the part already seen is cut off the front. With {a}
            // after the steps and {a, b} at the end, {b} remains.
            atEnd.erase(atEnd.begin(), atEnd.begin() + static_cast<std::ptrdiff_t>(bySteps.size()));
        }
        EXPECT_EQ(bySteps, names(c.deletedBySteps)) << c.name;
        EXPECT_EQ(atEnd, names(c.deletedAtEnd)) << c.name;
        // What the reference did not delete is deleted here, once.
        a.release();
        b.release();
        for (unsigned int name : {nameA, nameB}) {
            const int64_t n = name;
            // Only names absent from both lists are still alive. When a is replaced by b, both are
            // gone and nothing happens here; when a is only borrowed, both are deleted here.
            if (std::count(bySteps.begin(), bySteps.end(), n) + std::count(atEnd.begin(), atEnd.end(), n) ==
                0) {
                Driver::GL()->glDeleteTextures(1, &name);
            }
        }
    }
}
