// Media sources: kinds and sizes, clip windows, use counting, durations,
// copies, failures, and the textures they produce (drawn for real).

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "composition/SourceTestSupport.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "gpu/GLObject.h"
#include "gpu/RotateRenderPass.h"
#include "media/BaseVideoSourceProvider.h"
#include "media/QZPixelData.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/TestGif.h"

namespace Orvane {
namespace Test {
namespace {

using Core::AVSource;
using Core::GLTexture;
using Core::TimeUnit;

// Builds on the GL fixture because the tests draw real textures and read their pixels back.
class AVSourceTest : public GLTestFixture {
protected:
    AVSourceTest() : GLTestFixture(16, 16) {}

    // Index of the pattern a video texture shows (textures hold the top row
    // first, so they are read top-down).
    static int shownIndex(const GLTexture& texture, int width, int height) {
        const std::vector<Rgba8> pixels = readTexture(texture.id, width, height);
        // The rows are tightly packed at four bytes a pixel, hence the stride of width * 4. The
        // last argument is taken from the texture's own flipped flag, so the index comes out the
        // same for either row order.
        return readIndexPattern(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4,
                                !texture.flipped);
    }

    // The rotation is part of the file name because the videos are cached by name; two rotations
    // sharing a name would get the same file.
    static std::string rotatedVideo(int rotation) {
        TestVideoParams params;
        params.frames = 3;
        params.codec = "mpeg4";
        params.rotation = rotation;
        return cachedSourceVideo("rotated" + std::to_string(rotation) + ".mp4", params);
    }
};

TEST_F(AVSourceTest, KindIsDecidedByContent) {
    SourceWorld world;
    // A PNG under a video's file name: the source must go by the bytes and treat it as an image of
    // 8x6.
    const std::string pngAsMp4 = cachedSourceImage("picture.mp4", TestImageFormat::PNG32, 8, 6, Rgba8(1, 2, 3, 255));
    TestGifParams gif;
    gif.globalColors = {{255, 0, 0}, {0, 255, 0}};
    gif.frames = {TestGifFrame{}, TestGifFrame{}};
    // Fills the second frame with colour index 1, so the two frames differ.
    gif.frames[1].fill = 1;
    const std::string gifPath = sourceMediaPath("two.gif");
    ASSERT_TRUE(writeTestGif(gifPath, gif));

    struct Case {
        std::string path;
        int fileType;
        int width;
        int height;
        bool animated;
    };
    const Case cases[] = {
        {pngAsMp4, Core::kAVFileTypeImage, 8, 6, false},
        {twoSecondVideo(), Core::kAVFileTypeVideo, 64, 48, true},
        {gifPath, Core::kAVFileTypeGif, 4, 4, true},
    };
    // The cases share one world, so each source gets a key of its own: k0, k1 and k2.
    int n = 0;
    for (const Case& c : cases) {
        const std::string key = world.manager->createAVFileSource(c.path, "k" + std::to_string(n++), "{}", 0.0);
        AVSource* source = world.source(key);
        ASSERT_NE(source, nullptr) << c.path;
        EXPECT_TRUE(source->isValid()) << c.path;
        EXPECT_EQ(source->sourceType(), Core::kAVSourceTypeFile);
        EXPECT_EQ(source->fileType(), c.fileType) << c.path;
        EXPECT_EQ(source->width(false), c.width) << c.path;
        EXPECT_EQ(source->height(false), c.height) << c.path;
        EXPECT_EQ(source->hasAnimatedSource(), c.animated) << c.path;
        EXPECT_EQ(source->getConfigJson(), "{}");
    }
}

TEST_F(AVSourceTest, RotationDecidesSizeAndPass) {
    // A quarter turn swaps the 64x48 picture to 48x64, while a half turn keeps the size but still
    // needs a pass. A rotation of 30 degrees is no multiple of a quarter turn and is treated like
    // none. In passType, -2 accepts either quarter turn and -1 expects no pass.
    struct Case {
        int rotation;
        int width;
        int height;
        int passType; // -1: no pass
    };
    const Case cases[] = {
        {0, 64, 48, -1},
        {90, 48, 64, -2}, // a quarter turn, either way round
        {180, 64, 48, Core::RotationType180},
        {30, 64, 48, -1},
    };
    // Both ways of loading have to agree on the size before any frame has been drawn, which is why
    // the size checks come before the update.
    for (bool withManager : {false, true}) {
        for (const Case& c : cases) {
            SourceWorld world;
            if (withManager) {
                world.manager->enableSourceManager(0, nullptr);
            }
            AVSource* source =
                world.source(world.manager->createAVFileSource(rotatedVideo(c.rotation), "v", "", 0.0));
            ASSERT_NE(source, nullptr);
            ASSERT_TRUE(source->isValid()) << c.rotation;
            EXPECT_EQ(source->width(false), c.width) << c.rotation << " manager " << withManager;
            EXPECT_EQ(source->height(false), c.height) << c.rotation << " manager " << withManager;
            // With the source manager the source makes its pass on its first frame.
            source->update(world.addLayer(source), TimeUnit(0.0, 30.0), true);
            if (c.passType == -1) {
                EXPECT_EQ(source->rotatePass(), nullptr) << c.rotation;
            } else {
                ASSERT_NE(source->rotatePass(), nullptr) << c.rotation << " manager " << withManager;
                const int type = source->rotatePass()->rotationType();
                if (c.passType == -2) {
                    EXPECT_TRUE(type == Core::RotationType90 || type == Core::RotationType270) << type;
                } else {
                    EXPECT_EQ(type, c.passType);
                }
                // When there is a pass, the source hands out the pass's output and not the
                // unrotated frame.
                EXPECT_EQ(source->glTexture(), source->rotatePass()->getRotatedTexture());
                // Unloading frees the pass with the rest of the GPU state.
                source->forceUnload(true);
                EXPECT_EQ(source->rotatePass(), nullptr) << "manager " << withManager;
                // With its GPU state gone the source falls back to the manager's transparent
                // texture, the same one it shows before its first update.
                EXPECT_EQ(source->glTexture().id, TestRenderManager::kTransparentName);
            }
        }
    }
}

TEST_F(AVSourceTest, RotatedVideoShowsTheTurnedPicture) {
    SourceWorld world;
    AVSource* source = world.source(world.manager->createAVFileSource(rotatedVideo(90), "v", "", 0.0));
    ASSERT_NE(source, nullptr);
    Core::RenderAVLayer* layer = world.addLayer(source);
    // Nothing has been loaded before the first update, so layers drawing the source at this point
    // get the transparent texture.
    EXPECT_EQ(source->glTexture().id, TestRenderManager::kTransparentName);
    source->update(layer, TimeUnit(0.0, 30.0), true);
    ASSERT_NE(source->rotatePass(), nullptr);
    EXPECT_EQ(source->glTexture(), source->rotatePass()->getRotatedTexture());
    EXPECT_NE(source->glTexture().id, 0u);
}

TEST_F(AVSourceTest, ClipWindowsClampToTheMedia) {
    SourceWorld world;
    AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
    ASSERT_NE(video, nullptr);
    // The media lasts 2 s and both ends are brought into 0..2. An end of -1 means the end of the
    // media, so 1..-1 becomes 1..2. A window wholly past the end, 5..9, collapses to the empty
    // window 2..2.
    struct Case {
        double start;
        double end;
        double clampedStart;
        double clampedEnd;
    };
    const Case cases[] = {
        {1.0, -1.0, 1.0, 2.0},
        {0.5, 9.0, 0.5, 2.0},
        {5.0, 9.0, 2.0, 2.0},
        {-3.0, 1.5, 0.0, 1.5},
    };
    for (const Case& c : cases) {
        Core::JwReplaceableAssetInfo info(0.0f);
        info.clipStart = c.start;
        info.clipEnd = c.end;
        video->setSourceExtraAttribute(info);
        EXPECT_DOUBLE_EQ(video->sourceExtraAttribute()->clipStart, c.clampedStart) << c.start << ".." << c.end;
        EXPECT_DOUBLE_EQ(video->sourceExtraAttribute()->clipEnd, c.clampedEnd) << c.start << ".." << c.end;
    }
    // The duration follows the window set by the last case, 0..1.5.
    EXPECT_NEAR(video->sourceDuration().seconds(), 1.5, 1e-9) << "the clip window's length";

    // A clip sequence of 2 + 3 seconds clamps a 1..99 window to 1..5 when it
    // loads (here: its copy loads with the window of the original).
    Core::VideoSequenceData data;
    data.mWidth = 64;
    data.mHeight = 48;
    data.mFps = 30.0;
    // The second entry declares 3 s for a file of 2 s; the sequence goes by the declared lengths,
    // so its end is at 2 + 3 = 5.
    data.mVideos = {{twoSecondVideo(), 2.0}, {twoSecondVideo(), 3.0}};
    AVSource* sequence = world.source(world.manager->createVideoSequenceSource(data, "seq", nullptr));
    ASSERT_NE(sequence, nullptr);
    ASSERT_TRUE(sequence->isValid());
    // Writing through the pointer bypasses setSourceExtraAttribute, so the end of 99 stays in the
    // original until its copy is loaded. The copy then has the window 1..5 and a duration of 4 s.
    sequence->sourceExtraAttribute()->clipStart = 1.0;
    sequence->sourceExtraAttribute()->clipEnd = 99.0;
    AVSource* copy = world.source(world.manager->duplicateSource("seq"));
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(copy->sourceExtraAttribute()->clipStart, 1.0);
    EXPECT_DOUBLE_EQ(copy->sourceExtraAttribute()->clipEnd, 5.0);
    EXPECT_NEAR(copy->sourceDuration().seconds(), 4.0, 1e-9);
}

// Each layer that uses the source has to unload before the texture is freed. Unloading the same
// layer twice counts once, an update by a layer takes its unload back, and a layer that stops
// using the source no longer counts.
TEST_F(AVSourceTest, UnloadFreesOnlyWhenEveryUsingLayerUnloaded) {
    SourceWorld world;
    AVSource* solid = world.source(world.manager->createSolidSource(Core::Color(1, 0, 0, 1), 4, 4, "solid", ""));
    ASSERT_NE(solid, nullptr);
    Core::RenderAVLayer* first = world.addLayer(solid);
    Core::RenderAVLayer* second = world.addLayer(solid);
    const TimeUnit t(0.0, 30.0);
    // A source without a texture of its own hands out the transparent one, so comparing names
    // tells whether it holds GPU state.
    auto loaded = [&] { return solid->glTexture().id != TestRenderManager::kTransparentName; };

    solid->update(first, t, true);
    ASSERT_TRUE(loaded());
    solid->unload(first);
    EXPECT_TRUE(loaded()) << "one of two layers unloaded";
    solid->unload(first);
    EXPECT_TRUE(loaded()) << "the same layer twice";
    solid->unload(second);
    EXPECT_FALSE(loaded()) << "both unloaded";

    solid->update(first, t, true);
    ASSERT_TRUE(loaded());
    solid->unload(first);
    solid->update(first, t, true); // the first layer is back
    // Both layers have now called unload since the texture was made, but first has updated again
    // after its own call, so only second counts as unloaded.
    solid->unload(second);
    EXPECT_TRUE(loaded()) << "the first layer updated in between";

    // A layer that unloaded and then left the source no longer counts.
    solid->update(second, t, true);
    solid->unload(first);
    // After this second is the only user left, so its unload alone has to free the texture. The
    // earlier unload of first must not linger in the count either.
    solid->unuseThisSource(first);
    solid->unload(second);
    EXPECT_FALSE(loaded());
}

// At 30 fps 0.5 s is frame 15. Changing the direction sets the last frame to -1 and the last time
// to -1000, so the next update at the same time is not taken for a repeat and reads again.
TEST_F(AVSourceTest, PlaybackChangeMakesTheNextUpdateReadOnce) {
    SourceWorld world;
    AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
    Core::RenderAVLayer* layer = world.addLayer(video);
    video->update(layer, TimeUnit(0.5, 30.0), true);
    EXPECT_EQ(video->lastFrame(), 15);
    video->setPlayback(true);
    EXPECT_EQ(video->lastFrame(), -1);
    EXPECT_DOUBLE_EQ(video->lastTime(), -1000.0);
    video->update(layer, TimeUnit(0.5, 30.0), true);
    // The remembered frame is the one asked for, not the one shown: played backwards, 0.5 s shows
    // frame 45 of the 2 s video, yet 15 is recorded.
    EXPECT_EQ(video->lastFrame(), 15);
    video->setPlayback(true);
    EXPECT_EQ(video->lastFrame(), 15) << "no change, no reset";
}

TEST_F(AVSourceTest, DurationsAndRates) {
    SourceWorld world;
    std::vector<std::string> files;
    for (int i = 0; i < 48; ++i) {
        files.push_back(cachedSourceImage("seq48_" + std::to_string(i) + ".png", TestImageFormat::PNG32, 2, 2,
                                          Rgba8(i, 0, 0, 255)));
    }
    AVSource* declared = world.source(world.manager->createImageSequenceSource(files, "s24", "", 24.0));
    // A declared rate of 0 means none was given, and the sequence then runs at 30 fps, so the same
    // 48 files last 1.6 s instead of the 2 s they last at 24 fps.
    AVSource* own = world.source(world.manager->createImageSequenceSource(files, "s0", "", 0.0));
    AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
    AVSource* image = world.source(world.manager->createAVFileSource(files[0], "i", "", 0.0));
    ASSERT_TRUE(declared && own && video && image);
    EXPECT_EQ(declared->fileType(), Core::kAVFileTypeImageSequence);

    EXPECT_EQ(declared->sourceDuration().frame(), 48);
    EXPECT_DOUBLE_EQ(declared->sourceDuration().fps(), 24.0);
    EXPECT_DOUBLE_EQ(declared->sourceDuration().seconds(), 2.0);
    EXPECT_EQ(own->sourceDuration().frame(), 48);
    EXPECT_DOUBLE_EQ(own->sourceDuration().fps(), 30.0);
    EXPECT_NEAR(video->sourceDuration().seconds(), 2.0, 1e-6);
    EXPECT_NEAR(video->originalFrameRate(), 30.0, 1e-6);
    // A still image counts as a single frame at 30 fps and is not animated.
    EXPECT_EQ(image->sourceDuration().frame(), 1);
    EXPECT_DOUBLE_EQ(image->sourceDuration().fps(), 30.0);
    EXPECT_TRUE(declared->hasAnimatedSource());
    EXPECT_FALSE(image->hasAnimatedSource());
}

TEST_F(AVSourceTest, DuplicateHasAGeneratedKeyAndLoadsAgain) {
    SourceWorld world;
    AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "{\"a\":1}", 0.0));
    video->setOffsetTime(0.5);
    // Duplicating returns the key of the new source, under which it is registered beside the
    // original.
    const std::string copyKey = world.manager->duplicateSource("v");
    AVSource* copy = world.source(copyKey);
    ASSERT_NE(copy, nullptr);
    // The key has to match as a whole: fifteen letters or digits, then two decimal numbers, joined
    // by hyphens.
    EXPECT_TRUE(std::regex_match(copyKey, std::regex("[A-Za-z0-9]{15}-[0-9]+-[0-9]+"))) << copyKey;
    EXPECT_TRUE(copy->isValid());
    EXPECT_EQ(copy->fileType(), Core::kAVFileTypeVideo);
    EXPECT_EQ(copy->width(false), 64);
    // Settings made after creation travel with the copy as well, not just the path and the
    // configuration text.
    EXPECT_DOUBLE_EQ(copy->offsetTime(), 0.5);
    EXPECT_EQ(copy->getConfigJson(), "{\"a\":1}");

