// The state of one edit: its base composite (this object), configuration,
// render manager, sub-composites, seek predictor, the queue of work for the
// render thread and the pending frame that any thread may move.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "edit/model/QZCompositeImpl.h"
#include "edit/resources/QZJWResource.h"
#include "edit/values/QZJWOptions.h"
#include "foundation/Color.h"

namespace Orvane {
namespace Core {
class Config;
class RenderComp;
class RenderManager;
class Semaphore;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class JwEditRender;
class QZAudioManagerImpl;
class QZTimeSeekPredictor;

enum QZJWExportVideoState : int32_t {
    QZJWExportVideoStateExporting = 0,
    QZJWExportVideoStateFinished = 1,
    QZJWExportVideoStateFailed = 2,
};

class QZEditManagerInternal : public QZCompositeImpl {
public:
    // What the object readers consult while a project document is read.
    struct QZJsonLoadAttr {
        int savedWidth = 0;
        int savedHeight = 0;
        bool keepNewIds = false;
    };
    using ExportCallback = std::function<bool(float, QZJWExportVideoState)>;

    // The name of the edit's main composition, and so the base's id.
    static constexpr const char* kEditCompName = "qz_edit_manager_2111";
    // Whether an element of a document's "composite" list is a track put
    // there by mistake (it has a "type" and no "tracks"): such an element
    // is skipped, not read as an empty composite.
    static bool looksLikeTrack(const rapidjson::Value& element);
    // One line for each track of `composite` that starts at or past its end
    // (`owner` names the composite): it is never drawn or heard.
    static void warnTracksPastEnd(QZCompositeImpl& composite, const std::string& owner);

    QZEditManagerInternal(const QZJWOptions& options, bool forceFlip, unsigned int outputTexture,
                          int outputFrameBuffer);
    // An edit read from a project document; text that does not parse gives
    // an empty edit with these options.
    QZEditManagerInternal(const QZJWOptions& options, const std::string& json, bool forceFlip,
                          unsigned int outputTexture, int outputFrameBuffer);
    ~QZEditManagerInternal() override;

    QZJWEditManager* editManager() override { return mPublicManager; }
    void setDurationInFrame(int64_t frames) override;
    bool setCurrentTime(double seconds) override;
    // Stores the frame for the next draw; false when it had to be held to
    // the edit's frames.
    bool setCurrentFrame(int64_t frame) override;
    bool stepForward() override;
    // The pending frame, not the last drawn one.
    int64_t currentFrame() override;
    // Applies the pending frame, runs the queued tasks, then draws.
    void draw() override;
    void toJson(QZJsonWriter& writer) override;
    void loadFromJson(const rapidjson::Value& value) override;
    // The whole project document as text.
    std::string toJsonString();

    QZAudioManagerImpl* audioManager();
    void setBackgroundColor(const QZJWColor& color);
    bool resetEditSize(int width, int height, bool force);
    const QZJWOptions& options() const { return mOptions; }
    void beginReadContent();
    void endReadContent();
    // The edit's draw lock. Each draw holds it from applying the frame to its
    // last layer, and so do each move of the frame, a reload and a resize;
    // the host's calls hold it for as long as they read or change the edit
    // (QZEditLink::Use), so that a draw on the task thread never meets an
    // edit half-changed by the host's thread. Recursive: a call holding it
    // may make another that takes it.
    std::recursive_mutex& drawMutex() { return mDrawMutex; }
    // Takes and gives back the draw lock, on one thread.
    void waitDrawLock();
    void signalDrawLock();
    void setOutputTexture(int texture);
    void setDrawToTextureFirst(bool first);
    // In draw-to-texture mode, keeps frames in the output texture only, not
    // on the output frame buffer: an export reads the texture while the
    // preview is not shown.
    void setDrawToTextureOnly(bool only);
    void setGLContext(void* context);
    void* getGLContext();
    bool exportVideo(const std::string& path, float quality);
    void setExportVideoCallback(ExportCallback callback) { mExportCallback = std::move(callback); }
    QZCompositeImpl* createComposite(int width, int height, int64_t frames, QZJW_ERROR_CODE* error);
    // Whether a sub-composite of the size fits the declared-size budget of
    // the edit's output; logs the refusal when not.
    bool compositeSizeWithinBudget(int width, int height) const;
    // Puts a new composite in the map under its id and returns it.
    QZCompositeImpl* adoptComposite(std::unique_ptr<QZCompositeImpl> created);
    QZCompositeImpl* createComposite(int64_t frames, QZJW_ERROR_CODE* error);
    QZCompositeImpl* composite(const std::string& id);
    void deleteComposite(const std::string& id);
    const std::map<std::string, std::unique_ptr<QZCompositeImpl>>& composites() const { return mComposites; }
    QZCompositeImpl* createCompositeFromJson(const rapidjson::Value& value, QZJW_ERROR_CODE* error);

