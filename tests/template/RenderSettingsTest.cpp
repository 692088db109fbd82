// Render settings: resolution-ratio conversions, the media metadata cache and
// the process-wide font registry.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "TemplateTestUtil.h"
#include "shape/Path.h"
#include "shape/Shape.h"
#include "template/RenderSettings.h"
#include "template/TransformManager.h"

using namespace Orvane::Core;

namespace {

// The trailing slash lets file names be appended directly. The registry's answers are compared
// with these joined paths as plain strings, so a file must be looked for under the same spelling
// it was registered with.
const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

// The font registry is static and therefore shared by all tests in the process, so each test
// starts and ends with clearFonts(). That call drops the registered files but not a default chosen
// with setDefaultFont(), which lives on into later tests.
class RenderSettingsFontTest : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the test body is not run, while TearDown still is. One
        // file stands for the whole package; the other faces are not looked for separately.
        if (!std::filesystem::exists(kFonts + "DejaVuSans.ttf"))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
        RenderSettings::clearFonts();
    }
    void TearDown() override { RenderSettings::clearFonts(); }
};

} // namespace

TEST(RenderSettingsTest, DefaultsAndCopies) {
    RenderSettings settings;
    EXPECT_FALSE(settings.isNeedInterpolate());
    EXPECT_TRUE(settings.isAudioEnabled());
    EXPECT_FALSE(settings.isSourceCacheEnabled());
    EXPECT_EQ(settings.getSourceCacheSize(), 314572800);
    EXPECT_FALSE(settings.isLoopAsset());
    EXPECT_EQ(settings.resolutionRatio(), 100);

    settings.setAudioEnable(false);
    settings.enableSourceCache(true);
    settings.setSourceCacheSize(1000);
    settings.setLoopAsset(true);
    settings.setResolutionRatio(50);
    // The metadata describes no real file: only the width is set, and the path serves purely as a
    // key.
    VideoSourceMetadata meta;
    meta.mWidth = 320;
    settings.addVideoSourceMetadata("/m/a.mp4", meta);
    RenderSettings copy(settings);
    // Declared first and assigned on its own line on purpose: "RenderSettings assigned = settings"
    // would call the copy constructor again and leave the assignment operator untested.
    RenderSettings assigned;
    assigned = settings;
    for (const RenderSettings* s : {&copy, &assigned}) {
        EXPECT_FALSE(s->isAudioEnabled());
        EXPECT_TRUE(s->isSourceCacheEnabled());
        EXPECT_EQ(s->getSourceCacheSize(), 1000);
        EXPECT_TRUE(s->isLoopAsset());
        EXPECT_EQ(s->resolutionRatio(), 50);
        // ASSERT rather than EXPECT, because the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(s->findMetadataByName("/m/a.mp4").has_value());
        EXPECT_EQ(s->findMetadataByName("/m/a.mp4")->mWidth, 320);
    }
    settings.removeVideoSourceMetadata("/m/a.mp4");
    EXPECT_FALSE(settings.findMetadataByName("/m/a.mp4").has_value());
    EXPECT_TRUE(copy.findMetadataByName("/m/a.mp4").has_value()); // copies own their cache
    copy.clearVideoSourceMetadata();
    EXPECT_FALSE(copy.findMetadataByName("/m/a.mp4").has_value());
}

