// What the compositor plans before anything is encoded: the watermark layer
// tree with its opacity ramps, the music pieces every add-music form makes,
// the tracks and volumes of the composition, and the quality presets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postprocess/QZVideoCompositor.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

using Orvane::Test::ScopedTempDir;
using Orvane::Test::TestVideoParams;

namespace {

// Rounds to a timescale of a millionth of a second, fine enough that the whole and tenth seconds
// used below carry over exactly.
MediaTime mediaSeconds(double s) {
    return MediaTime::fromSeconds(s, 1000000);
}

// The second argument is a length, not an end: mediaRange(8, 5) runs from 8 s to 13 s.
MediaTimeRange mediaRange(double start, double duration) {
    return MediaTimeRange(mediaSeconds(start), mediaSeconds(duration));
}

// Paints solid blue by setting bytes 0 and 3 of a BGRA pixel; green and red stay as the caller's
// buffer holds them. The layer's contents are RGBA, so this blue must turn up there at byte 2.
class FixedView : public QZWatermarkView {
public:
    QZSize size() const override { return QZSize{4, 2}; }
    void render(uint8_t* bgra, int width, int height, int stride) const override {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows are stepped by stride, not by width * 4, because a row may be padded.
                uint8_t* p = bgra + y * stride + x * 4;
                p[0] = 255; // blue
                p[3] = 255;
            }
        }
    }
};

class CompositorPlanTest : public ::testing::Test {
protected:
    // A video of `seconds` at 25 fps (64 x 48), with `audioStreams` tones.
    std::unique_ptr<QZVideoCompositor> compositor(double seconds, int audioStreams = 0, double fps = 25) {
        TestVideoParams params;
        params.fps = fps;
        // Adding 0.5 rounds to the nearest frame, where a plain cast would lose one if the product
        // fell just under a whole number. 10.05 s at 20 fps gives 201 frames.
        params.frames = static_cast<int>(seconds * fps + 0.5);
        params.withAudio = audioStreams > 0;
        params.audioStreams = audioStreams > 0 ? audioStreams : 1;
        // The counter is shared with music(), so a test can make several inputs and tones without
        // one overwriting another.
        const std::string path = dir.file("in" + std::to_string(++made) + ".mp4");
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params));
        return QZVideoCompositor::create(path, dir.file("out.mp4"));
    }

    // A tone of that length (WAV).
    std::string music(double seconds) {
        const std::string path = dir.file("music" + std::to_string(++made) + ".wav");
        EXPECT_TRUE(Orvane::Test::writeTestAudio(path, seconds));
        return path;
    }

    // One planned stretch of music: where it starts in the output, where it starts in the music
    // file, and how long it plays. {8, 0, 2} plays the file's first 2 s from 8 s of the output.
    struct Piece {
        double at;
        double from;
        double length;
    };

    // Joins the compositor's parallel lists by index. mMusics sets the count, so the start times
    // and ranges must have an entry for each music.
    static std::vector<Piece> pieces(const QZVideoCompositor& c) {
        std::vector<Piece> list;
        for (size_t i = 0; i < c.mMusics.size(); ++i) {
            list.push_back(Piece{c.mMusicStartTimes[i].seconds(), c.mMusicTimeRanges[i].start.seconds(),
                                 c.mMusicTimeRanges[i].duration.seconds()});
        }
        return list;
    }

    static void expectPieces(const QZVideoCompositor& c, const std::vector<Piece>& expected,
                             const char* label) {
        const std::vector<Piece> got = pieces(c);
        // Stops before the loop could read past the shorter list. ASSERT leaves this helper alone,
        // so the calling test still runs on to its next case.
        ASSERT_EQ(got.size(), expected.size()) << label;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].at, expected[i].at, 0.002) << label << " piece " << i;
            EXPECT_NEAR(got[i].from, expected[i].from, 0.002) << label << " piece " << i;
            EXPECT_NEAR(got[i].length, expected[i].length, 0.002) << label << " piece " << i;
        }
    }

    ScopedTempDir dir{"orvane-compose-plan"};
    int made = 0;
};

} // namespace

