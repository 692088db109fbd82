/*
 * Keeps the preview view's geometry, content scale, drawable size and presenter behind one mutex,
 * and passes finished frames from GL to the presenter. Changes to the geometry are stored under
 * the lock, and the delegate is called once the lock is released. On the drawing side
 * renderbufferStorage has to succeed first: it records the drawable size to which
 * presentRenderbuffer cuts each frame, and while that size is 0 nothing is presented.
 */
#include "host/QZPlayerView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gpu/Driver.h"
#include "platform/NullPresenter.h"

using Orvane::Core::Driver;

std::shared_ptr<QZPlayerView> QZPlayerView::create() {
    return create(QZRect());
}

std::shared_ptr<QZPlayerView> QZPlayerView::create(const QZRect& frame) {
    return std::shared_ptr<QZPlayerView>(new QZPlayerView(frame));
}

QZPlayerView::QZPlayerView(const QZRect& frame)
    : mFrame(frame),
      mBounds(QZRect{QZPoint(), frame.size}),
      mPresenter(std::make_shared<Orvane::Platform::NullPresenter>()) {}

QZRect QZPlayerView::frame() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrame;
}

void QZPlayerView::setFrame(const QZRect& frame) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFrame = frame;
        // Only the size follows the frame; the origin of the bounds stays as it was.
        mBounds.size = frame.size;
    }
    notifyDelegate();
}

QZRect QZPlayerView::bounds() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBounds;
}

void QZPlayerView::setBounds(const QZRect& bounds) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The frame keeps its centre, as a view's does when its bounds change.
        const double centreX = mFrame.origin.x + mFrame.size.width / 2;
        const double centreY = mFrame.origin.y + mFrame.size.height / 2;
        // The centre is computed before this point because the frame's old size is overwritten
        // below.
        mBounds = bounds;
        mFrame.size = bounds.size;
        // A frame at (10, 20) of 100 x 50 has its centre at (60, 45); bounds of 40 x 30 then put
        // its origin at (40, 30).
        mFrame.origin = QZPoint{centreX - bounds.size.width / 2, centreY - bounds.size.height / 2};
    }
    notifyDelegate();
}

void QZPlayerView::layoutSubviews() {
    notifyDelegate();
}

void QZPlayerView::setDelegate(const std::shared_ptr<QZPlayerViewDelegate>& delegate) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDelegate = delegate;
    }
    notifyDelegate();
}

std::shared_ptr<QZPlayerViewDelegate> QZPlayerView::delegate() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDelegate.lock();
}

// The caller must have released mMutex, which is not recursive: delegate() locks it again. The
// local shared_ptr keeps the delegate alive until its callback returns.
void QZPlayerView::notifyDelegate() {
    // Called without the lock: the delegate may read the view back.
    if (std::shared_ptr<QZPlayerViewDelegate> delegate = this->delegate()) {
        delegate->updateContentScale();
    }
}

double QZPlayerView::contentScale() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mContentScale;
}

void QZPlayerView::setContentScale(double scale) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Zero, negative, infinite and NaN scales leave the old one in place. A new scale reaches the
    // drawable only at the next renderbufferStorage.
    if (std::isfinite(scale) && scale > 0) {
        mContentScale = scale;
    }
}

void QZPlayerView::setPresenter(std::shared_ptr<Orvane::Platform::ViewPresenter> presenter) {
    if (presenter == nullptr) {
        presenter = std::make_shared<Orvane::Platform::NullPresenter>();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mPresenter = std::move(presenter);
}

std::shared_ptr<Orvane::Platform::ViewPresenter> QZPlayerView::presenter() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPresenter;
}

bool QZPlayerView::renderbufferStorage() {
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Partial pixels are dropped: 333.5 points at scale 1.5 make 500.25, so 500 pixels.
        const double w = std::floor(mBounds.size.width * mContentScale);
        const double h = std::floor(mBounds.size.height * mContentScale);
        // Past the largest GL size a renderbuffer cannot be had anyway.
        if (!(w >= 1 && h >= 1 && w <= 65536 && h <= 65536)) {
            // The negated test also catches NaN, which fails every comparison. The drawable size
            // recorded by an earlier call is kept.
            return false;
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }
    Driver::GL()->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    std::lock_guard<std::mutex> lock(mMutex);
    mDrawableWidth = width;
    mDrawableHeight = height;
    return true;
}

int QZPlayerView::drawableWidth() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDrawableWidth;
}

int QZPlayerView::drawableHeight() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDrawableHeight;
}

bool QZPlayerView::presentRenderbuffer(int width, int height) {
    std::shared_ptr<Orvane::Platform::ViewPresenter> presenter;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // With storage of 1280 x 720, a request for 1920 x 1080 is cut to 1280 x 720.
        width = std::min(width, mDrawableWidth);
        height = std::min(height, mDrawableHeight);
        // The copied pointer keeps this presenter alive through the present even if setPresenter
        // replaces it on another thread.
        presenter = mPresenter;
    }
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (!presenter->wantsPixels()) {
        presenter->present(nullptr, width, height);
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    mReadRows.resize(rowBytes * static_cast<size_t>(height));
    mTopFirst.resize(mReadRows.size());
    auto* gl = Driver::GL();
    // Rows must be packed without padding to match rowBytes. Under an alignment of 8, a row of 3
    // pixels (12 bytes) would take 16 and the read would run past the buffer.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, mReadRows.data());
    // GL reads the bottom row first; presenters take the top row first.
    for (int y = 0; y < height; ++y) {
        // With 3 rows, row 0 of the output comes from row 2 of the read-back.
        std::memcpy(&mTopFirst[static_cast<size_t>(y) * rowBytes],
                    &mReadRows[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
    }
    // The pixels lie in a member buffer that the next read-back overwrites.
    presenter->present(mTopFirst.data(), width, height);
    return true;
}