TEST(RenderSettingsTest, ResolutionRatioConversions) {
    // Whole numbers give value * ratio / 100 rounded down, not towards zero: 101 at 50 is 50.5 and
    // gives 50, while -3 at 75 is -2.25 and gives -3. The product needs more than 32 bits, as
    // 2000000000 * 50 is 100000000000 although the result fits an int again. Ratios above 100
    // enlarge: 3 at 150 is 4.5, hence 4.
    struct Case {
        int ratio, in, out;
    } cases[] = {{50, 101, 50},
                 {50, 100, 50},
                 {33, 300, 99},
                 {33, 10, 3},
                 {100, 12345, 12345},
                 {100, -7, -7},
                 {50, 2000000000, 1000000000},
                 {150, 3, 4},
                 {75, -3, -3}};
    RenderSettings settings;
    for (const Case& c : cases) {
        settings.setResolutionRatio(c.ratio);
        EXPECT_EQ(settings.convertByResolutionRatio(c.in), c.out) << c.ratio << " " << c.in;
    }
    settings.setResolutionRatio(50);
    // The argument type picks the overload: the float form keeps the fraction that the int form
    // drops for the same 101.
    EXPECT_FLOAT_EQ(settings.convertByResolutionRatio(101.0f), 50.5f);
    EXPECT_EQ(settings.convertByResolutionRatio(Vec2(10.0f, 3.0f)), Vec2(5.0f, 1.5f));
    // Integer vectors follow the integer rule for each component, so 3 becomes 1 here where the
    // float vector above gives 1.5.
    EXPECT_EQ(settings.convertByResolutionRatio(Vec2i(10, 3)), Vec2i(5, 1));

    // Only the last two members, the translation, depend on the resolution: 40 becomes 20 and -20
    // becomes -10. The four linear members are ratios between coordinates and must come through
    // unchanged.
    const Affine a(2.0f, 0.5f, 0.25f, 3.0f, 40.0f, -20.0f);
    const Affine converted = settings.convertByResolutionRatio(a);
    EXPECT_EQ(converted, Affine(2.0f, 0.5f, 0.25f, 3.0f, 20.0f, -10.0f));

    // Composition space: the translation column is scaled.
    Mat4 m(true);
    m.compose(Vec3(5, 5, 0), Vec3(100, 60, 8), Quaternion(Vec3(0, 0, 1), 0.5f), Vec3(2, 2, 1));
    // The expectation is derived from the composed matrix by halving elements 12 to 14, so
    // rotation and scale have to stay as they were. Depth is scaled along with x and y.
    Mat4 expected = m;
    expected.m[12] *= 0.5f;
    expected.m[13] *= 0.5f;
    expected.m[14] *= 0.5f;
    const Mat4 composition = settings.convertByResolutionRatio(m, 200, 100, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(composition.m[i], expected.m[i], 1e-4f);
    // GL space: through composition coordinates of the unscaled size and back
    // at the scaled size.
    const Mat4 gl = settings.convertByResolutionRatio(
        TransformManager::ConvertCoordinateFrom2DTo3D(m, 200, 100), 200, 100, false);
    // The scaled frame is 100 x 50, half of 200 x 100. Converting the already halved composition
    // matrix at that size must match what the GL branch gets from the unscaled GL matrix.
    const Mat4 glExpected = TransformManager::ConvertCoordinateFrom2DTo3D(expected, 100, 50);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(gl.m[i], glExpected.m[i], 1e-3f);
    settings.setResolutionRatio(100);
    // At ratio 100 the matrix must come back untouched, hence the exact comparison: a trip through
    // the other coordinate system and back could already change the last bits.
    const Mat4 same = settings.convertByResolutionRatio(m, 200, 100, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(same.m[i], m.m[i]);

    Shape shape;
    shape.appendPath(Path::line(Vec2(10, 20), Vec2(30, 40)));
    // The shape is changed in place and the same pointer is returned, so the order of these checks
    // matters: ratio 100 must leave the points alone before ratio 50 halves them, and a second
    // call at 50 would halve them again.
    EXPECT_EQ(settings.convertByResolutionRatio(&shape), &shape);
    EXPECT_EQ(shape.getPaths()[0]->getLastPoint(), Vec2(30, 40));
    settings.setResolutionRatio(50);
    EXPECT_EQ(settings.convertByResolutionRatio(&shape), &shape);
    EXPECT_EQ(shape.getPaths()[0]->getFirstPoint(), Vec2(5, 10));
    EXPECT_EQ(shape.getPaths()[0]->getLastPoint(), Vec2(15, 20));
    // A null shape is passed through as null. The cast is there to select the Shape overload.
    EXPECT_EQ(settings.convertByResolutionRatio(static_cast<Shape*>(nullptr)), nullptr);
}

TEST(RenderSettingsTest, MetadataIsProbedOncePerPath) {
    TemplateTest::TempDir dir;
    const std::string video = dir.file("clip.mp4");
    const std::string gif = dir.file("anim.gif");
    ASSERT_TRUE(TemplateTest::makeVideo(video, 2.0));
    ASSERT_TRUE(TemplateTest::makeGif(gif));
    RenderSettings settings;
    // findMetadataByName only looks into the cache, so it finds nothing before the first probe.
    // findVideoMetaData and findGifMetaData open the file on a miss and keep the answer.
    EXPECT_FALSE(settings.findMetadataByName(video).has_value());
    VideoSourceMetadata meta = settings.findVideoMetaData(video);
    EXPECT_TRUE(meta.mHasVideo);
    // The clip runs at 10 frames per second, so the tolerance allows the container to be off by
    // one frame of 0.1 s and a little more.
    EXPECT_NEAR(meta.getDurationInSeconds(), 2.0, 0.11);
    VideoSourceMetadata gifMeta = settings.findGifMetaData(gif);
    EXPECT_TRUE(gifMeta.mHasVideo);
    EXPECT_EQ(gifMeta.mWidth, 32);
    // Ten frames of 0.1 s each make 1.0 s; the tolerance of half a frame would show a frame
    // missing from the sum.
    EXPECT_NEAR(gifMeta.getDurationInSeconds(), 1.0, 0.05);

    // Gone from disk, still answered from the cache; a fresh cache probes again.
    std::filesystem::remove(video);
    std::filesystem::remove(gif);
    EXPECT_NEAR(settings.findVideoMetaData(video).getDurationInSeconds(), 2.0, 0.11);
    EXPECT_EQ(settings.findGifMetaData(gif).mWidth, 32);
    RenderSettings fresh;
    // The new object shares no cache with the first, so it has to try the removed file. The
    // outcome is metadata without video rather than an error.
    EXPECT_FALSE(fresh.findVideoMetaData(video).mHasVideo);
    EXPECT_TRUE(fresh.findMetadataByName(video).has_value()); // the failed probe is kept too
}

TEST(RenderSettingsTest, MetadataCacheFromSeveralThreads) {
    RenderSettings settings;
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&settings, &found, t] {
            for (int i = 0; i < 300; ++i) {
                // Seven paths are shared by the four threads, each starting one further on: at i =
                // 6 thread 0 uses path 6 and thread 1 path 0. The threads thus keep meeting on the
                // same entries.
                const std::string path = "/m/" + std::to_string((i + t) % 7) + ".mp4";
                VideoSourceMetadata meta;
                meta.mWidth = i;
                settings.addVideoSourceMetadata(path, meta);
                // Another thread may remove the path between the insertion and this lookup, so a
                // miss is legitimate. That is why only a count above zero is demanded at the end,
                // not all 1200 hits.
                if (settings.findMetadataByName(path)) ++found;
                if (i % 50 == 0) settings.removeVideoSourceMetadata(path);
                // Copying reads the whole cache while other threads insert and remove, so the copy
                // constructor has to be synchronised with them as well.
                RenderSettings copy(settings);
            }
        });
    }
    // The threads hold references to settings and found, so they must be joined before either is
    // read for the result or goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(found.load(), 0);
}