TEST_F(CompositorPlanTest, WatermarkRangesBecomeOpacityRamps) {
    auto c = compositor(10);
    ASSERT_NE(c, nullptr);
    const struct {
        MediaTimeRange range;
        // Fractions of the 10 s output: full opacity from the start to the end of the range, with
        // a ramp of 0.004, or 0.04 s, on either side. For 2 s to 5 s that is 0.2 and 0.5, ramping
        // from 0.196 and until 0.504. Ramps may reach below 0 or beyond 1.
        std::vector<double> keyTimes; // empty: always visible
    } cases[] = {
        {mediaRange(2, 3), {0.196, 0.2, 0.5, 0.504}},
        {mediaRange(8, 5), {0.796, 0.8, 1.0, 1.004}},  // cut at the output's end
        {mediaRange(0, 10), {}},                       // the full range
        {mediaRange(0, 4), {-0.004, 0.0, 0.4, 0.404}}, // from 0 but shorter: animated
    };
    for (const auto& entry : cases) {
        c->addWatermark(dir.file("missing.png"), entry.range);
    }
    VideoComposition composition;
    c->setupWatermarkLayers(composition);
    ASSERT_NE(composition.parentLayer, nullptr);
    // The video layer comes first and the layer holding the watermarks after it, so that they are
    // drawn over the picture.
    ASSERT_EQ(composition.parentLayer->sublayers().size(), 2u);
    EXPECT_EQ(composition.parentLayer->sublayers()[0], composition.videoLayer);
    const auto& layers = c->mWatermarkLayer->sublayers();
    ASSERT_EQ(layers.size(), 4u);
    for (size_t i = 0; i < layers.size(); ++i) {
        // The key carries the layer's place among all watermarks. The full-range layer has no
        // animation but still uses up its number, so the one after it is alpha_3.
        const KeyframeAnimation* animation = layers[i]->animationForKey("alpha_" + std::to_string(i));
        if (cases[i].keyTimes.empty()) {
            EXPECT_EQ(animation, nullptr) << i;
            EXPECT_FLOAT_EQ(layers[i]->opacityAt(5.0), 1.0f);
            continue;
        }
        ASSERT_NE(animation, nullptr) << i;
        EXPECT_EQ(animation->keyPath, "opacity");
        // The values pair with the key times: for the first case 0 at 0.196, 1 at 0.2, 1 at 0.5
        // and 0 at 0.504.
        EXPECT_EQ(animation->values, (std::vector<double>{0, 1, 1, 0}));
        EXPECT_DOUBLE_EQ(animation->duration, 10.0);
        EXPECT_FALSE(animation->removedOnCompletion);
        ASSERT_EQ(animation->keyTimes.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(animation->keyTimes[k], cases[i].keyTimes[k], 1e-9) << i << " key " << k;
        }
        // The layer's own opacity is 0, so the animation alone makes it visible.
        EXPECT_FLOAT_EQ(layers[i]->opacity, 0.0f);
        EXPECT_EQ(layers[i]->contents, nullptr) << "a missing file gives a layer without contents";
    }
}

