// The player view: delegate notifications, and the drawable's storage and
// present as the edit manager drives them on its context.

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gpu/Driver.h"
#include "host/QZPlayerView.h"
#include "platform/CapturePresenter.h"
#include "platform/NullPresenter.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using Orvane::Core::Driver;
using Orvane::Platform::CapturePresenter;
using Orvane::Platform::NullPresenter;

namespace {

// Remembers the view's frame at each notification.
class FrameRecordingDelegate : public QZPlayerViewDelegate {
public:
    // The view is held by a plain pointer, so it must outlive any notification. The tests create
    // the view before the delegate, so it is also destroyed after it.
    explicit FrameRecordingDelegate(QZPlayerView* view) : mView(view) {}
    // Reading the frame during the call shows whether the update comes after the change: a
    // notification sent too early would record the old frame. The length of `frames` counts the
    // updates.
    void updateContentScale() override { frames.push_back(mView->frame()); }
    std::vector<QZRect> frames;

private:
    QZPlayerView* mView;
};

} // namespace

TEST(QZPlayerView, EachGeometryChangeSendsOneUpdateAfterIt) {
    const auto view = QZPlayerView::create(QZRect::make(0, 0, 64, 48));
    EXPECT_TRUE(view->isOpaque());
    EXPECT_EQ(view->contentScale(), 1.0);
    EXPECT_EQ(view->bounds(), QZRect::make(0, 0, 64, 48));
    const auto delegate = std::make_shared<FrameRecordingDelegate>(view.get());

    // Setting a delegate sends it one update at once, so it learns the current geometry without
    // waiting for a change.
    view->setDelegate(delegate);
    ASSERT_EQ(delegate->frames.size(), 1u);
    EXPECT_EQ(delegate->frames.back(), QZRect::make(0, 0, 64, 48));

    view->setFrame(QZRect::make(10, 20, 32, 24));
    ASSERT_EQ(delegate->frames.size(), 2u);
    EXPECT_EQ(delegate->frames.back(), QZRect::make(10, 20, 32, 24));
    // The bounds take the frame's new size but keep their origin at zero.
    EXPECT_EQ(view->bounds(), QZRect::make(0, 0, 32, 24));

    // New bounds keep the frame's centre (26, 32).
    view->setBounds(QZRect::make(0, 0, 12, 8));
    // The old frame's centre is 10 + 32/2 = 26 across and 20 + 24/2 = 32 down. A 12 x 8 frame
    // around it starts at 26 - 6 = 20 and 32 - 4 = 28.
    ASSERT_EQ(delegate->frames.size(), 3u);
    EXPECT_EQ(delegate->frames.back(), QZRect::make(20, 28, 12, 8));

    // A layout pass sends an update even though the geometry has not changed.
    view->layoutSubviews();
    EXPECT_EQ(delegate->frames.size(), 4u);
}

TEST(QZPlayerView, DelegateIsHeldWeakly) {
    const auto view = QZPlayerView::create(QZRect::make(0, 0, 8, 8));
    auto delegate = std::make_shared<FrameRecordingDelegate>(view.get());
    view->setDelegate(delegate);
    EXPECT_EQ(view->delegate(), delegate);
    // Expires only if the test's own pointer was the last owner, so it shows that the view keeps
    // no strong reference.
    const std::weak_ptr<FrameRecordingDelegate> watch = delegate;
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(view->delegate(), nullptr);
    view->setFrame(QZRect::make(0, 0, 4, 4));  // nobody to tell, no crash
    view->setDelegate(nullptr);
    // A delegate without its own updateContentScale is fine to tell.
    const auto plain = std::make_shared<QZPlayerViewDelegate>();
    view->setDelegate(plain);
    view->layoutSubviews();
}

// Owns the framebuffer and renderbuffer that the view draws through; the view itself only gives
// the renderbuffer its storage and presents it.
class QZPlayerViewDrawable : public Orvane::Test::GLTestFixture {
protected:
    void SetUp() override {
        GLTestFixture::SetUp();
        auto* gl = Driver::GL();
        gl->glGenFramebuffers(1, &mFramebuffer);
        gl->glGenRenderbuffers(1, &mRenderbuffer);
        // Left bound for the tests: `renderbufferStorage()` is given no name, so it works on
        // whichever renderbuffer is bound.
        gl->glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
    }
    void TearDown() override {
        auto* gl = Driver::GL();
        // The GL names are deleted before the base fixture is torn down, the reverse of the order
        // in `SetUp`.
        gl->glDeleteRenderbuffers(1, &mRenderbuffer);
        gl->glDeleteFramebuffers(1, &mFramebuffer);
        GLTestFixture::TearDown();
    }
    // Attaches the view's storage and fills it: blue, with the bottom-left
    // 20 x 10 pixels (GL rows 0 to 9) red.
    void attachAndFill() {
        // Call this after `renderbufferStorage()`: a renderbuffer without storage would leave the
        // framebuffer incomplete and fail the status check.
        auto* gl = Driver::GL();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mRenderbuffer);
        ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        gl->glClearColor(0, 0, 1, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // `glClear` respects the scissor box, so the second clear paints only the corner. The test
        // is switched off again so that it does not limit later drawing.
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, 0, 20, 10);
        gl->glClearColor(1, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
    }