TEST_F(RenderSettingsFontTest, RegistersFontsOnceAndFindsThem) {
    TemplateTest::LogCapture log;
    // With nothing registered and no default set so far in the process, both lookups answer with
    // an empty string, and the log tells that no font is set.
    EXPECT_EQ(RenderSettings::findFontByFontName("DejaVu Sans", "Book", ""), "");
    EXPECT_EQ(RenderSettings::getDefaultFont(), "");
    EXPECT_NE(log.stop().find("RenderSettings: Font not set"), std::string::npos);

    const std::string sans = kFonts + "DejaVuSans.ttf";
    const std::string bold = kFonts + "DejaVuSans-Bold.ttf";
    EXPECT_TRUE(RenderSettings::loadFontFile(sans));
    EXPECT_FALSE(RenderSettings::loadFontFile(sans)); // nothing new the second time
    RenderSettings::loadFontFiles({bold, kFonts + "DejaVuSerif.ttf"});
    // The repeated load of the first file added nothing, so one file plus two makes three.
    EXPECT_EQ(RenderSettings::getFontLength(), 3);
    EXPECT_EQ(RenderSettings::getDefaultFont(), sans); // no default: the first file

    EXPECT_EQ(RenderSettings::findFontByFileName("DejaVuSans-Bold.ttf"), bold);
    EXPECT_EQ(RenderSettings::findFontByFileName("Other.ttf"), "");
    EXPECT_EQ(RenderSettings::findFontByFontName("DejaVu Sans", "Bold", ""), bold);
    EXPECT_EQ(RenderSettings::findFontByFontName("DejaVu Sans", "Book", ""), sans);
    // When the family is unknown, the third argument is tried as a file name without its
    // extension.
    EXPECT_EQ(RenderSettings::findFontByFontName("Nope", "Book", "DejaVuSans-Bold"), bold);
    // An empty family ends the search at once: the result is empty although the file name given
    // would match a registered font.
    EXPECT_EQ(RenderSettings::findFontByFontName("", "Book", "DejaVuSans-Bold"), "");
    EXPECT_EQ(RenderSettings::findFontByFontName("Nope", "Book", ""), "");
    // A style the family lacks gives its first style in name order.
    EXPECT_EQ(RenderSettings::findFontByFontName("DejaVu Sans", "Italic", ""), bold);

    RenderSettings::setDefaultFont(sans); // already registered: not the default
    EXPECT_EQ(RenderSettings::getDefaultFont(), sans);
    const std::string mono = kFonts + "DejaVuSansMono.ttf";
    RenderSettings::setDefaultFont(mono);
    EXPECT_EQ(RenderSettings::getDefaultFont(), mono);
    RenderSettings::clearFonts();
    EXPECT_EQ(RenderSettings::getFontLength(), 0);
    EXPECT_EQ(RenderSettings::getDefaultFont(), mono); // clearing keeps the default
}