TEST_F(CompositorPlanTest, MixedWatermarksUseTheirOwnListsInOrder) {
    auto c = compositor(4);
    ASSERT_NE(c, nullptr);
    const std::string red = dir.file("red.png");
    const std::string green = dir.file("green.png");
    using Orvane::Test::Rgba8;
    ASSERT_TRUE(Orvane::Test::writeTestImage(red, Orvane::Test::TestImageFormat::PNG32, 8, 8, [](int, int) {
        return Rgba8{255, 0, 0, 255};
    }));
    ASSERT_TRUE(Orvane::Test::writeTestImage(green, Orvane::Test::TestImageFormat::PNG32, 8, 8, [](int, int) {
        return Rgba8{0, 255, 0, 255};
    }));
    c->addWatermark(red, mediaRange(1, 1));
    // The view stands between two files, so an index shared by both kinds would go wrong here:
    // green is the third watermark but the second file.
    c->addViewWatermark(std::make_shared<FixedView>(), mediaRange(1, 1));
    c->addWatermark(green, mediaRange(1, 1));
    VideoComposition composition;
    c->setupWatermarkLayers(composition);
    const auto& layers = c->mWatermarkLayer->sublayers();
    ASSERT_EQ(layers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(layers[i]->animationForKey("alpha_" + std::to_string(i)), nullptr) << i;
        // The checks below read through contents, so a null pointer has to end the test here.
        ASSERT_NE(layers[i]->contents, nullptr) << i;
        EXPECT_TRUE(layers[i]->masksToBounds);
    }
    // Premultiplied RGBA: file 0 red, the view blue, file 1 green.
    EXPECT_EQ((*layers[0]->contents)[0], 255);
    EXPECT_EQ((*layers[1]->contents)[2], 255);
    EXPECT_EQ((*layers[2]->contents)[1], 255);
    // The later image lies on top.
    std::vector<uint8_t> frame(64 * 48 * 4, 0);
    // 1.5 s is the middle of the range 1 s to 2 s, where all three watermarks are fully opaque and
    // overlap at the first pixel. Green on top makes byte 1 255; with red or blue on top it would
    // be 0.
    composition.parentLayer->render(frame.data(), 64, 48, 1.5, composition.videoLayer.get());
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 255);
}

TEST_F(CompositorPlanTest, NoWatermarkNoAnimationTool) {
    auto c = compositor(2);
    ASSERT_NE(c, nullptr);
    MediaComposition composition;
    // The output composition is built in this step. Without watermarks it gets no layer tree, but
    // it still takes the input's 25 fps.
    c->setupVideoTrack(composition);
    ASSERT_NE(c->mOutputVideoComposition, nullptr);
    EXPECT_EQ(c->mOutputVideoComposition->parentLayer, nullptr);
    EXPECT_EQ(c->mOutputVideoComposition->frameRate, 25);
}

TEST_F(CompositorPlanTest, MusicFormsReduceToPieces) {
    const std::string four = music(4);
    const std::string three = music(3);
    const std::string five = music(5);
    const std::string twenty = music(20);
    {
        auto c = compositor(10);
        c->addMusic(four);
        // The plan spans the whole 10 s output although the file lasts 4 s. The cut to the real
        // length comes in setupMusicTracks, whose track ends at 4 s.
        expectPieces(*c, {{0, 0, 10}}, "addMusic");
        EXPECT_EQ(c->mVolumes, (std::vector<float>{1.0f}));
        MediaComposition composition;
        c->setupMusicTracks(composition);
        ASSERT_EQ(composition.tracks().size(), 1u);
        EXPECT_NEAR(composition.tracks()[0]->end().seconds(), 4.0, 0.01)
            << "cut to the file's length at export";
    }
    {
        auto c = compositor(10);
        c->addRepeatMusic(four, 0.5f);
        // Two full rounds reach 8 s, and the third is cut to the 2 s that remain.
        expectPieces(*c, {{0, 0, 4}, {4, 0, 4}, {8, 0, 2}}, "repeat 4 s on 10 s");
    }
    {
        // 20 fps makes 10.05 s a whole 201 frames; 25 fps would need 251.25. After two rounds of 5
        // s, 0.05 s is left, too short for a piece.
        auto c = compositor(10.05, 0, 20);
        c->addRepeatMusic(five, 1.0f);
        expectPieces(*c, {{0, 0, 5}, {5, 0, 5}}, "repeat 5 s on 10.05 s: the short last piece goes");
    }
    {
        auto c = compositor(10);
        // A zero duration means no limit: the output range runs from 2 s to the end, and the music
        // range covers the whole file. Looped, 3 s pieces start at 2, 5 and 8 s, the last cut to 2
        // s.
        c->addMusic(three, mediaRange(2, 0), mediaRange(0, 0), 1.0f, true);
        expectPieces(*c, {{2, 0, 3}, {5, 0, 3}, {8, 0, 2}}, "general, looped");
    }
    {
        auto c = compositor(10);
        c->addMusic(three, mediaRange(2, 0), mediaRange(0, 0), 1.0f, false);
        expectPieces(*c, {{2, 0, 3}}, "general, once");
    }
    {
        auto c = compositor(10);
        // The output range is the limit here: of 20 s of music, 5 s are used.
        c->addMusic(twenty, mediaRange(0, 5), mediaRange(0, 0), 1.0f, false);
        expectPieces(*c, {{0, 0, 5}}, "long music on a short output range");
    }
    {
        auto c = compositor(10);
        // The limit itself is excluded: 1000/10000 is exactly 0.1 s and is dropped, while
        // 1001/10000 lies just above it and stays.
        c->addMusic(four, mediaSeconds(0), MediaTimeRange(mediaSeconds(0), MediaTime(1000, 10000)), 1.0f);
        c->addMusic(four, mediaSeconds(0), MediaTimeRange(mediaSeconds(0), MediaTime(1001, 10000)), 1.0f);
        expectPieces(*c, {{0, 0, 0.1001}}, "0.1 s dropped, 0.1001 s kept");
        c->addRepeatMusic(dir.file("none.wav"), 1.0f);
        c->addMusic(dir.file("none.wav"), mediaRange(0, 0), mediaRange(0, 0), 1.0f, true);
        // The one entry is the 0.1001 s piece from above, so neither the repeat form nor the
        // looped form added the missing file.
        EXPECT_EQ(c->mMusics.size(), 1u) << "a file without sound adds nothing";
    }
}