    // A copy of an image made from bytes has the bytes too and loads.
    const std::string png = cachedSourceImage("bytes.png", TestImageFormat::PNG32, 3, 5, Rgba8(9, 9, 9, 255));
    const std::string bytes = readFileBytes(png);
    AVSource* fromBytes =
        world.source(world.manager->createImageSourceFromMemory(bytes.data(), bytes.size(), "bytes", ""));
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_TRUE(fromBytes->isValid());
    AVSource* bytesCopy = world.source(world.manager->duplicateSource("bytes"));
    ASSERT_NE(bytesCopy, nullptr);
    EXPECT_TRUE(bytesCopy->isValid());
    EXPECT_EQ(bytesCopy->width(false), 3);
    EXPECT_EQ(bytesCopy->height(false), 5);
}

// A source that fails to load is still registered under its key, so callers get an object and have
// to ask isValid. Each case pairs a way of failing with the text its log line must contain.
TEST_F(AVSourceTest, FailuresAreInvalidWithTheirLogLine) {
    const std::string missing = sourceMediaPath("missing.mp4");
    const std::string text = sourceMediaPath("notes.txt");
    ASSERT_TRUE(writeFileText(text, "not a medium at all"));
    const std::string brokenGif = sourceMediaPath("broken.gif");
    // The six byte GIF signature and one byte of the screen descriptor, so the file is recognised
    // as a GIF but ends before its size is complete.
    ASSERT_TRUE(writeFileText(brokenGif, "GIF89a\x01"));
    const std::string brokenPng = sourceMediaPath("broken.png");
    {
        const std::string good =
            readFileBytes(cachedSourceImage("whole.png", TestImageFormat::PNG32, 4, 4, Rgba8(1, 1, 1, 255)));
        // Twenty bytes hold the PNG signature and the start of the header chunk but end before the
        // height, so the kind can be recognised while decoding fails.
        ASSERT_TRUE(writeFileBytes(brokenPng, good.data(), 20));
    }

    struct Case {
        const char* name;
        std::function<std::string(SourceWorld&)> create;
        std::string line;
    };
    const Case cases[] = {
        {"clip sequence",
         [](SourceWorld& w) {
             Core::VideoSequenceData data;
             data.mVideos = {{"/no/such/clip.mp4", 1.0}};
             return w.manager->createVideoSequenceSource(data, "k", nullptr);
         },
         "Video sequence invalid :/no/such/clip.mp4"},
        {"missing file", [&](SourceWorld& w) { return w.manager->createAVFileSource(missing, "k", "", 0.0); },
         "File not found: " + missing},
        {"not a video", [&](SourceWorld& w) { return w.manager->createAVFileSource(text, "k", "", 0.0); },
         "Unsupported file:" + text},
        {"broken gif", [&](SourceWorld& w) { return w.manager->createAVFileSource(brokenGif, "k", "", 0.0); },
         "Gif(" + brokenGif + ") not valid"},
        {"broken png", [&](SourceWorld& w) { return w.manager->createAVFileSource(brokenPng, "k", "", 0.0); },
         "Could not open file: " + brokenPng},
        {"empty text path", [](SourceWorld& w) { return w.manager->createTextSource("", false, "k", ""); },
         "File not found: "},
    };
    for (const Case& c : cases) {
        SourceWorld world;
        // The capture has to start before the source is created, because the message is written
        // while it loads, and to stop before the checks read it.
        LogCapture log;
        const std::string key = c.create(world);
        const std::string out = log.stop();
        AVSource* source = world.source(key);
        ASSERT_NE(source, nullptr) << c.name;
        EXPECT_FALSE(source->isValid()) << c.name;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.name << ": " << out;
        // An invalid source reports a duration of zero, so code that asks for its length gets a
        // usable number.
        EXPECT_EQ(source->sourceDuration().seconds(), 0.0) << c.name;
        // An invalid source draws nothing and records no times.
        Core::RenderAVLayer* layer = world.addLayer(source);
        source->update(layer, TimeUnit(0.0, 30.0), true);
        EXPECT_EQ(source->glTexture().id, TestRenderManager::kTransparentName) << c.name;
        SourceTimes times;
        source->generateSourceTime(layer, TimeUnit(0.0, 30.0), times);
        EXPECT_TRUE(times.empty()) << c.name;
    }

    // Sources that cannot work at all, with and without the source manager.
    for (bool withManager : {false, true}) {
        SourceWorld world;
        if (withManager) {
            world.manager->enableSourceManager(0, nullptr);
        }
        // None of the three gives the source anything to show: a null provider, an empty file list
        // and bytes that are no image. Each has to come back as an invalid source in both loading
        // modes, without a crash.
        AVSource* custom = world.source(world.manager->createCustomVideoProviderSource(nullptr, "custom", 30.0));
        ASSERT_NE(custom, nullptr);
        EXPECT_FALSE(custom->isValid()) << withManager;
        AVSource* noFiles = world.source(world.manager->createImageSequenceSource({}, "nofiles", "", 10.0));
        ASSERT_NE(noFiles, nullptr);
        EXPECT_FALSE(noFiles->isValid()) << withManager;
        const std::string junk = "definitely not an image";
        AVSource* badBytes =
            world.source(world.manager->createImageSourceFromMemory(junk.data(), junk.size(), "b", ""));
        ASSERT_NE(badBytes, nullptr);
        EXPECT_FALSE(badBytes->isValid()) << withManager;
    }

    LogCapture log;
    GLTexture texture;
    // A null picture is reported in the log and the function returns without making a texture, so
    // the id stays 0.
    AVSource::updateImageTexture(static_cast<Core::QZPixelData*>(nullptr), &texture, nullptr, nullptr, 0, 0);
    EXPECT_NE(log.stop().find("invalid pixelData"), std::string::npos);
    EXPECT_EQ(texture.id, 0u);
}

TEST_F(AVSourceTest, SolidSourceReadsBackItsColour) {
    SourceWorld world;
    AVSource* solid = world.source(world.manager->createSolidSource(Core::Color(1, 0, 0, 1), 4, 4, "red", ""));
    Core::RenderAVLayer* layer = world.addLayer(solid);
    // Equality with the manager's transparent texture here makes the check after the update
    // meaningful: the texture must have changed.
    EXPECT_EQ(solid->glTexture(), world.manager->transparentTexture()) << "before any draw";
    solid->update(layer, TimeUnit(0.0, 30.0), true);
    const GLTexture texture = solid->glTexture();
    ASSERT_NE(texture.id, TestRenderManager::kTransparentName);
    // Reads all 16 pixels, so a fill that covers only part of the 4x4 texture would be noticed.
    for (const Rgba8& pixel : readTexture(texture.id, 4, 4)) {
        EXPECT_EQ(pixel, Rgba8(255, 0, 0, 255));
    }
    expectNoGLError("solid");
}

TEST_F(AVSourceTest, ImagesUploadInTheirOwnColours) {
    // The three channels have different values, so an upload that swaps red and blue shows up in
    // the comparison. A difference of 1 per channel is allowed.
    const Rgba8 colour(200, 100, 50, 255);
    const std::string png = cachedSourceImage("colour.png", TestImageFormat::PNG32, 5, 3, colour);
    for (bool withManager : {false, true}) {
        SourceWorld world;
        if (withManager) {
            world.manager->enableSourceManager(0, nullptr);
        }
        AVSource* image = world.source(world.manager->createAVFileSource(png, "img", "", 0.0));
        Core::RenderAVLayer* layer = world.addLayer(image);
        image->update(layer, TimeUnit(0.0, 30.0), true);
        const GLTexture texture = image->glTexture();
        ASSERT_NE(texture.id, TestRenderManager::kTransparentName) << withManager;
        EXPECT_FALSE(texture.flipped) << "decoded rows come bottom first";
        for (const Rgba8& pixel : readTexture(texture.id, 5, 3)) {
            EXPECT_TRUE(pixel.near(colour, 1)) << pixel << " manager " << withManager;
        }
        expectNoGLError("image");
    }
}

// Each picture carries its own frame number as a pattern, so reading the index back from the
// texture shows which frame was really drawn.
TEST_F(AVSourceTest, VideoFramesFollowTheMediaTime) {
    struct Case {
        const char* name;
        double layerSeconds;
        bool loop;
        double clipStart;
        double clipEnd;
        bool reverse;
        int expectedIndex;
    };
    // At 30 fps the 2 s video has 60 frames. Looping takes 2.5 s to 0.5 s, frame 15. In the window
    // 1.0..1.5 of length 0.5, looping 1.25 s leaves 0.25 s, so 1.25 s of media, and 37.5 is cut to
    // frame 37. Without a loop, time stops at the window's end, 1.0 s or frame 30. In reverse, 0.5
    // s is 2.0 - 0.5 = 1.5 s, frame 45.
    const Case cases[] = {
        {"plain", 0.5, false, -1, -1, false, 15},
        {"clamped to the clip end", 3.0, false, 0.5, 1.0, false, 30},
        {"loop", 2.5, true, -1, -1, false, 15},
        {"clip and loop", 1.25, true, 1.0, 1.5, false, 37},
        {"reverse", 0.5, false, -1, -1, true, 45},
    };
    for (bool withManager : {false, true}) {
        for (const Case& c : cases) {
            // A new world per case, so that no frame or texture from an earlier case can pass for
            // the expected one.
            SourceWorld world;
            if (withManager) {
                world.manager->enableSourceManager(0, nullptr);
            }
            AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
            Core::JwReplaceableAssetInfo info(0.0f);
            info.loop = c.loop ? 1 : 0;
            // The value -1 leaves that end of the window open, so the whole media is used.
            info.clipStart = c.clipStart;
            info.clipEnd = c.clipEnd;
            video->setSourceExtraAttribute(info);
            video->setPlayback(c.reverse);
            Core::RenderAVLayer* layer = world.addLayer(video);
            video->update(layer, TimeUnit(c.layerSeconds, 30.0), true);
            const GLTexture texture = video->glTexture();
            ASSERT_NE(texture.id, TestRenderManager::kTransparentName) << c.name;
            EXPECT_EQ(shownIndex(texture, 64, 48), c.expectedIndex) << c.name << " manager " << withManager;
        }
    }
}

TEST_F(AVSourceTest, EveryFrameShowsItsOwnPicture) {
    // Frame times of 30 fps are not whole microseconds (frame 2 starts at
    // 66666.67 us): the cached path must still show frame k at frame k.
    for (bool withManager : {false, true}) {
        SourceWorld world;
        if (withManager) {
            world.manager->enableSourceManager(0, nullptr);
        }
        AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
        Core::RenderAVLayer* layer = world.addLayer(video);
        // One source steps through the frames in order, as in playback. If the start of frame 2
        // were cut to 66666 us, it would fall just before the frame and frame 1 would be shown
        // again.
        for (long long frame = 0; frame < 8; ++frame) {
            video->update(layer, TimeUnit(frame, 30.0), true);
            EXPECT_EQ(shownIndex(video->glTexture(), 64, 48), frame) << "manager " << withManager;
        }
    }
}

// A frame from the cache goes into its texture as the provider's own upload
// puts it: the same pixels, upright (rows bottom first), so that a clip laid
// unchanged over the whole picture is copied rather than drawn.
TEST_F(AVSourceTest, CachedVideoFramesGiveTheProvidersTexture) {
    for (const char* codec : {"libx264", "mpeg4"}) {
        TestVideoParams params;
        params.frames = 12;
        params.codec = codec;
        const std::string file = cachedSourceVideo(std::string("upright-") + codec + ".mp4", params);
        // Slot 0 takes the pixels of the direct path and slot 1 those of the cached one; they are
        // compared only after both runs.
        std::vector<Rgba8> shown[2];
        for (bool withManager : {false, true}) {
            SCOPED_TRACE(std::string(codec) + (withManager ? " cached" : " direct"));
            SourceWorld world;
            if (withManager) {
                world.manager->enableSourceManager(0, nullptr);
            }
            AVSource* video = world.source(world.manager->createAVFileSource(file, "v", "", 0.0));
            Core::RenderAVLayer* layer = world.addLayer(video);
            video->update(layer, TimeUnit(7LL, 30.0), true);
            const GLTexture texture = video->glTexture();
            ASSERT_NE(texture.id, TestRenderManager::kTransparentName);
            // Both paths must report rows as bottom first. Checking the flag beside the pixels
            // matters because equal pixels with different flags would be drawn upside down in one
            // of the two modes.
            EXPECT_FALSE(texture.flipped);
            EXPECT_EQ(shownIndex(texture, 64, 48), 7);
            shown[withManager ? 1 : 0] = readTexture(texture.id, 64, 48);
            expectNoGLError("upload");
        }
        EXPECT_TRUE(shown[0] == shown[1]) << codec << ": the cached frame's pixels differ";
    }
}

TEST_F(AVSourceTest, LastFrameOfAClipIsShown) {
    // 3 s at 25 fps: layer frame 74 (2.96 s) is the clip's last frame, with
    // and without B-frames, in order and out of order.
    for (const char* codec : {"libx264", "mpeg4"}) {
        // At 25 fps the 75 frames last 3 s, and the last frame covers 2.96 to 3 s, where a small
        // rounding error already reaches the end of the clip.
        TestVideoParams params;
        params.fps = 25.0;
        params.frames = 75;
        params.codec = codec;
        params.gopSize = 12;
        const std::string path = cachedSourceVideo(std::string("last75-") + codec + ".mp4", params);
        for (bool withManager : {false, true}) {
            SCOPED_TRACE(std::string(codec) + (withManager ? " with manager" : " without manager"));
            // The world runs at the clip's own 25 fps, so layer frame n and clip frame n are the
            // same.
            SourceWorld world(64, 48, 25.0, 75);
            if (withManager) {
                world.manager->enableSourceManager(0, nullptr);
            }
            AVSource* video = world.source(world.manager->createAVFileSource(path, "v", "", 0.0));
            Core::RenderAVLayer* layer = world.addLayer(video);
            // The order starts at the end, steps back to 70, plays on to 74, jumps far back to 10
            // and returns to the end. That covers seeking backwards, reading on and skipping 63
            // frames, each of which has to land on the exact frame.
            for (long long frame : {74LL, 70LL, 71LL, 72LL, 73LL, 74LL, 10LL, 74LL}) {
                video->update(layer, TimeUnit(frame, 25.0), true);
                EXPECT_EQ(shownIndex(video->glTexture(), 64, 48), frame);
            }
        }
    }
}

TEST_F(AVSourceTest, GifFramesFollowTheMediaTime) {
    TestGifParams params;
    params.globalColors = {{255, 0, 0}, {0, 0, 255}};
    params.frames = {TestGifFrame{}, TestGifFrame{}};
    // Delays are in hundredths of a second, so each frame lasts 0.1 s: 0.05 s falls into the
    // first, red frame and 0.15 s into the second, blue one.
    params.frames[0].delayCs = 10;
    params.frames[1].delayCs = 10;
    params.frames[1].fill = 1;
    const std::string path = sourceMediaPath("redblue.gif");
    ASSERT_TRUE(writeTestGif(path, params));
    for (bool withManager : {false, true}) {
        SourceWorld world;
        if (withManager) {
            world.manager->enableSourceManager(0, nullptr);
        }
        AVSource* gif = world.source(world.manager->createAVFileSource(path, "g", "", 0.0));
        ASSERT_EQ(gif->fileType(), Core::kAVFileTypeGif);
        Core::RenderAVLayer* layer = world.addLayer(gif);
        gif->update(layer, TimeUnit(0.05, 30.0), true);
        EXPECT_EQ(readTexture(gif->glTexture().id, 4, 4)[5], Rgba8(255, 0, 0, 255)) << withManager;
        gif->update(layer, TimeUnit(0.15, 30.0), true);
        EXPECT_EQ(readTexture(gif->glTexture().id, 4, 4)[5], Rgba8(0, 0, 255, 255)) << withManager;
    }
}

// A GIF's canvas and texture are as large as its screen whatever its frames
// cover: one past the declared-size budget of the output (64 x 48 here) is
// refused when the source loads, with one line, with or without the
// source manager.
TEST_F(AVSourceTest, AGifPastTheOutputsBudgetIsRefused) {
    // The budget for a 64x48 output is 16777216 pixels. A side of 4096 gives exactly that number
    // and is still accepted, while 16384 gives 268435456 and is refused.
    const struct {
        int side;
        bool withManager, valid;
    } cases[] = {{16384, false, false}, {16384, true, false}, {4096, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + (c.withManager ? " with the source manager" : ""));
        TestGifParams params;
        params.globalColors = {{255, 0, 0}, {0, 0, 0}};
        params.frames = {TestGifFrame{}};
        // Only the declared screen is enlarged; the frame keeps its small default size, so the
        // file stays tiny while its canvas would be huge.
        params.declaredWidth = c.side;
        params.declaredHeight = c.side;
        const std::string path = sourceMediaPath("canvas" + std::to_string(c.side) + ".gif");
        ASSERT_TRUE(writeTestGif(path, params));
        SourceWorld world;
        if (c.withManager) {
            world.manager->enableSourceManager(0, nullptr);
        }
        LogCapture log;
        AVSource* gif = world.source(world.manager->createAVFileSource(path, "g", "", 0.0));
        const std::string logged = log.stop();
        ASSERT_NE(gif, nullptr);
        EXPECT_EQ(gif->isValid(), c.valid);
        const std::string line = "Gif " + path + ": canvas " + std::to_string(c.side) + "x" +
                                 std::to_string(c.side) + " refused, " +
                                 std::to_string(int64_t{c.side} * c.side) +
                                 " pixels is past the budget of 16777216 for a 64x48 output";
        // The message has to appear exactly when the source is refused, so an accepted GIF must
        // not log it.
        EXPECT_EQ(logged.find(line) != std::string::npos, !c.valid) << logged;
    }
}

TEST_F(AVSourceTest, ImageSequenceSkipsUndecodableFilesWithoutUploading) {
    // The red value is 60 times the index, so a pixel tells which file is shown: 60 for file 1 and
    // 180 for file 3.
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(cachedSourceImage("four_" + std::to_string(i) + ".png", TestImageFormat::PNG32, 2, 2,
                                          Rgba8(60 * i, 0, 0, 255)));
    }
    const std::string broken = sourceMediaPath("four_broken.png");
    ASSERT_TRUE(writeFileText(broken, "\x89PNG\r\n\x1a\n broken"));
    // The broken file begins with a PNG signature but has no image behind it. One such file does
    // not make the whole sequence invalid.
    files[2] = broken;
    for (bool withManager : {false, true}) {
        SourceWorld world;
        if (withManager) {
            world.manager->enableSourceManager(0, nullptr);
        }
        AVSource* sequence = world.source(world.manager->createImageSequenceSource(files, "seq", "", 10.0));
        ASSERT_TRUE(sequence->isValid());
        Core::RenderAVLayer* layer = world.addLayer(sequence);
        // At 10 fps the times 0.1, 0.2 and 0.3 s select files 1, 2 and 3, and file 2 is the broken
        // one.
        sequence->update(layer, TimeUnit(0.1, 30.0), true);
        const GLTexture shown = sequence->glTexture();
        EXPECT_EQ(readTexture(shown.id, 2, 2)[0], Rgba8(60, 0, 0, 255));
        {
            // The recording covers just the update that meets the broken file, so the uploads
            // before and after it do not count. With nothing to decode, the texture of file 1 has
            // to stay up untouched.
            ScopedGLRecording rec;
            LogCapture log;
            sequence->update(layer, TimeUnit(0.2, 30.0), true);
            log.stop();
            EXPECT_EQ(rec->count("glTexImage2D") + rec->count("glTexSubImage2D"), 0u) << withManager;
        }
        EXPECT_EQ(sequence->glTexture(), shown);
        sequence->update(layer, TimeUnit(0.3, 30.0), true);
        EXPECT_EQ(readTexture(sequence->glTexture().id, 2, 2)[0], Rgba8(180, 0, 0, 255)) << withManager;
    }
}

