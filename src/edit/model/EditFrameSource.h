// An edit as the exporter's frame source: the player's render of a project
// and a host's export both draw through it.
#pragma once

#include <memory>
#include <string>

#include "composition/tree/Mp4Exporter.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLObject.h"
#include "gpu/RenderPassParent.h"

namespace Orvane {
namespace Core {
class FullScreenRenderPass;
class GLRenderDestination;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZEditManagerInternal;

// Goes to a frame of the edit, draws it and binds it for reading. By default
// the frame is read where the edit draws it. With `readOutputTexture` (a
// host's export, whose frames go to the edit's output texture alone) the
// output texture is read in place through a frame buffer of the source's
// own; a texture that cannot back one is copied into an RGBA8 texture and
// read there. Both come out bottom row first, upright.
//
// Used on the thread whose context the edit draws with; its GL objects are
// made in prepare and deleted with it, on that thread.
class EditFrameSource : public Orvane::Core::ExportFrameSource, private Orvane::Core::RenderPassParent {
public:
    explicit EditFrameSource(QZEditManagerInternal& edit, bool readOutputTexture = false);
    ~EditFrameSource() override;

    EditFrameSource(const EditFrameSource&) = delete;
    EditFrameSource& operator=(const EditFrameSource&) = delete;

    double frameRate() override;
    void seekFrame(long long frame) override;
    void drawFrame() override;
    // Reading the output texture: makes the RGBA8 texture the copy draws
    // into; false when it cannot be made.
    bool prepare(int width, int height, std::string& error) override;
    void beginRead() override;
    void endRead() override;
    void stepForward() override;

    // Frames read through the copy since prepare.
    long long copiedFrames() const { return mCopiedFrames; }

protected:
    // Whether the output texture can be read where it lies (it backs a
    // complete frame buffer, bound on return); false sends the frame
    // through the copy.
    virtual bool bindOutputForRead(unsigned int texture);
    // The RGBA8 texture of the copy, or 0 when it cannot be made.
    virtual unsigned int makeCopyTexture(int width, int height);

private:
    // What the copy pass needs of its owner.
    Orvane::Core::GLFrameBufferManager* frameBufferManager() override { return &mFrameBuffers; }
    int convertByResolutionRatio(int value) const override { return value; }
    int width(bool) const override { return mWidth; }
    int height(bool) const override { return mHeight; }

    void release();

    QZEditManagerInternal& mEdit;
    const bool mReadOutputTexture;
    int mWidth = 0;
    int mHeight = 0;
    Orvane::Core::GLFrameBufferManager mFrameBuffers;
    // The frame buffer the output texture is read through, remade when the
    // output texture changes.
    std::unique_ptr<Orvane::Core::GLRenderDestination> mOutputRead;
    unsigned int mOutputReadTexture = 0;
    Orvane::Core::OwnedTexture mCopyTexture;
    std::unique_ptr<Orvane::Core::FullScreenRenderPass> mCopy;
    long long mCopiedFrames = 0;
};

} // namespace QZEdit