TEST_F(CompositorPlanTest, InputSoundAndMusicVolumes) {
    const std::string four = music(4);
    {
        // Volume 0 leaves the input's sound out; silent music still plays.
        auto c = compositor(4, 1);
        c->setSourceVolume(0);
        c->addMusic(four, mediaSeconds(0), mediaRange(0, 4), 0.0f);
        MediaComposition composition;
        c->setupMusicTracks(composition);
        // The input has a tone, so a single track shows that volume 0 removed it, and the path
        // shows that the track left is the music.
        ASSERT_EQ(composition.tracks().size(), 1u);
        EXPECT_EQ(composition.tracks()[0]->segments[0].path, four);
        ASSERT_EQ(c->mAudioMix->inputParameters.size(), 1u);
        EXPECT_FLOAT_EQ(c->mAudioMix->inputParameters[0].volume, 0.0f);
    }
    {
        // Two input tracks: the music's volume is the third entry.
        auto c = compositor(4, 2);
        c->addMusic(four, mediaSeconds(0), mediaRange(0, 4), 0.3f);
        // Set after the music was added, the source volume must change the input's entries and
        // leave the music's 0.3 alone.
        c->setSourceVolume(0.5f);
        EXPECT_EQ(c->mVolumes, (std::vector<float>{0.5f, 0.5f, 0.3f}));
        MediaComposition composition;
        c->setupMusicTracks(composition);
        ASSERT_EQ(c->mAudioMix->inputParameters.size(), 3u);
        // Each input stream gets its own track ahead of the music, so track 1 reads stream 1, and
        // the mix parameters follow the order of mVolumes.
        EXPECT_EQ(composition.tracks()[1]->segments[0].stream, 1);
        EXPECT_FLOAT_EQ(c->mAudioMix->inputParameters[2].volume, 0.3f);
    }
    {
        auto c = compositor(2);
        MediaComposition composition;
        c->setupMusicTracks(composition);
        EXPECT_EQ(c->mAudioMix, nullptr) << "no sound at all: no audio mix";
    }
}

TEST(CompositorPresets, QualityPicksThePreset) {
    EXPECT_EQ(QZVideoCompositor::getPreset(0), AssetExport::Preset::Low);
    EXPECT_EQ(QZVideoCompositor::getPreset(1), AssetExport::Preset::Medium);
    EXPECT_EQ(QZVideoCompositor::getPreset(2), AssetExport::Preset::Highest);
    EXPECT_EQ(QZVideoCompositor::getPreset(3), AssetExport::Preset::Passthrough);
    // Numbers outside 0 to 3, negative ones too, fall back to Medium.
    EXPECT_EQ(QZVideoCompositor::getPreset(7), AssetExport::Preset::Medium);
    EXPECT_EQ(QZVideoCompositor::getPreset(-1), AssetExport::Preset::Medium);
}