    // Work for the render thread, run at the start of the next draw. A task
    // may queue another; that one runs at the draw after.
    void addContextSafeTask(std::function<void()> task);
    void forceClearContextSafeTasks();
    JwEditRender* render() const { return mRender.get(); }
    QZJsonLoadAttr& jsonLoadAttr() { return mJsonLoadAttr; }
    // The resource of a file named in the document being loaded: tracks
    // that show the same file share one probe of it per load.
    QZJWResource loadFileResource(QZJWResourceType type, const std::string& path);
    // Whether a document is being loaded: its resources were probed during
    // this load.
    bool loading() const { return mLoading; }
    Orvane::Core::Semaphore* drawLock();
    void setPublicManager(QZJWEditManager* manager) { mPublicManager = manager; }

private:
    void createAudioManager();
    void startUp();
    void clean();

    QZJsonLoadAttr mJsonLoadAttr;
    bool mLoading = false;
    std::map<std::pair<int, std::string>, QZJWResource> mLoadProbes;
    QZJWEditManager* mPublicManager = nullptr;
    // clean() deletes these in the order the render manager needs: the
    // render manager before the configuration it was made with.
    std::unique_ptr<Orvane::Core::Config> mConfig;
    std::unique_ptr<JwEditRender> mRender;
    void* mGLContext = nullptr;
    Orvane::Core::Color mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool mForceFlip;
    unsigned int mOutputTexture;
    int mOutputFrameBuffer;
    std::map<std::string, std::unique_ptr<QZCompositeImpl>> mComposites;
    QZJWOptions mOptions;
    std::atomic<int64_t> mPendingFrame{0};
    ExportCallback mExportCallback;
    std::unique_ptr<QZAudioManagerImpl> mAudioManager;
    std::unique_ptr<QZTimeSeekPredictor> mSeekPredictor;
    // Outlives every render manager the edit makes (a reload makes another).
    std::recursive_mutex mDrawMutex;
    std::mutex mTaskMutex;
    std::vector<std::function<void()>> mTasks;
    // Whether each beginReadContent pushed a destination, so that
    // endReadContent pops only what was pushed.
    std::vector<bool> mReadPushes;
};

// Deletes a composition the edit made: through `owner` when it holds the
// composition under its name, else directly, as an invalid render manager
// (an edit without size or rate) registers nothing.
void deleteRenderComp(Orvane::Core::RenderManager* owner, Orvane::Core::RenderComp* comp);

// Runs `task` at the start of the next draw, on the render thread; at once
// without an edit manager, when nothing draws.
void runOnRenderThread(QZEditManagerInternal* manager, std::function<void()> task);

// Deletes `object` at the start of the next draw, on the render thread, as a
// draw under way may still use it; at once without an edit manager. A task
// queue is copyable, so the object waits in a shared holder. A task dropped
// unrun (the edit destroyed before drawing again) lets the object go
// undeleted: what its destructor reaches is gone by then.
template <class T, class D> void releaseOnRenderThread(QZEditManagerInternal* manager, std::unique_ptr<T, D> object) {
    if (object == nullptr) {
        return;
    }
    struct Held {
        std::unique_ptr<T, D> object;
        ~Held() { object.release(); }
    };
    auto held = std::make_shared<Held>();
    held->object = std::move(object);
    runOnRenderThread(manager, [held]() { held->object.reset(); });
}

} // namespace QZEdit
