#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ViewPresenter.h"
#include "postprocess/QZGeometry.h"

// Told when the player view's geometry changes, so that it can adapt the
// drawable's content scale.
class QZPlayerViewDelegate {
public:
    virtual ~QZPlayerViewDelegate() = default;
    virtual void updateContentScale() {}
};

// The view that shows an edit's preview. It draws nothing itself: the edit
// manager gives the view's renderbuffer its storage and presents it from its
// task thread, and the view hands each presented frame to its presenter (a
// window, a capture, or nothing).
//
// Geometry and the delegate belong to the host's thread; the drawable calls
// run on the thread where the edit's GL context is current.
class QZPlayerView {
public:
    static std::shared_ptr<QZPlayerView> create();
    static std::shared_ptr<QZPlayerView> create(const QZRect& frame);

    QZRect frame() const;
    // The new frame, then one updateContentScale to the delegate.
    void setFrame(const QZRect& frame);
    QZRect bounds() const;
    // The new bounds, then one updateContentScale to the delegate.
    void setBounds(const QZRect& bounds);
    // One updateContentScale to the delegate.
    void layoutSubviews();

    // Held weakly; setting one tells it updateContentScale at once.
    void setDelegate(const std::shared_ptr<QZPlayerViewDelegate>& delegate);
    std::shared_ptr<QZPlayerViewDelegate> delegate() const;

    bool isOpaque() const { return true; }
    // Drawable pixels per point; the screen's scale (1.0) until set.
    double contentScale() const;
    void setContentScale(double scale);

    // Where presented frames go; a NullPresenter until set (null sets one).
    void setPresenter(std::shared_ptr<Orvane::Platform::ViewPresenter> presenter);
    std::shared_ptr<Orvane::Platform::ViewPresenter> presenter() const;

    // --- The drawable, with the edit's GL context current ---

    // Gives the renderbuffer bound to GL_RENDERBUFFER its storage: RGBA8,
    // the bounds' size times the content scale. False for an empty size.
    bool renderbufferStorage();
    // The storage's size in pixels (0 before renderbufferStorage).
    int drawableWidth() const;
    int drawableHeight() const;
    // Hands the drawn region, width x height at the origin of the frame
    // buffer bound for reading (cut to the storage), to the presenter: one
    // read-back when the presenter wants pixels, none otherwise. False
    // when the region is empty.
    bool presentRenderbuffer(int width, int height);

private:
    explicit QZPlayerView(const QZRect& frame);
    void notifyDelegate();

    mutable std::mutex mMutex;
    QZRect mFrame;
    QZRect mBounds;
    double mContentScale = 1.0;
    std::weak_ptr<QZPlayerViewDelegate> mDelegate;
    std::shared_ptr<Orvane::Platform::ViewPresenter> mPresenter;
    int mDrawableWidth = 0;
    int mDrawableHeight = 0;
    // Read-back buffers, reused from present to present (drawing thread).
    std::vector<uint8_t> mReadRows;
    std::vector<uint8_t> mTopFirst;
};