// A composition whose drawing is counted and paints one colour per frame.
class CountingComp : public Core::RenderComp {
public:
    CountingComp(Core::RenderComp* parent, const std::string& name) : Core::RenderComp(parent, 4, 4, 30, name) {}

    // Clears its own target to red on odd frames and to green on even ones. The target has to be
    // pushed before the clear and popped after it, or the colour would land in whatever target was
    // bound before.
    void draw(GLTexture, const TimeUnit& time) override {
        ++draws;
        Core::GLFrameBufferManager* frameBuffers = frameBufferManager();
        // Made on the first draw and kept afterwards, so later draws reuse the same output
        // texture.
        if (mCompDestination == nullptr) {
            mCompDestination = std::make_unique<Core::GLRenderDestination>(4, 4, -1, true, -1);
        }
        frameBuffers->pushDestination(mCompDestination.get());
        const float red = (time.frame() % 2) == 1 ? 1.0f : 0.0f;
        Core::Driver::GL()->glClearColor(red, 1.0f - red, 0.0f, 1.0f);
        Core::Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
        frameBuffers->popDestination(false);
    }

    // Counts calls to draw, which lets tests see whether a cached picture was used instead.
    int draws = 0;
};

// A host's endless frame provider that either keeps the texture it shows or
// fills one the source made and owns.
class TextureKeepingProvider : public Core::BaseVideoSourceProvider {
public:
    // The metadata is filled in here because there is no file to read it from: 4x4 pixels at 30
    // fps.
    explicit TextureKeepingProvider(bool keeps) : mKeeps(keeps) {
        mMetadata.mHasVideo = true;
        mMetadata.mWidth = 4;
        mMetadata.mHeight = 4;
        mMetadata.mFrameRate = 30.0;
    }
    bool isValid() override { return true; }
    const std::string& getFilePath() override { return mPath; }
    bool readNextFrame(Core::RenderManager*) override { return true; }
    bool readFrame(Core::RenderManager*, const TimeUnit&) override { return true; }
    // In the keeping mode the provider makes one texture on first use and hands out its name.
    // Otherwise it makes one only when the id passed in is 0, so the texture from the first frame
    // is filled again on later frames.
    bool updateTextureWithCurrentFrameData(Core::RenderManager*, GLTexture* texture) override {
        if (mKeeps) {
            if (!mOwn) {
                mOwn = Core::OwnedTexture::generate();
            }
            texture->id = mOwn.get();
        } else if (texture->id == 0) {
            texture->id = AVSource::createEmptyTexture(4, 4, true);
        }
        return true;
    }
    // Tells the source who deletes the texture: true means the provider does, through mOwn, and
    // the source must leave it alone.
    bool ownTexture() override { return mKeeps; }
    unsigned char* getCurrentFrameData() override { return nullptr; }
    Core::ColorFormat outputColorFormat() override { return Core::ColorFormatRGBA; }