    GLuint mFramebuffer = 0;
    GLuint mRenderbuffer = 0;
};

TEST_F(QZPlayerViewDrawable, PresentHandsTheDrawnRegionTopRowFirst) {
    const auto view = QZPlayerView::create(QZRect::make(0, 0, 40, 30));
    const auto capture = std::make_shared<CapturePresenter>();
    view->setPresenter(capture);
    ASSERT_TRUE(view->renderbufferStorage());
    EXPECT_EQ(view->drawableWidth(), 40);
    EXPECT_EQ(view->drawableHeight(), 30);
    GLint format = 0;
    Driver::GL()->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGBA8);
    attachAndFill();

    // The engine drew a 20 x 15 output into the corner of the storage.
    ASSERT_TRUE(view->presentRenderbuffer(20, 15));
    const CapturePresenter::Frame frame = capture->lastFrame();
    ASSERT_EQ(frame.width, 20);
    ASSERT_EQ(frame.height, 15);
    EXPECT_EQ(frame.sequence, 1u);
    // Top row first: GL rows 14..10 (blue) come first, then rows 9..0 (red).
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Pixels are packed with red in the top byte and alpha in the lowest. Output row 0 is
            // GL row 14 and row 4 is GL row 10, both above the red area; row 5 is GL row 9, its
            // top row. The red is 20 wide, so it fills each of those rows.
            const uint32_t expected = y < 5 ? 0x0000ffffu : 0xff0000ffu;
            ASSERT_EQ(frame.pixel(x, y), expected) << "at " << x << ", " << y;
        }
    }

    // A region past the storage is cut to it; an empty one presents nothing.
    ASSERT_TRUE(view->presentRenderbuffer(400, 300));
    EXPECT_EQ(capture->lastFrame().width, 40);
    EXPECT_EQ(capture->lastFrame().height, 30);
    EXPECT_FALSE(view->presentRenderbuffer(0, 10));
    // The two successful presents count; the refused empty one does not.
    EXPECT_EQ(capture->presentCount(), 2u);
}

TEST_F(QZPlayerViewDrawable, StorageFollowsTheContentScaleAndRefusesEmptySizes) {
    const auto view = QZPlayerView::create(QZRect::make(0, 0, 10, 6));
    // The storage is sized in pixels: 10 x 6 at scale 2 gives 20 x 12.
    view->setContentScale(2.0);
    ASSERT_TRUE(view->renderbufferStorage());
    EXPECT_EQ(view->drawableWidth(), 20);
    EXPECT_EQ(view->drawableHeight(), 12);
    GLint width = 0;
    // Asks GL as well, so the test does not rest on the view's own record of the size.
    Driver::GL()->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, 20);

    // Only the width is bad in each case: zero, negative, far too large, and not a number. The
    // last needs care in the view, since every ordered comparison with NaN is false and a plain
    // "width <= 0" check would let it through.
    for (const QZRect& bad : {QZRect::make(0, 0, 0, 10), QZRect::make(0, 0, -5, 10),
                              QZRect::make(0, 0, 1e9, 10), QZRect::make(0, 0, std::nan(""), 10)}) {
        const auto empty = QZPlayerView::create(bad);
        EXPECT_FALSE(empty->renderbufferStorage());
        // Without storage there is nothing to present, even for a region that is itself valid.
        EXPECT_FALSE(empty->presentRenderbuffer(10, 10));
    }
}

TEST_F(QZPlayerViewDrawable, WithoutAWindowNothingIsReadBack) {
    const auto view = QZPlayerView::create(QZRect::make(0, 0, 16, 16));
    ASSERT_NE(std::dynamic_pointer_cast<NullPresenter>(view->presenter()), nullptr);
    ASSERT_TRUE(view->renderbufferStorage());
    attachAndFill();
    // Recording starts after the fill, so only calls made from the presents on are counted.
    Orvane::Test::ScopedGLRecording recording;
    ASSERT_TRUE(view->presentRenderbuffer(16, 16));
    EXPECT_EQ(recording->count("glReadPixels"), 0u);
    // The present still reaches the null presenter; only the costly read-back is left out.
    EXPECT_EQ(std::dynamic_pointer_cast<NullPresenter>(view->presenter())->presentCount(), 1u);

    // With a capture presenter: exactly one read-back per present.
    view->setPresenter(std::make_shared<CapturePresenter>());
    // The presenter can be changed without allocating the storage again. The recording's count is
    // cumulative, so 1 here means that this present made the only read-back.
    ASSERT_TRUE(view->presentRenderbuffer(16, 16));
    EXPECT_EQ(recording->count("glReadPixels"), 1u);
    // Null goes back to presenting nowhere.
    view->setPresenter(nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<NullPresenter>(view->presenter()), nullptr);
}
