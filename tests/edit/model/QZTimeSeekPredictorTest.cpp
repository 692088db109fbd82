/*
 * Feeds positions to the seek predictor and checks the direction it reports and the position it
 * expects next. Each test alternates update() with a prediction, because an answer depends on the
 * earlier samples as well as the newest one. The expected numbers are the last position plus or
 * minus a frame or a measured step.
 */
#include <gtest/gtest.h>

#include "edit/model/QZTimeSeekPredictor.h"

using namespace QZEdit;
using namespace Orvane::Core;

namespace {

struct Prediction {
    JwAssetTimeSeekPredictMode mode;
    int64_t index;
};

// The index starts at -1, which no test expects, so an output left unwritten shows up.
Prediction predict(QZTimeSeekPredictor& p) {
    Prediction out{kJwPredictNone, -1};
    p.predict(out.mode, out.index);
    return out;
}

} // namespace

TEST(QZTimeSeekPredictorTest, ConstantsFollowTheFrameRate) {
    // 1000 / 30 is 33.3 and is cut to 33.
    EXPECT_EQ(QZTimeSeekPredictor(30, false).frameDuration(), 33);
    EXPECT_EQ(QZTimeSeekPredictor(25, false).frameDuration(), 40);
    EXPECT_EQ(QZTimeSeekPredictor::GetFrameCountFromMilliseconds(1000, 25.0), 25);
}

TEST(QZTimeSeekPredictorTest, ClassifiesMovement) {
    QZTimeSeekPredictor p(30, false);
    Prediction r = predict(p);
    EXPECT_EQ(r.mode, kJwPredictNone);
    EXPECT_EQ(r.index, 0);

    p.update(10);
    r = predict(p);
    EXPECT_EQ(r.mode, kJwPredictForward);
    // 10 plus one frame duration of 33.
    EXPECT_EQ(r.index, 43);
    // Asking again without an update must not change the answer.
    const Prediction again = predict(p);
    EXPECT_EQ(again.mode, r.mode);
    EXPECT_EQ(again.index, r.index);

    // Steps of one frame: the second predicts two ahead (acceleration 1),
    // then one ahead.
    p.update(11);
    r = predict(p);
    EXPECT_EQ(r.mode, kJwPredictForwardSlow);
    EXPECT_EQ(r.index, 13);
    p.update(12);
    r = predict(p);
    EXPECT_EQ(r.mode, kJwPredictForwardSlow);
    EXPECT_EQ(r.index, 13);

    // A jump beyond T after slow play sets no flag: the last answer repeats.
    p.update(900);
    r = predict(p);
    EXPECT_EQ(r.mode, kJwPredictForwardSlow);
    EXPECT_EQ(r.index, 13);
    EXPECT_EQ(p.sampleCount(), 0u);
}

TEST(QZTimeSeekPredictorTest, UniformAndJumpingPlay) {
    QZTimeSeekPredictor back(30, false);
    back.update(100);
    predict(back);
    back.update(67);
    Prediction r = predict(back);
    EXPECT_EQ(r.mode, kJwPredictBackward);
    // The step was 100 to 67, so 33 back again gives 34.
    EXPECT_EQ(r.index, 34);
    EXPECT_EQ(back.sampleCount(), 0u);

    QZTimeSeekPredictor jump(30, false);
    jump.update(0);
    predict(jump);
    jump.update(600);
    r = predict(jump);
    EXPECT_EQ(r.mode, kJwPredictForwardJump);
    // 600 plus twice the step of 600.
    EXPECT_EQ(r.index, 1800);

    QZTimeSeekPredictor uniform(25, false);
    // The last position fed in is 160.
    for (int64_t f = 0; f < 200; f += 40) {
        uniform.update(f);
        r = predict(uniform);
    }
    EXPECT_EQ(r.mode, kJwPredictForward);
    EXPECT_EQ(r.index, 160 + 40);
    EXPECT_LE(uniform.sampleCount(), 26u);
}