TEST_F(RenderSettingsFontTest, AFamilyWithoutAStyleGivesItsRegularFace) {
    // Whatever the order of registration; "Bold" comes first by name.
    const std::string sans = kFonts + "DejaVuSans.ttf";
    const std::string bold = kFonts + "DejaVuSans-Bold.ttf";
    const std::string oblique = kFonts + "DejaVuSans-Oblique.ttf";
    const std::string boldOblique = kFonts + "DejaVuSans-BoldOblique.ttf";
    const std::string light = kFonts + "DejaVuSans-ExtraLight.ttf";
    const std::string condensed = kFonts + "DejaVuSansCondensed.ttf";
    const struct {
        std::vector<std::string> files;
        std::string regular;
    } cases[] = {
        {{bold, sans}, sans},
        {{sans, bold}, sans},
        {{boldOblique, light, condensed, oblique, bold, sans}, sans},
        {{bold, condensed}, condensed}, // a narrower regular beats a bold
        {{bold, light}, light},         // weight 200 lies nearer 400 than 700
        {{boldOblique, bold}, bold},    // upright before italic
        {{oblique}, oblique},
    };
    // The registry must be emptied for each case. Otherwise the sans face of the first case would
    // still be there and win over the condensed one expected later. The empty style in the lookup
    // is what asks for the regular face.
    for (const auto& c : cases) {
        RenderSettings::clearFonts();
        RenderSettings::loadFontFiles(c.files);
        EXPECT_EQ(RenderSettings::findFontByFontName("DejaVu Sans", "", ""), c.regular) << c.files.front();
    }
    // A style the family lacks still gives its first style by name.
    EXPECT_EQ(RenderSettings::findFontByFontName("DejaVu Sans", "Italic", ""),
              kFonts + "DejaVuSans-Oblique.ttf");
}

TEST_F(RenderSettingsFontTest, FoldersAndFilesThatAreNotFonts) {
    TemplateTest::TempDir dir;
    std::filesystem::create_directories(dir.file("a/b"));
    std::filesystem::copy_file(kFonts + "DejaVuSansMono.ttf", dir.file("a/b/mono.ttf"));
    TemplateTest::writeFile(dir.file("a/readme.txt"), "not a font");
    TemplateTest::writeFile(dir.file("a/.hidden.ttf"), "hidden");
    // Opened as files, a FIFO would wait for a writer for ever and a device
    // never end; a sparse 2 GB file is looked into, not read.
    ASSERT_EQ(::mkfifo(dir.file("a/pipe.ttf").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("a/zero.ttf"));
    TemplateTest::writeFile(dir.file("a/huge.ttf"), "");
    // The shift is done in uintmax_t because 2 << 30 is 2147483648, one more than a 32-bit int can
    // hold.
    std::filesystem::resize_file(dir.file("a/huge.ttf"), std::uintmax_t{2} << 30);
    TemplateTest::LogCapture log;
    // The walk goes into subfolders: the only real font lies one level down, in a/b.
    RenderSettings::loadFontFromFolder(dir.file("a"));
    const std::string text = log.stop();
    EXPECT_EQ(RenderSettings::getFontLength(), 1);
    EXPECT_EQ(RenderSettings::findFontByFileName("mono.ttf"), dir.file("a/b/mono.ttf"));
    // The hidden file is not in this list: that it is not registered shows only in the count of
    // one above.
    for (const char* name : {"readme.txt", "pipe.ttf", "zero.ttf", "huge.ttf"}) {
        EXPECT_NE(text.find("RenderSettings: Failed to load font:" + dir.file("a/") + name), std::string::npos)
            << name;
    }
    EXPECT_FALSE(RenderSettings::loadFontFile(dir.file("missing.ttf")));
    RenderSettings::loadSystemFont();
    EXPECT_EQ(RenderSettings::getFontLength(), 1);
}

TEST_F(RenderSettingsFontTest, RegistryFromSeveralThreads) {
    const std::vector<std::string> files = {kFonts + "DejaVuSans.ttf", kFonts + "DejaVuSans-Bold.ttf",
                                            kFonts + "DejaVuSerif.ttf", kFonts + "DejaVuSansMono.ttf"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&files, t] {
            for (int i = 0; i < 20; ++i) {
                // Over 20 rounds each thread asks for each of the four files five times, so every
                // file is offered 20 times in all and only one of these calls may add it.
                RenderSettings::loadFontFile(files[static_cast<size_t>((i + t) % 4)]);
                // What the lookups return depends on timing, so it is ignored; they are here to
                // read the registry while other threads write to it.
                RenderSettings::findFontByFontName("DejaVu Sans", "Bold", "");
                RenderSettings::getDefaultFont();
                RenderSettings::findFontByFileName("DejaVuSerif.ttf");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(RenderSettings::getFontLength(), 4); // each file registered exactly once
}
