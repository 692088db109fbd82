// GL object owners: each deletes its one name exactly once, on the context
// that made it, and hands the name on when moved or released.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"
#include "gpu/GLObject.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::GLTestFixture;
using Orvane::Test::RecordingGLSuite;
using Orvane::Test::ScopedGLRecording;

namespace {

class GLObjectTest : public GLTestFixture {
protected:
    GLObjectTest() : GLTestFixture(4, 4) {}
};

// The names the recorded delete calls freed: (count, names) calls give their
// names, glDeleteProgram its argument.
std::vector<int64_t> glObjectDeletedNames(const RecordingGLSuite& recording, const std::string& call) {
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
    ScopedGLRecording recording;
    {
        GLObject<Kind> owner = GLObject<Kind>::generate();
        *made = owner.get();
        EXPECT_TRUE(static_cast<bool>(owner)) << deleteCall;
        EXPECT_EQ(owner.context(), GLContextGetCurrentContext()) << deleteCall;
        EXPECT_TRUE(recording->callsTo(deleteCall).empty()) << deleteCall;
    }
    return glObjectDeletedNames(recording.suite(), deleteCall);
}

} // namespace

TEST_F(GLObjectTest, EachKindDeletesItsNameOnceWhenItsOwnerDies) {
    struct Case {
        const char* deleteCall;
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
        EXPECT_EQ(deleted, std::vector<int64_t>{made}) << c.deleteCall;
    }
}

TEST_F(GLObjectTest, MovesReleasesAndResetsHandTheNameOn) {
    ScopedGLRecording recording;
    OwnedTexture first = OwnedTexture::generate();
    const unsigned int name = first.get();
    ASSERT_NE(name, 0u);

    // A move leaves the source empty; the name is deleted once, by the target.
    OwnedTexture second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), name);
    OwnedTexture third;
    third = std::move(second);
    EXPECT_EQ(third.get(), name);
    first.reset();
    second.reset();
    EXPECT_TRUE(recording->callsTo("glDeleteTextures").empty());

    // reset(other) deletes the held name and takes the other.
    OwnedTexture other = OwnedTexture::generate();
    const unsigned int otherName = other.release();
    EXPECT_FALSE(other);
    third.reset(otherName);
    EXPECT_EQ(glObjectDeletedNames(recording.suite(), "glDeleteTextures"), std::vector<int64_t>{name});

    // release() hands the name out undeleted.
    EXPECT_EQ(third.release(), otherName);
    third.reset();
    EXPECT_EQ(glObjectDeletedNames(recording.suite(), "glDeleteTextures"), std::vector<int64_t>{name});
    Driver::GL()->glDeleteTextures(1, &otherName);
}

TEST_F(GLObjectTest, ANameIsNeverDeletedOnAnotherContextOrWithoutOne) {
    void* maker = GLContextGetCurrentContext();
    ASSERT_NE(maker, nullptr);
    OwnedTexture texture = OwnedTexture::generate();
    const GLuint name = texture.get();
    Driver::GL()->glBindTexture(GL_TEXTURE_2D, name);
    Driver::GL()->glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(Driver::GL()->glIsTexture(name));
    OwnedBuffer leaked = OwnedBuffer::generate();
    const GLuint leakedName = leaked.get();
    ASSERT_NE(leakedName, 0u);

    void* other = GLContextGet(0, 0, nullptr);
    ASSERT_NE(other, nullptr);
    GLContextMakeCurrent(other);
    {
        // The same number may name an object of this context: it stays.
        ScopedGLRecording recording;
        texture.reset();
        EXPECT_FALSE(texture);
        EXPECT_EQ(recording->count("glDeleteTextures"), 0u);
    }
    GLContextDoneUse(other);
    {
        // Without a current context the name is left (a leak, not a fault).
        ScopedGLRecording recording;
        leaked.reset();
        EXPECT_EQ(recording->count("glDeleteBuffers"), 0u);
    }
    GLContextMakeCurrent(maker);
    EXPECT_TRUE(Driver::GL()->glIsTexture(name));
    Driver::GL()->glDeleteTextures(1, &name);
    Driver::GL()->glDeleteBuffers(1, &leakedName);
}
