// Host options and the engine options they become.

#include <gtest/gtest.h>

#include "host/QZEditOptions.h"
#include "host/internal/QZEditOptionsGet.h"

// Checks the host's edit options and the engine options that getOptions makes from them. A test
// sets values on the host object, converts it and reads the result through the engine's getters.
// The conversion gives a separate object, so a host value changed later needs a new call. Sizes
// pass through unscaled with the scale beside them, and the cache size turns from bytes into whole
// MiB.
TEST(QZEditOptions, DefaultsAndTheEngineOptionsTheyGive) {
    const auto options = QZEditOptions::create();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->fps(), 20);
    EXPECT_EQ(options->scale(), 100u);
    ASSERT_TRUE(options->fontFile().has_value());
    EXPECT_EQ(*options->fontFile(), "");
    EXPECT_FALSE(options->enableSourceManager());
    EXPECT_TRUE(options->enableAudioManager());
    // This is 300 x 1048576 bytes, which the engine options give as 300 further down.
    EXPECT_EQ(options->cacheSize(), 314572800);
    EXPECT_EQ(options->width(), 0);
    EXPECT_EQ(options->height(), 0);

    options->setWidth(640);
    options->setHeight(360);
    const QZEdit::QZJWOptions engine = getOptions(*options);
    EXPECT_EQ(engine.width(), 640);
    EXPECT_EQ(engine.height(), 360);
    EXPECT_EQ(engine.fps(), 20);
    EXPECT_EQ(engine.previewScale(), 100);
    EXPECT_EQ(engine.defaultFont(), "");
    EXPECT_FALSE(engine.sourceManagerEnabled());
    EXPECT_TRUE(engine.audioManagerEnabled());
    EXPECT_EQ(engine.sourceManagerCacheSize(), 300);
}

// Every value set here differs from its default, so a field the conversion dropped would show up
// as the default.
TEST(QZEditOptions, EveryFieldReachesTheEngine) {
    const auto options = QZEditOptions::create();
    options->setWidth(100);
    options->setHeight(50);
    options->setFps(30);
    options->setScale(80);
    options->setFontFile(std::string("/fonts/a.ttf"));
    options->setEnableSourceManager(true);
    options->setEnableAudioManager(false);
    // Whole MiB, rounded down.
    options->setCacheSize(5 * 1048576 + 1048575);
    const QZEdit::QZJWOptions engine = getOptions(*options);
    EXPECT_EQ(engine.fps(), 30);
    EXPECT_EQ(engine.previewScale(), 80);
    EXPECT_EQ(engine.defaultFont(), "/fonts/a.ttf");
    EXPECT_TRUE(engine.sourceManagerEnabled());
    EXPECT_FALSE(engine.audioManagerEnabled());
    // The size set was one byte short of 6 MiB, so rounding to the nearest would give 6.
    EXPECT_EQ(engine.sourceManagerCacheSize(), 5);

    // No font file leaves the engine's default alone.
    options->setFontFile(std::nullopt);
    // Compared with engine options built directly, so the test does not depend on what the
    // engine's default font is.
    EXPECT_EQ(getOptions(*options).defaultFont(), QZEdit::QZJWOptions(100, 50).defaultFont());
}

TEST(QZEditOptions, OutputSizeFollowsTheScale) {
    struct Case {
        int width, height;
        uint64_t scale;
        int outWidth, outHeight;
    };
    // Each side is size x scale / 100, floored: 1080 x 33 / 100 is 356.4 and gives 356. The last
    // row goes above 100 and enlarges, 99 to 198.
    const Case cases[] = {
        {1080, 1920, 100, 1080, 1920},
        {1080, 1920, 50, 540, 960},
        {1080, 1920, 33, 356, 633},  // 356.4 and 633.6, floored
        {1000, 1000, 7, 70, 70},     // 70.00000000000001 stays 70
        {99, 99, 200, 198, 198},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        const auto options = QZEditOptions::create();
        options->setWidth(c.width);
        options->setHeight(c.height);
        options->setScale(c.scale);
        EXPECT_EQ(options->outputWidth(), c.outWidth);
        EXPECT_EQ(options->outputHeight(), c.outHeight);
        // The engine keeps the unscaled size beside the scaled one.
        EXPECT_EQ(getOptions(*options).width(), c.width);
        EXPECT_EQ(getOptions(*options).width(true), c.outWidth);
    }
}
