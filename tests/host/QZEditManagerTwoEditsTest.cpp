// Two edits in one host process: what one keeps between frames never takes
// from what the other draws. Each keeps its texts in a keeper of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ExportFixture.h"

namespace Orvane {
namespace Test {
namespace {

constexpr int kTwoEditsSide = 64;
constexpr int kTwoEditsFps = 10;

struct TextShown {
    std::string content;
    double size;
    double stroke;
};

// A 64 x 64 edit of two frames: a text track of each description at the centre,
// white on the black background, with a blue stroke.
std::string textEdit(const std::vector<TextShown>& texts) {
    std::string tracks;
    std::string ids;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string id = "t" + std::to_string(i);
        tracks += std::string(i == 0 ? "" : ",") + R"({"type":2,"base":{"id":")" + id +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":0.2,"mat":[32,32,1.0,1.0,0.0,1.0]},)" +
                  R"("text_o":{"t_attr":{"cont":")" + texts[i].content +
                  R"(","f_color":4294967295,"f_size":)" + std::to_string(texts[i].size) + R"(,"s_width":)" +
                  std::to_string(texts[i].stroke) + R"(,"s_color":4278190335},"t_anims":{"t_anims":[]}}})";
        ids += std::string(i == 0 ? "" : ",") + "\"" + id + "\"";
    }
    return R"({"options":{"width":64,"height":64,"fps":10},"composite":[],"base":{"dur_f":2,"tracks":[)" +
           tracks + R"(],"groups":[{"id":"g","tracks":[)" + ids + "]}]}}";
}

class QZEditManagerTwoEditsTest : public ExportFixture {
protected:
    // Exports the fixture's manager and gives the pictures of the file.
    DecodedVideo exportPictures() {
        delegate = std::make_shared<ExportDelegate>();
        manager->setDelegate(delegate);
        EXPECT_TRUE(manager->startRender());
        EXPECT_TRUE(waitForEnd());
        settle();
        EXPECT_EQ(delegate->count("finished"), 1u) << "failed: " << delegate->count("failed");
        return delegate->paths().empty() ? DecodedVideo() : decodeVideo(delegate->paths().front());
    }
};

} // namespace

// Texts shared one budget of 512 MiB per process: while one edit held its
// large texts, another's export of a single "Hi" came out blank and still
// reported success. Each edit now keeps its texts in its own keeper.
TEST_F(QZEditManagerTwoEditsTest, EachExportsWhatItExportsAlone) {
    // "Hi" with a stroke of 1000: an atlas of some 33 MiB.
    const std::string hi = textEdit({{"Hi", 40.0, 1000.0}});
    openDocument(kTwoEditsSide, kTwoEditsSide, kTwoEditsFps, hi);
    const DecodedVideo alone = exportPictures();
    manager.reset();
    ASSERT_EQ(alone.pictures.size(), 2u);
    // The blue of the stroke of "Hi" covers most of the black frame.
    int lit = 0;
    for (uint8_t luma : alone.pictures.front().y) {
        lit += luma > 30 ? 1 : 0;
    }
    ASSERT_GT(lit, kTwoEditsSide * kTwoEditsSide / 2);

    // The other edit: texts whose strokes of 1000 and 500 make atlases of
    // 62 and 16 MiB, 530 MiB in all, drawn at its first frame and kept.
    std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
    options->setWidth(kTwoEditsSide);
    options->setHeight(kTwoEditsSide);
    options->setFps(kTwoEditsFps);
    std::shared_ptr<QZEditManager> other = QZEditManager::create(options);
    ASSERT_NE(other, nullptr);
    auto otherCapture = std::make_shared<Platform::CapturePresenter>();
    other->getPlayerView()->setPresenter(otherCapture);
    ASSERT_TRUE(QZEditManagerAccess::loadDocument(*other, textEdit({{"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 1000.0},
                                                                    {"abc", 10.0, 500.0},
                                                                    {"abc", 10.0, 500.0},
                                                                    {"abc", 10.0, 500.0},
                                                                    {"abc", 10.0, 500.0}})));
    ASSERT_TRUE(other->seek(0.05f));
    // The wide stroke covers its whole frame in blue.
    const Platform::CapturePresenter::Frame shown = otherCapture->lastFrame();
    ASSERT_EQ(shown.width, kTwoEditsSide);
    const size_t centre = (static_cast<size_t>(kTwoEditsSide / 2) * kTwoEditsSide + kTwoEditsSide / 2) * 4;
    EXPECT_LT(shown.rgba[centre], 40);
    EXPECT_GT(shown.rgba[centre + 2], 215);

    openDocument(kTwoEditsSide, kTwoEditsSide, kTwoEditsFps, hi);
    const DecodedVideo withOther = exportPictures();
    ASSERT_EQ(withOther.pictures.size(), alone.pictures.size());
    for (size_t k = 0; k < alone.pictures.size(); ++k) {
        // One encoder on the same pictures: the same file but for rounding.
        EXPECT_NEAR(withOther.pictures[k].meanY(), alone.pictures[k].meanY(), 1.0) << "frame " << k;
    }
    other.reset();
}

} // namespace Test
} // namespace Orvane