    bool mKeeps;
    std::string mPath;
    Core::OwnedTexture mOwn;
};

// The source must delete the textures it made and no others. A solid and a provider that only
// fills a texture leave it with the source; the caller's texture and one kept by the provider
// belong to someone else, who would otherwise be left with a deleted name.
TEST_F(AVSourceTest, TheMainTextureIsDeletedOnlyWhenTheSourceMadeIt) {
    enum Kind { kCallersTexture, kSolid, kProviderKeepsIt, kProviderLeavesIt };
    struct Case {
        const char* name;
        Kind kind;
        bool deletedWithSource;
    };
    const Case cases[] = {
        {"the caller's texture", kCallersTexture, false},
        {"a solid's own texture", kSolid, true},
        {"a provider's own texture", kProviderKeepsIt, false},
        {"a texture filled by a provider", kProviderLeavesIt, true},
    };
    for (const Case& c : cases) {
        SourceWorld world;
        // Both the caller's texture and the provider outlive the source here, because the source
        // is removed explicitly before this scope ends.
        Core::OwnedTexture callers = Core::OwnedTexture::generate();
        TextureKeepingProvider provider(c.kind == kProviderKeepsIt);
        std::string key;
        switch (c.kind) {
        case kCallersTexture:
            key = world.manager->createTextureSource(GLTexture(callers.get(), false), Core::ColorFormatRGBA,
                                                     4, 4, "k");
            break;
        case kSolid:
            key = world.manager->createSolidSource(Core::Color(1, 0, 0, 1), 4, 4, "k", "");
            break;
        case kProviderKeepsIt:
        case kProviderLeavesIt:
            key = world.manager->createCustomVideoProviderSource(&provider, "k", 30.0);
            break;
        }
        AVSource* source = world.source(key);
        ASSERT_NE(source, nullptr) << c.name;
        Core::RenderAVLayer* layer = world.addLayer(source);
        ScopedGLRecording rec;
        source->update(layer, TimeUnit(0LL, 30.0), true);
        // Updating to a second frame would reveal a source that makes a new texture for each frame
        // and drops the old one.
        source->update(layer, TimeUnit(1LL, 30.0), true);
        const unsigned int shown = source->glTexture().id;
        ASSERT_NE(shown, 0u) << c.name;
        ASSERT_NE(shown, TestRenderManager::kTransparentName) << c.name;
        if (c.kind == kCallersTexture) {
            EXPECT_EQ(shown, callers.get()) << c.name;
        } else if (c.kind == kProviderKeepsIt) {
            EXPECT_EQ(shown, provider.mOwn.get()) << c.name;
        }
        EXPECT_EQ(rec->count("glDeleteTextures"), 0u) << c.name << ": a second frame reuses the texture";

        // The layers go first, as they still use the source that is about to be removed.
        world.layers.clear();
        world.manager->removeSource(key, true);
        std::vector<int64_t> deleted;
        // One glDeleteTextures call can carry several names, so the names of all calls are joined
        // into one list. The comparison then catches a missing deletion, a wrong name and a double
        // deletion alike.
        for (const GLCall& call : rec->callsTo("glDeleteTextures")) {
            deleted.insert(deleted.end(), call.values.begin(), call.values.end());
        }
        const std::vector<int64_t> expected =
            c.deletedWithSource ? std::vector<int64_t>{shown} : std::vector<int64_t>{};
        EXPECT_EQ(deleted, expected) << c.name;
    }
}

