/*
 * Uploads decoded video, GIF and sequence frames into real GL textures and reads the pixels back
 * to check content, row order and ownership. A frame has to be read before it can be uploaded, and
 * the same GLTexture is passed to one upload after another, so reuse of its name can be seen. The
 * fixture's GL context must outlive the providers; failures come from swapping entries of the
 * global GL table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaTestUtil.h"
#include "gpu/Driver.h"
#include "media/GifSourceProvider.h"
#include "media/VideoSequenceProvider.h"
#include "media/VideoSourceProvider.h"
#include "support/gl/GLTestContext.h"
#include "support/media/TestGif.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

class MediaTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<ScopedGLContext>();
        ASSERT_TRUE(mContext->isValid());
    }
    // The locals of the test body are gone before this runs, so providers delete their textures
    // while the context still exists.
    void TearDown() override { mContext.reset(); }

    // glIsTexture answers false for 0, for a deleted name and for a generated name that was never
    // bound, so true means a live texture object.
    static bool isTexture(unsigned int name) { return Driver::GL()->glIsTexture(name) == GL_TRUE; }

    std::unique_ptr<ScopedGLContext> mContext;
};

// Swaps the GL table for a copy with some entries replaced, for one scope.
class ScopedFakeGL {
public:
    // Copies the table in force, so the entries a test leaves alone still reach the real driver.
    ScopedFakeGL() : mFake(*Driver::GL()) {}
    ~ScopedFakeGL() { Driver::ReplaceGLForTesting(mPrevious); }
    OpenGLSuite& fake() { return mFake; }
    // Hands over a pointer to a member and keeps the earlier table, which the destructor puts back
    // before that member goes away.
    void install() { mPrevious = Driver::ReplaceGLForTesting(&mFake); }

private:
    OpenGLSuite mFake;
    OpenGLSuite* mPrevious = nullptr;
};

// Four bytes per pixel, rows without padding: in a picture 32 pixels wide, (16, 8) starts at byte
// (8 * 32 + 16) * 4 = 1088.
Rgba8 pixelOf(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return Rgba8(p[0], p[1], p[2], p[3]);
}

} // namespace

TEST_F(MediaTextureTest, VideoFrameReachesAnOwnedRgbaTexture) {
    unsigned int name = 0;
    {
        VideoSourceProvider provider(indexVideo(), mContext->context());
        EXPECT_TRUE(provider.ownTexture());
        GLTexture texture;
        EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, &texture)) << "no frame yet";
        // At 30 fps 0.51 s is 15.3 frames, so frame 15 is on screen; 0.55 s below gives 16.5 and
        // frame 16.
        ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit(0.51, 30.0)));
        ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        name = texture.id;
        EXPECT_NE(name, 0u);
        EXPECT_FALSE(texture.flipped) << "bottom row stored first, as GL stores rows";
        std::vector<uint8_t> pixels = readTexturePixels(name, 64, 48);
        EXPECT_EQ(readIndexPattern(pixels.data(), 64, 48, 64 * 4, true), 15);
        // The next frame goes into the same texture.
        ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit(0.55, 30.0)));
        ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        EXPECT_EQ(texture.id, name);
        pixels = readTexturePixels(name, 64, 48);
        EXPECT_EQ(readIndexPattern(pixels.data(), 64, 48, 64 * 4, true), 16);
    }
    EXPECT_FALSE(isTexture(name)) << "the provider deletes its texture";

    // Colours arrive in R, G, B, A order although the frames are BGRA.
    TestVideoParams red;
    red.width = 32;
    red.height = 16;
    red.frames = 3;
    red.solidColor = 0xFF0000;
    VideoSourceProvider provider(cachedVideo("red.mp4", red), mContext->context());
    ASSERT_TRUE(provider.readNextFrame(nullptr));
    GLTexture texture;
    ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
    // Swapped red and blue would read as (0, 0, 255), far outside the tolerance of 12, which
    // leaves room for the loss in video coding and colour conversion.
    EXPECT_TRUE(pixelOf(readTexturePixels(texture.id, 32, 16), 32, 16, 8).near(Rgba8(255, 0, 0, 255), 12));
}

TEST_F(MediaTextureTest, GifFrameIntoACallerTexture) {
    TestGifParams params;
    params.width = 2;
    params.height = 1;
    params.globalColors = {{255, 0, 0}, {0, 0, 255}};
    TestGifFrame first;
    // Indices into the colour table: red then blue here, the reverse in the second frame, so both
    // pixels change when the texture is refilled.
    first.indices = {0, 1};
    TestGifFrame second;
    second.indices = {1, 0};
    params.frames = {first, second};
    const std::string path = mediaPath("texture.gif");
    ASSERT_TRUE(writeTestGif(path, params));
    GifSourceProvider provider(path, true);
    GLTexture texture;
    EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, &texture)) << "nothing drawn yet";
    EXPECT_EQ(texture.id, 0u);
    ASSERT_TRUE(provider.readNextFrame(int64_t{0}));
    ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
    ASSERT_NE(texture.id, 0u);
    // The picture is one row high, so its pixels cannot show the row order; only this flag tells
    // it.
    EXPECT_TRUE(texture.flipped);
    std::vector<uint8_t> pixels = readTexturePixels(texture.id, 2, 1);
    EXPECT_EQ(pixelOf(pixels, 2, 0, 0), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(pixelOf(pixels, 2, 1, 0), Rgba8(0, 0, 255, 255));
    const unsigned int name = texture.id;
    ASSERT_TRUE(provider.readNextFrame(int64_t{1}));
    ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
    EXPECT_EQ(texture.id, name);
    pixels = readTexturePixels(texture.id, 2, 1);
    EXPECT_EQ(pixelOf(pixels, 2, 0, 0), Rgba8(0, 0, 255, 255));
    // The caller owns it.
    Driver::GL()->glDeleteTextures(1, &texture.id);
}

TEST_F(MediaTextureTest, SequenceTextureOutlivesTheClipReaders) {
    TestVideoParams params;
    params.width = 32;
    params.height = 24;
    params.fps = 10.0;
    params.frames = 10;
    VideoSequenceData data;
    data.mWidth = 32;
    data.mHeight = 24;
    data.mFps = 10.0;
    for (int i = 0; i < 3; ++i) {
        // Indices 0 to 9, 100 to 109 and 200 to 209 let a value read back name its clip as well as
        // its frame.
        params.firstIndex = 100 * i;
        data.mVideos.push_back({cachedVideo("tex-clip" + std::to_string(i) + ".mp4", params), 1.0});
    }
    // Refuses the second clip.
    struct Refusing : VideoSequenceDelegate {
        std::string refused;
        bool fileUsed(const std::string& path, double) override { return path != refused; }
        void fileUnused(const std::string&) override {}
        void unusedAll() override {}
    } delegate;
    delegate.refused = data.mVideos[1].mPath;

    unsigned int name = 0;
    {
        VideoSequenceProvider provider(data, mContext->context(), &delegate);
        GLTexture texture;
        // 0.35 s is frame 3 of the first clip, index 3; 2.45 s below is 0.45 s into the third,
        // frame 4, index 204.
        ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit(0.35, 10.0)));
        ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        name = texture.id;
        EXPECT_FALSE(texture.flipped);
        EXPECT_EQ(readIndexPattern(readTexturePixels(name, 32, 24).data(), 32, 24, 32 * 4, true), 3);

        // The first clip's reader is deleted, the second refused: the
        // caller's texture is still a live texture.
        EXPECT_TRUE(provider.readFrame(nullptr, TimeUnit(1.5, 10.0)));
        // readFrame answers true for a refused clip too; the missing frame shows only here, and
        // the caller's id stays as it was.
        EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        EXPECT_EQ(texture.id, name);
        EXPECT_TRUE(isTexture(name));

        ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit(2.45, 10.0)));
        ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        EXPECT_EQ(texture.id, name) << "one texture for every clip";
        EXPECT_EQ(readIndexPattern(readTexturePixels(name, 32, 24).data(), 32, 24, 32 * 4, true), 204);
    }
    EXPECT_FALSE(isTexture(name));
}

TEST_F(MediaTextureTest, FailedTextureAnswersFalseAndHandsOutNoDeadName) {
    VideoSourceProvider provider(indexVideo(), mContext->context());
    ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit(0.0, 30.0)));
    GLTexture texture;
    {
        // No texture name can be made.
        ScopedFakeGL gl;
        // Does nothing, so the variable meant to receive the name keeps the value it had before
        // the call.
        gl.fake().glGenTextures = [](GLsizei, GLuint*) {};
        gl.install();
        LogCapture log;
        EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        EXPECT_NE(log.stop().find("[ERROR] [QZJWSdk] Error at video texture create"), std::string::npos);
        EXPECT_EQ(texture.id, 0u);
    }
    ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
    const unsigned int name = texture.id;
    ASSERT_NE(name, 0u);
    ASSERT_TRUE(provider.readFrame(nullptr, TimeUnit(0.5, 30.0)));
    {
        // The upload fails.
        ScopedFakeGL gl;
        // Reports the error on each call, so a loop that calls glGetError until it gets
        // GL_NO_ERROR would never end while this is installed.
        gl.fake().glGetError = []() -> GLenum { return GL_OUT_OF_MEMORY; };
        gl.install();
        LogCapture log;
        EXPECT_FALSE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
        // 1285 is GL_OUT_OF_MEMORY, 0x0505, in decimal.
        EXPECT_NE(log.stop().find("[ERROR] [QZJWSdk] Error at video texture upload 1285"), std::string::npos);
    }
    EXPECT_EQ(texture.id, name);
    EXPECT_TRUE(isTexture(name)) << "the name the caller holds was never released";
    // The next upload works again and fills the whole texture.
    ASSERT_TRUE(provider.updateTextureWithCurrentFrameData(nullptr, &texture));
    // Index 15 is the frame at 0.5 s, read before the failed upload; index 0 would mean the
    // texture still held the first picture.
    EXPECT_EQ(readIndexPattern(readTexturePixels(texture.id, 64, 48).data(), 64, 48, 64 * 4, true), 15);

    // A GIF texture the provider made for the caller is deleted again.
    TestGifParams params;
    params.globalColors = {{1, 2, 3}, {4, 5, 6}};
    params.frames.resize(1);
    const std::string path = mediaPath("fail.gif");
    ASSERT_TRUE(writeTestGif(path, params));
    GifSourceProvider gif(path, true);
    ASSERT_TRUE(gif.readNextFrame(int64_t{0}));
    GLTexture gifTexture;
    {
        ScopedFakeGL gl;
        gl.fake().glGetError = []() -> GLenum { return GL_OUT_OF_MEMORY; };
        gl.install();
        LogCapture log;
        EXPECT_FALSE(gif.updateTextureWithCurrentFrameData(nullptr, &gifTexture));
    }
    // An id of 0 leaves the caller nothing to delete, unlike the video case above, where the
    // texture survives a failed upload.
    EXPECT_EQ(gifTexture.id, 0u);
}
