#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gpu/GLObject.h"
#include "host/QZCompositeDelegate.h"
#include "host/QZEditManagerDelegate.h"
#include "host/QZEditOptions.h"
#include "host/QZTrackDataDelegate.h"
#include "platform/ExportWriter.h"

namespace Orvane {
namespace Audio {
class QZJWAudioPlayer;
} // namespace Audio
namespace Core {
class JWError;
class RenderThread;
} // namespace Core
namespace Platform {
class DisplayLink;
class DisplayLinkClock;
} // namespace Platform
} // namespace Orvane

namespace QZEdit {
class EditFrameSource;
class QZEditManagerInternal;
class QZJWAudioManager;
class QZJWEditManager;
} // namespace QZEdit

class QZEditLink;
class QZPlayerView;
struct QZEditManagerAccess;

// One still picture: width x height RGBA pixels, rows top first.
struct QZPreviewImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A host's door to one edit: it owns the engine edit, a pooled GL context,
// the player view, the preview sound and a task thread on which every GL
// call, draw and display-link tick runs. Calls that redraw wait for the task
// thread.
//
// Threads: every public operation of the manager and of the wrappers it
// hands out (composites, groups, tracks, effects) comes from one thread at a
// time, the host's (or a task on the task thread). The engine serialises
// those calls with its own drawing (preview ticks, seeks, an export): each
// call holds the edit's draw lock while it reads or changes the edit. Two
// host threads calling at once are not supported: the host serialises its
// own calls.
//
// Lifecycle: create() starts the engine; start() plays, pause() holds,
// seek() moves; stop() tears everything down for good (start and seek then
// answer false). Destroying the manager tears down as stop() does, and the
// tear-down is over when the host's last reference goes: delegate messages
// being delivered hold no reference to the manager.
//
// Project: the edit is itself the main composite; the manager offers its
// size, length, groups and tracks through the two composite protocols, and
// makes and deletes sub-composites. After stop() every project operation
// answers its neutral value (null, nullopt, 0, false, fps 1) and changes
// nothing.
class QZEditManager : public std::enable_shared_from_this<QZEditManager>,
                      public QZCompositeDelegate,
                      public QZTrackDataDelegate {
public:
    // The name the manager gives its task thread. The system shows only the
    // first 15 bytes.
    static constexpr const char* kTaskThreadName = "com.qz.videoEdit.task";

    // Starts the engine on a new task thread and returns once it stands.
    // Null, after a level 5 log line, for a frame rate outside (0, 1000], a
    // negative size, or when no GL context can be had.
    // Null options give null as well.
    static std::shared_ptr<QZEditManager> create(const std::shared_ptr<QZEditOptions>& options);
    ~QZEditManager() override;

    QZEditManager(const QZEditManager&) = delete;
    QZEditManager& operator=(const QZEditManager&) = delete;

    // The preview view, made at the edit's unscaled size.
    std::shared_ptr<QZPlayerView> getPlayerView() const { return mPlayerView; }

    // Held weakly: a delegate released while messages wait gets none.
    void setDelegate(const std::shared_ptr<QZEditManagerDelegate>& delegate);
    std::shared_ptr<QZEditManagerDelegate> delegate() const;

    // The options given at creation. The engine keeps the ones it was made
    // with: setting others changes nothing in the running edit.
    std::shared_ptr<QZEditOptions> options() const;
    void setOptions(const std::shared_ptr<QZEditOptions>& options);

    // Plays from the current frame, or from 0 when the edit stands at its
    // end. False after stop().
    bool start();
    // Holds the current frame. Always true.
    bool pause();
    // Tears down the engine, its GL objects and the task thread. Always true.
    bool stop();
    // Moves picture and sound to the time and, when paused, returns once the
    // frame is on the view. False for a time outside the edit (the last or
    // first frame is shown then), for NaN or an infinite time (nothing
    // moves), and after stop(). A seek that arrives while another is carried
    // out is kept and run after it; the last one kept wins.
    bool seek(float seconds);

    // Exports the edit to "temp_video.mp4" in the private temporary folder
    // on the task thread: H.264 at w x h x fps x 0.25 bit/s and AAC stereo
    // 44100 Hz. renderStarted comes before this returns; progress, the file
    // (renderFinished) or the failure follow on the main queue. False while
    // an export runs, after stop(), for an edit of no frames, and while
    // another manager writes that file.
    bool startRender();
    // Ends a running export without a file; once it returns the edit stands
    // at frame 0 again. renderCancelled follows on the main queue.
    void cancelRender();
    // Ends a running export early with the file written so far: after the
    // current pass when called from the host's thread.
    void stopRender();
    bool isRender() const { return mIsRenderView.load(); }
    // Seconds of video appended by the running export; 0 when none runs.
    float renderDuration() const;
    // Stills of the export for a strip of count pictures: the export makes
    // none, so the list is empty, during an export or not.
    std::vector<QZPreviewImage> getPreviewImages(int count) const;

    bool isPlay() const { return mIsPlay.load(); }
    // True from creation until start(), and after stop().
    bool isStop() const { return mIsStop.load(); }
    bool isRenderView() const { return mIsRenderView.load(); }

    // --- Project operations (QZEditManagerProject.cpp) ---

    // QZCompositeDelegate, for the main composite.
    int width() const override;
    int height() const override;
    int fps() const override;
    int64_t frames() const override;
    double duration() const override;
    double contentMaxTime(bool withoutAudio) const override;
    void setDurationInFrame(int64_t frames) override;
    void setDuration(double seconds) override;

    // QZTrackDataDelegate, for the main composite.
    std::shared_ptr<QZTrackGroup> group(const std::string& groupId) const override;
    std::shared_ptr<QZTrackGroup> addNewGroup() override;
    std::shared_ptr<QZTrackGroup> insertNewGroupAt(int index) override;
    void deleteGroup(const std::string& groupId) override;
    void moveGroup(const std::string& groupId, int index) override;
    std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> groups() const override;
    std::shared_ptr<QZMediaTrack> createMediaTrack(const std::string& path) override;
    std::shared_ptr<QZMediaTrack>
    createMediaTrackWithComposite(const std::shared_ptr<QZComposite>& composite) override;
    std::shared_ptr<QZStickerTrack> createStickerTrack(const std::string& path, double seconds) override;
    std::shared_ptr<QZTextTrack> createTextTrack(double seconds) override;
    std::shared_ptr<QZAudioTrack> createAudioTrack(const std::string& path) override;
    void deleteTrack(const std::string& trackId) override;
    std::shared_ptr<QZTrack> cloneTrack(const std::string& trackId) override;
    std::shared_ptr<QZTrack> hitPoint(const QZPoint& point) const override;
    std::shared_ptr<QZTrack> hitPoint(const QZPoint& point, unsigned int type) const override;

    // The edit's size, unscaled; (0, 0) after stop().
    QZSize getSize() const;
    // The size scaled by the preview scale: the GL context's and the
    // export's; (0, 0) after stop().
    QZSize getOutputSize() const;
    // The time snapped down to a frame of the edit; 0 after stop(), and the
    // time itself when it is no finite number.
    double removeTimeError(double seconds) const;
    // Components 0 to 1; the background is opaque.
    void setBackgroundColorRed(double red, double green, double blue);
    // Changes the edit's size (whole pixels) and rescales the project, on
    // the task thread; the view and its drawable take the new size. The
    // export keeps the size it was made with. False when nothing changed:
    // the same size, a size below 1 x 1 or past the largest GL size, or
    // after stop().
    bool resetEditSize(const QZSize& size);
    // The whole edit as a project document (JSON text): its options, every
    // sub-composite and the main composite with their groups, tracks,
    // effects and keyframes, as loadFromJson reads it back. Empty after
    // stop().
    std::string toJson() const;
    // Replaces the edit with the one a project document (JSON text) holds,
    // built on the task thread and shown paused at its first frame; paths in
    // it are taken from the current folder. The document is checked first, as the player checks one it
    // draws: text that is no JSON (told with its line and column), no usable
    // size, rate or length, files or template folders that cannot be read,
    // decoded or used (each named), tracks showing a sub-composite the
    // document lacks. A document refused leaves the edit as it was: false
    // after one level 5 line with the reason, which `reason` also receives
    // when given. False too while an export runs and after stop(). The edit
    // keeps the size and rate it was made with (a document saved at another
    // size is rescaled to it); wrappers handed out before are looked up
    // again by id in the new edit, so a host asks for them anew.
    bool loadFromJson(const std::string& json, std::string* reason = nullptr);
    // A new sub-composite of that size and length; null below 1 x 1.
    std::shared_ptr<QZComposite> createCompositeWidth(int width, int height, int64_t frames);
    // A new sub-composite of the edit's size.
    std::shared_ptr<QZComposite> createCompositeFrame(int64_t frames);
    void deleteComposite(const std::string& compositeId);

private:
    friend struct QZEditManagerAccess;

    explicit QZEditManager(const std::shared_ptr<QZEditOptions>& options);

    // Start-up, on the task thread; false when no GL context can be had.
    bool commit();
    bool preplay();
    bool setupContext();
    void setRenderBuffer();
    void setFrameBuffer();
    // Tear-down: from any thread, the task thread included. One caller
    // tears down; another that comes meanwhile waits until it has ended
    // (from the task thread, which the tear-down waits for, it returns).
    void cancelThread();
    void releaseObject();
    void clearContext();

    // Export, on the task thread unless said otherwise (QZEditManagerExport.cpp).
    void renderInDisplayThread();
    bool setRender();
    bool initAudioInput();
    void render();
    // The exporter's frame writer: a frame's read-back pixels lent to the
    // asset writer, read in place; takeWrittenFrames hands back those it is
    // done with. Each append answers false after a failure it has logged.
    bool writeFrame(const uint8_t* pixels, int64_t frame);
    std::vector<const uint8_t*> takeWrittenFrames(bool wait);
    bool appendAudio();
    // Waits for the encoders' opening, which runs beside the rest of the
    // set-up and the first frames; nothing touches the writer before it ends.
    void waitForWriterStart();
    // The writer, once its opening has ended.
    std::shared_ptr<Orvane::Platform::ExportWriter> startedWriter();
    // False when the writer stopped writing (logged). Never waits: the
    // appends wait for the encoder's room themselves.
    bool stillWriting(Orvane::Platform::ExportWriter& writer);
    void writeEnd();
    void releaseObjectAction();
    void callDelegateFailed(const Orvane::Core::JWError& error);
    // The writer's completion: release on the task thread, then the outcome.
    void exportFinished(Orvane::Platform::ExportWriter& writer, const std::string& url);
    // From any thread but the writer's: a finishing writer has called back.
    void waitForWriter();
    QZEdit::QZJWAudioManager* exportAudio() const;
    // Runs the delegate call on the main queue unless the edit has been
    // stopped by then. The queued call holds the reports, not the manager.
    void deliver(std::function<void(QZEditManagerDelegate&)> message);

    // Runs the task on the task thread and waits (in place when called there).
    void performOnTaskThread(const std::function<void()>& task);

    void setupDisplayLink();
    void stopDisplayLink();
    // One preview tick, on the task thread.
    void playFrame();
    // One seek carried out: pause, move, then redraw or resume.
    bool seekOnce(float seconds);
    // The engine's frame rate, or 1 without an engine.
    int previewRate() const;

    // On the task thread: the engine's resize; false when nothing changed.
    bool resetEditSizeInThread(int width, int height);
    // On the task thread: the view's drawable storage made again at the
    // view's size.
    void remakeViewStorage();

    mutable std::mutex mOptionsMutex;
    std::shared_ptr<QZEditOptions> mOptions;
    // Set and cleared on the task thread; read by the host's calls.
    std::atomic<QZEdit::QZJWEditManager*> mEditManager{nullptr};
    // What the host's wrappers reach the engine through: made with the
    // engine, invalidated before it is deleted.
    std::shared_ptr<QZEditLink> mEditLink;
    void* mContext = nullptr;
    Orvane::Core::OwnedRenderBuffer mColorRenderBuffer;
    Orvane::Core::OwnedFrameBuffer mFramebuffer;

    std::atomic<bool> mIsStop{true};
    std::atomic<bool> mIsPlay{false};
    std::atomic<bool> mIsRenderView{false};
    // Seek coalescing: checked and set together under mSeekMutex.
    std::mutex mSeekMutex;
    bool mIsSeek = false;
    bool mNeedSeek = false;
    float mSeekTime = 0.0f;

    // What a message queued for the host reaches: the delegate, and whether
    // the edit still reports. Queued messages hold this, never the manager:
    // a message running while the host lets the manager go must not keep it
    // alive, or its tear-down (which draws) would run later on the queue's
    // thread, possibly while the process exits.
    struct Reports {
        mutable std::mutex mutex;
        std::weak_ptr<QZEditManagerDelegate> delegate;
        // Cleared once the engine is gone: nothing reaches the host after.
        std::atomic<bool> open{true};

        std::shared_ptr<QZEditManagerDelegate> receiver() const;
    };
    const std::shared_ptr<Reports> mReports = std::make_shared<Reports>();

    // Guards the display link against start and pause from several threads.
    std::mutex mLinkMutex;
    std::unique_ptr<Orvane::Platform::DisplayLink> mDisplayLink;
    std::shared_ptr<Orvane::Platform::DisplayLinkClock> mClock;
    std::unique_ptr<Orvane::Core::RenderThread> mDisplayThread;
    // The tear-down's turn: whether one runs, and the task thread (known
    // still while its object is joined) for a call made on it.
    std::mutex mTeardownMutex;
    std::condition_variable mTeardownEnded;
    bool mTearingDown = false;
    std::thread::id mTaskThreadId;
    std::shared_ptr<QZPlayerView> mPlayerView;
    // The preview's sound: made by the host's start(), paused by the task
    // thread at the edit's end and before an export, released with the
    // engine; each of them holds mAudioMutex.
    std::mutex mAudioMutex;
    std::unique_ptr<Orvane::Audio::QZJWAudioPlayer> mAudioPlayer;

    // Export state, on the task thread: the edit's frame source (and its GL
    // objects) is made for each export and released with it.
    std::unique_ptr<QZEdit::EditFrameSource> mFrameSource;
    // Makes the frame source in place of the edit's own (tests).
    std::function<std::unique_ptr<QZEdit::EditFrameSource>(QZEdit::QZEditManagerInternal&)>
        mExportSourceMaker;
    int mExportWidth = 0;
    int mExportHeight = 0;
    std::string mTempUrl;
    bool mWriterClosed = false;
    // Whether this export has handed the writer a frame yet.
    bool mWriterLent = false;
    std::atomic<bool> mStopRequested{false};
    std::atomic<int64_t> mRenderIndex{0};
    // Replaced on the task thread, waited for from others.
    mutable std::mutex mWriterMutex;
    std::shared_ptr<Orvane::Platform::ExportWriter> mAssetWriter;
    std::thread mWriterStart; // joined on the task thread
    Orvane::Platform::ExportWriterTestHooks mExportHooks;
    std::shared_ptr<QZEdit::QZJWAudioManager> mExportAudio;
};