TEST_F(AVSourceTest, CompositionCacheDrawsOncePerFrameAndFreesEachCopyOnce) {
    SourceWorld world;
    auto* comp = new CountingComp(world.manager.get(), "nested");
    AVSource* source = world.source(world.manager->createCompSource(comp, "comp", ""));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->width(false), 4);
    // With this on, the source keeps a copy of the composition's picture for each frame it has
    // drawn.
    source->setCacheCompTextureForOIT(true);
    Core::RenderAVLayer* a = world.addLayer(source);
    Core::RenderAVLayer* b = world.addLayer(source);

    // Two layers at frames 5 and 7, as in the passes of a depth-peeled batch.
    for (int pass = 0; pass < 3; ++pass) {
        // Frame 5 is odd and red, frame 8 is even and green. Without the cache, three passes with
        // two layers would draw six times; with it the composition draws once for frame 5 and once
        // for frame 8, and later passes must still switch to the right copy.
        source->update(a, TimeUnit(5LL, 30.0), true);
        EXPECT_EQ(readTexture(source->glTexture().id, 4, 4)[0], Rgba8(255, 0, 0, 255)) << pass;
        source->update(b, TimeUnit(8LL, 30.0), true);
        EXPECT_EQ(readTexture(source->glTexture().id, 4, 4)[0], Rgba8(0, 255, 0, 255)) << pass;
    }
    EXPECT_EQ(comp->draws, 2);
    EXPECT_EQ(source->compTextureCacheSize(), 2u);

    {
        ScopedGLRecording rec;
        // Unloading deletes the two cached copies. Their names have to differ, as the same name
        // twice would mean that one copy was freed twice and the other never.
        source->forceUnload(false);
        std::vector<int64_t> deleted;
        for (const GLCall& call : rec->callsTo("glDeleteTextures")) {
            deleted.insert(deleted.end(), call.values.begin(), call.values.end());
        }
        EXPECT_EQ(deleted.size(), 2u);
        ASSERT_EQ(deleted.size(), 2u);
        EXPECT_NE(deleted[0], deleted[1]);
        // Starts the count afresh, so that switching the cache off is judged on its own: the
        // copies are gone by now and no further deletion may follow.
        rec->clear();
        source->setCacheCompTextureForOIT(false);
        EXPECT_EQ(rec->count("glDeleteTextures"), 0u) << "nothing is deleted twice";
    }
    EXPECT_EQ(source->compTextureCacheSize(), 0u);
    // Without the cache the composition's own output is shown.
    EXPECT_EQ(source->glTexture(), comp->getOutputTexture());
}

// Played backwards, a 4 s composition at 1 s stands at 4 - 1 = 3 s. With drawing turned off the
// source still moves the composition's time and names the layer as its owner, so both are right
// before anything is drawn.
TEST_F(AVSourceTest, ReversedCompositionSourceShowsTheMirroredTime) {
    SourceWorld world;
    auto* comp = new CountingComp(world.manager.get(), "nested4s");
    comp->setCompDuration(120ul); // 4 s at 30 fps
    AVSource* source = world.source(world.manager->createCompSource(comp, "comp", ""));
    source->setPlayback(true);
    Core::RenderAVLayer* layer = world.addLayer(source);
    source->update(layer, TimeUnit(1.0, 30.0), false);
    EXPECT_NEAR(comp->currentLocalTime().seconds(), 3.0, 1e-9);
    EXPECT_EQ(comp->currentOwner(), layer);
    EXPECT_EQ(comp->draws, 0) << "drawComp false moves the time only";
}

TEST_F(AVSourceTest, OffsetAndSharedSourcesInSourceTimes) {
    SourceWorld world;
    AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
    // The offset is added to the layer's time: 0.25 becomes 1.25 and 0.5 becomes 1.5.
    video->setOffsetTime(1.0);
    Core::RenderAVLayer* a = world.addLayer(video);
    Core::RenderAVLayer* b = world.addLayer(video);
    SourceTimes times;
    video->generateSourceTime(a, TimeUnit(0.25, 30.0), times);
    video->generateSourceTime(b, TimeUnit(0.5, 30.0), times);
    // Both layers share the source, so their times collect under its one key, in the order of the
    // calls.
    ASSERT_EQ(times["v"].size(), 2u);
    EXPECT_DOUBLE_EQ(times["v"][0], 1.25);
    EXPECT_DOUBLE_EQ(times["v"][1], 1.5);
}

// update(t) asks the source manager for exactly the source time that
// generateSourceTime(t) recorded, for every mapping.
TEST_F(AVSourceTest, UpdateAsksForExactlyTheRecordedSourceTimes) {
    SourceWorld world;
    Core::SourceManager* sources = world.manager->enableSourceManager(0, nullptr);
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(cachedSourceImage("ten_" + std::to_string(i) + ".png", TestImageFormat::PNG32, 2, 2,
                                          Rgba8(i, i, i, 255)));
    }
    AVSource* video = world.source(world.manager->createAVFileSource(twoSecondVideo(), "v", "", 0.0));
    AVSource* sequence = world.source(world.manager->createImageSequenceSource(files, "s", "", 10.0));
    ASSERT_TRUE(video->isValid() && sequence->isValid());

    // The cases mix offset, looping, clip window, reversal, declared rate and a layer running
    // backwards, because the two functions must agree on every combination tried, not just on
    // plain playback.
    struct Case {
        double offset;
        int loop;
        double clipStart;
        double clipEnd;
        bool reverse;
        double declaredRate;
        bool backwardLayer;
    };
    const Case cases[] = {
        {0.0, 0, -1, -1, false, 0, false},    {0.7, 0, -1, -1, false, 0, false},
        {0.0, 1, -1, -1, false, 0, false},    {0.3, 1, 0.4, 1.1, false, 0, false},
        {0.0, 0, 0.4, 1.1, true, 0, false},   {1.3, 1, -1, -1, true, 60, false},
        {0.1, 1, 0.2, 1.9, false, 24, true},  {0.0, 0, -1, -1, true, 0, true},
    };
    // The last time lies beyond the end of the 2 s video, so clamping and looping take part as
    // well.
    const double layerTimes[] = {0.0, 0.37, 1.0, 2.9};
    for (AVSource* source : {video, sequence}) {
        // The manager keeps its loading state per medium, so the source's key has to be translated
        // into the path key first.
        const std::string pathKey = sources->pathKeyOf(source->key());
        for (const Case& c : cases) {
            for (double layerTime : layerTimes) {
                Core::JwReplaceableAssetInfo info(0.0f);
                info.loop = c.loop;
                info.clipStart = c.clipStart;
                info.clipEnd = c.clipEnd;
                source->setSourceExtraAttribute(info);
                source->setOffsetTime(c.offset);
                source->setPlayback(c.reverse);
                source->setFrameRate(c.declaredRate);
                // Everything left from the previous round is dropped: the layer, the source's GPU
                // state and the times already loaded. Otherwise the single loaded time checked
                // below could belong to an earlier case.
                world.layers.clear();
                Core::RenderAVLayer* layer = world.addLayer(source);
                layer->setStretch(c.backwardLayer ? -1.0 : 1.0);
                source->forceUnload(true);
                sources->cleanLoadSource();

                // The time is recorded first and the update follows with the same layer and layer
                // time, so any difference comes from the mapping alone.
                SourceTimes times;
                source->generateSourceTime(layer, TimeUnit(layerTime, 30.0), times);
                ASSERT_EQ(times[source->key()].size(), 1u);
                source->update(layer, TimeUnit(layerTime, 30.0), true);
                const Core::SourceManager::MediumState state = sources->mediumState(pathKey);
                ASSERT_EQ(state.loadedTimes.size(), 1u) << source->key() << " at " << layerTime;
                // Loaded times are stored as keys, so the recorded seconds are converted by the
                // same function before the comparison, which can then be exact instead of
                // approximate.
                EXPECT_EQ(state.loadedTimes[0], Core::SourceManager::timeKey(times[source->key()][0]))
                    << source->key() << " offset " << c.offset << " loop " << c.loop << " clip " << c.clipStart
                    << ".." << c.clipEnd << " reverse " << c.reverse << " rate " << c.declaredRate << " at "
                    << layerTime;
            }
        }
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
