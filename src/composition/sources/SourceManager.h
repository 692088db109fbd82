#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/FrameKeeper.h"
#include "foundation/Semaphore.h"
#include "foundation/ThreadPool.h"
#include "foundation/TimeData.h"
#include "foundation/TimeUnit.h"
#include "media/QZPixelData.h"
#include "media/VideoSequenceData.h"
#include "media/VideoSourceMetadata.h"

namespace Orvane {
namespace Core {

class AVSource;
class BaseVideoSourceProvider;
class RenderManager;
class RotateRenderPass;

// Shape of the preload window laid around the predicted frame P, frames in
// the order listed. Any other value (the predictor's "nothing to predict" is
// 7) gives an empty window.
enum JwAssetTimeSeekPredictMode : int32_t {
    kJwPredictForward = 0,      // P, P+1, ..., P+19
    kJwPredictForwardSlow = 1,  // P-3, ..., P+16
    kJwPredictForwardJump = 2,  // P-3, ..., P+6
    kJwPredictBackward = 3,     // P, P-1, ..., P-19
    kJwPredictBackwardSlow = 4, // P+3, ..., P-16
    kJwPredictBackwardJump = 5, // P+3, ..., P-6
    kJwPredictNone = 7,
};

using QZPixelDataPtr = std::shared_ptr<QZPixelData>;

class SourceData;
class SourceManager;

// The readers (decoders) of one medium as an item of the job's keeper,
// costly to make again: closed when no frame shows the medium and the job is
// past its budget, or when the job holds more decoders than it may; opened
// again (seeking from a key frame) when next needed. Called from the render
// thread and the workers.
class MediumItem : public FrameKeeper::Item {
public:
    MediumItem(SourceManager* manager, SourceData* data) : mManager(manager), mData(data) {}
    ~MediumItem() override { forget(); }
    MediumItem(const MediumItem&) = delete;
    MediumItem& operator=(const MediumItem&) = delete;

    // The medium keeps `bytes` now and was used: on the thread drawing a
    // frame it stays until the draw running ends; on a worker the use is
    // only recorded.
    void hold(const std::shared_ptr<FrameKeeper>& keeper, int64_t bytes);
    // The medium keeps `bytes` now without being used (0: nothing).
    void resize(int64_t bytes);
    void forget();
    void letGo() override;
    // A video's decoder seeks from a key frame when opened again.
    bool costlyToRemake() const override;

private:
    std::mutex mMutex;
    SourceManager* mManager;
    SourceData* mData;
    std::shared_ptr<FrameKeeper> mKeeper;
};

// One medium (a file, an image sequence, encoded image bytes or a clip
// sequence) shared by every source key that shows it: its facts, its decoded
// frames by source time in whole microseconds, and the two readers that
// decode it (one for the preload workers, one for the render thread).
class SourceData {
public:
    SourceData() = default;
    ~SourceData();
    SourceData(const SourceData&) = delete;
    SourceData& operator=(const SourceData&) = delete;

    // Textures of sources showing this still image (data lock; read by the
    // preloader, which skips a still shown from a texture).
    std::atomic<int> mUploads{0};
    // Source keys that show this medium (value always 1).
    std::map<std::string, int> mKeys;
    // AVFileType numbering: 1 video, 2 still image, 3 image sequence, 4 GIF,
    // 5 clip sequence.
    int mFileType = 0;
    std::vector<std::string> mFiles;
    // Frames by source time in microseconds (still images 0, image sequences
    // file index x 1000000). Guarded by the manager's data lock.
    std::map<int64_t, QZPixelDataPtr> mPixelDatas;
    // Source times (microseconds) wanted by the current window, ascending and
    // unique after weighting. Guarded by the weight lock.
    std::list<int64_t> mLoadTimes;
    int64_t mWeight = 0;
    std::atomic<bool> mValid{true};
    // Frame size as decoded (video: before rotation).
    int mWidth = 0;
    int mHeight = 0;
    float mFrameRate = 1.0f;
    double mDuration = 0.0;
    float mPixelAspectRatio = 1.0f;
    // Encoded image bytes, borrowed from the source.
    unsigned char* mImageData = nullptr;
    uint64_t mImageSize = 0;
    // Guards mProvider.
    Semaphore mLoadLock{1};
    // Guards mSyncProvider.
    Semaphore mSyncLock{1};
    // A worker holds the preload reader. Written under the data lock and the
    // load lock together, so either one reads it: a request that finds the
    // reader taken (data lock) also finds the frames it will bring.
    bool mLoading = false;
    // Source times the loading worker is about to store (data lock).
    std::set<int64_t> mComing;
    // The loading worker has brought its whole list and is about to announce
    // the next one or let the reader go (data lock).
    bool mListDone = false;
    ColorFormat mColorFormat = ColorFormatNone;
    // Readers open now (the preload and the render-thread one), and the
    // memory each holds (its decoders' real size once open), set by the
    // holder of its lock.
    std::atomic<int> mOpenReaders{0};
    std::atomic<int64_t> mProviderBytes{0};
    std::atomic<int64_t> mSyncBytes{0};
    // The readers as kept by the job's keeper; goes first.
    std::unique_ptr<MediumItem> mKept;
    // Reader of the preload tasks.
    std::unique_ptr<BaseVideoSourceProvider> mProvider;
    // Reader of render-thread decodes while a worker holds the preload
    // reader (a seek away from the window).
    std::unique_ptr<BaseVideoSourceProvider> mSyncProvider;
    // The upright size of rotated video; the sources read it.
    std::unique_ptr<RotateRenderPass> mRotatePass;
    // Clip list and delegate of a clip sequence, borrowed from the source.
    VideoSequenceData* mSequenceData = nullptr;
    VideoSequenceDelegate* mSequenceDelegate = nullptr;
    // Copy of the clip list the readers are made from (the source's may go).
    VideoSequenceData mSequenceCopy;
};

// The frame cache and preloader of one render manager. File sources register
// with it; it groups them by medium, weighs the media by how near the frames
// around the predicted one need them, decodes the frames of the nearest
// window ahead on three workers into CPU memory, and evicts the least needed
// media when the memory budget would be exceeded. A frame that is not ready
// is decoded at once on the render thread when asked for: with the preload
// reader when no worker holds it (the workers then carry on from there, so
// sequential frames are decoded once, by one decoder), otherwise with a
// second reader of the render thread's own.
//
// Lock order: the weight lock, then the data lock, then a medium's load or
// sync lock. The render thread calls every public operation; the workers
// run loadSource.
class SourceManager {
public:
    // Cache budget in bytes, raised to at least 50 MiB.
    explicit SourceManager(long long cacheSize);
    virtual ~SourceManager();
    SourceManager(const SourceManager&) = delete;
    SourceManager& operator=(const SourceManager&) = delete;

    static constexpr long long kMinimumCacheSize = 52428800;
    // Weight of the predicted frame itself; halves per frame of distance.
    static constexpr int kWeightShift = 20;
    // Only the source times of this many frames of the window are preloaded.
    static constexpr int kPreloadFrames = 5;
    // Frames whose source-time maps are kept when not in real-time mode.
    static constexpr size_t kTimeCacheFrames = 20;
    // Free frame buffers kept for reuse: enough for the frames a moving
    // window lets go of before the workers decode the next ones.
    static constexpr size_t kPooledFrames = 4;

    // Keeps the manager and its template rate, moves to frame 0, preloads.
    void loadFromManager(RenderManager* manager);
    // The keeper of the job the manager draws in: each medium's readers are
    // its items, and the workers open a reader only while it may hold one
    // more.
    void setFrameKeeper(std::shared_ptr<FrameKeeper> keeper);
    // The memory a reader of the medium is taken to hold before its decoder
    // opens: a video decoder's reference and output pictures (8 of 4:2:0);
    // GIF frames are kept as items of their own.
    static int64_t readerBytes(const SourceData* data);
    void setFrameIndex(long long frame);
    void setPredictIndex(long long frame);
    void setPredictMode(JwAssetTimeSeekPredictMode mode);
    void setRequestRealTime(bool realTime) { mRequestRealTime = realTime; }
    // Bytes of still images decoded ahead at most (unbounded unless set).
    void setStillPreloadBudget(long long bytes) { mStillPreloadBudget = bytes; }
    // Registers a file source; the medium's record, or null.
    SourceData* addSource(AVSource* source);
    void deleteSource(std::string key);
    // The frame of a source at a source time, decoded now when not cached;
    // empty on failure.
    QZPixelDataPtr getDataFromManager(std::string key, double seconds);
    // A source uploaded its still image into a texture: the decoded copy is
    // let go and the still is not preloaded while a texture holds it. Each
    // call is matched by pictureDropped when that texture goes.
    void pictureUploaded(const std::string& key);
    void pictureDropped(const std::string& key);
    void timeChanged();
    void cleanLoadSource();
    void removeAllSource();

    // The frame list of a window around P (mode order); pure.
    static std::vector<long long> predictWindow(JwAssetTimeSeekPredictMode mode, long long predictIndex);
    // 2^(20 - |P - F|), 0 beyond 20 frames.
    static int64_t frameWeight(long long predictIndex, long long frame);
    // A source time in seconds as a microsecond key (truncated toward zero).
    static int64_t timeKey(double seconds);

    // Introspection.
    long long cacheSize() const { return mCacheSize; }
    long long usedSize() const { return mUsedSize.load(); }
    long long preloadReserve() const { return mPreloadReserve; }
    long long frameIndex() const { return mFrameIndex.load(); }
    long long predictIndex() const { return mPredictIndex; }
    JwAssetTimeSeekPredictMode predictMode() const { return mPredictMode; }
    RenderManager* manager() const { return mManager; }
    // The medium record of a source key / path key, or null.
    SourceData* sourceDataForKey(const std::string& key);
    SourceData* sourceDataForPath(const std::string& pathKey);
    std::string pathKeyOf(const std::string& key);
    // Snapshot of a medium, taken under the locks.
    struct MediumState {
        int64_t weight = 0;
        std::vector<int64_t> loadTimes;
        std::vector<int64_t> loadedTimes;
        int64_t loadedBytes = 0;
        bool valid = false;
    };
    MediumState mediumState(const std::string& pathKey);
    // The sum of the byte sizes of every loaded frame (under the data lock).
    int64_t loadedBytes();
    // Frame requests served from the cache, and those decoded on request.
    long long hitCount() const { return mHits.load(); }
    long long missCount() const { return mMisses.load(); }
    // Still images (and image-sequence files) decoded so far, on any thread.
    long long stillDecodeCount() const { return mStillDecodes.load(); }
    // Hits that waited for a worker decoding the frame at that moment.
    long long preloadWaitCount() const { return mPreloadWaits.load(); }
    // Readers (decoders) opened so far.
    long long readerCount() const { return mReaders.load(); }
    // Free frame buffers kept for the next decoded frames; not counted in
    // usedSize (introspection).
    const FrameBufferPool& framePool() const { return *mFramePool; }
    // Waits until no preload task is queued or running (tests, benchmarks).
    void waitForIdle();

protected:
    // Fills `times` with what the main composition needs at a frame of the
    // template rate. Tests replace it.
    virtual void requestSourceTimes(long long frame, std::map<std::string, std::vector<double>>& times);

private:
    friend class MediumItem;
    // Opens or closes one of a medium's readers (its lock held).
    static void setReader(SourceData* data, std::unique_ptr<BaseVideoSourceProvider>& slot,
                          std::unique_ptr<BaseVideoSourceProvider> reader);
    // The bytes the medium's readers keep.
    static int64_t keptBytes(SourceData* data);
    // Records what the reader in `slot` holds now (its lock held).
    static void noteReaderBytes(SourceData* data, const std::unique_ptr<BaseVideoSourceProvider>& slot);
    // getDataFromManager without telling the keeper; `data` is the medium.
    QZPixelDataPtr findFrame(const std::string& key, double seconds, SourceData*& data);
    // Tells the keeper the medium was used (no lock held).
    void keepMedium(SourceData* data);
    // Tells the keeper what the medium keeps now.
    static void resizeMedium(SourceData* data);
    // The keeper let the medium go: closes its readers. Runs under the
    // keeper's lock, so it waits for no lock a worker may hold while calling
    // the keeper: a reader busy now stays, and is counted again at its next
    // use.
    void letGoOfMedium(SourceData* data);
    std::shared_ptr<FrameKeeper> keeper() const { return std::atomic_load(&mKeeper); }

    // Drops the queued loads, stops the workers and deletes every record.
    void stopAndDeleteSources();
    void manageLoadSource();
    // The window moved: loads queued for the old one do nothing.
    void nextWindow();
    void groupWeightSource();
    bool keepMemorySize(long long need);
    // `window` is the window count when the load was queued: a load queued
    // for a window the render has left does nothing.
    void loadSource(SourceData* data, std::list<int64_t> times, long long window);
    void loadProviderFrames(SourceData* data, const std::list<int64_t>& times, long long window);
    // Decodes one list of frames: the number stored, -1 when loading stopped
    // for good (the medium was unloaded or cannot be read).
    int loadProviderList(SourceData* data, const std::list<int64_t>& times, long long frameBytes);
    // Sets the frames a worker is about to store (guarded by the data lock).
    void setComing(SourceData* data, const std::list<int64_t>& times);
    // The same with the data lock held, without waking anyone.
    static void announce(SourceData* data, const std::list<int64_t>& times);
    // A frame of the worker's list is stored or dropped (data lock held).
    static void listFrameDone(SourceData* data, int64_t time);
    // Wakes requests waiting for a worker's frame.
    void notifyFrameStored();
    // The frame of `key` once the worker loading the medium has stored it;
    // null when no worker is about to (or after two seconds). readerFree
    // tells, with null, whether no worker held the preload reader then.
    QZPixelDataPtr waitForPreload(SourceData* data, int64_t key, bool& readerFree);
    // Releases the preload reader a worker held, with its announced frames.
    void endLoading(SourceData* data);
    void loadImageFrames(SourceData* data, const std::list<int64_t>& times);
    // Decodes a frame on the render thread; with the preload reader when
    // tryPreloadReader and no worker holds it.
    QZPixelDataPtr synLoadPixelData(SourceData* data, const TimeUnit& time, bool tryPreloadReader);
    // The current frame of a reader as the cache stores it: a copy in a
    // buffer of the frame pool (video; pooledBytes its size there) or the
    // reader's own malloc'd copy (GIF; pooledBytes 0).
    unsigned char* currentFrameBytes(const SourceData* data, BaseVideoSourceProvider* provider, bool& upright,
                                     bool& rgbaOrder, size_t& pooledBytes);
    // Lets go of bytes no frame took: back to the pool or freed.
    void dropBytes(unsigned char* bytes, size_t pooledBytes);
    // Stores the pixels into a frame that has none (a pooled buffer goes
    // back to the pool when the frame is destroyed); false (bytes not taken)
    // otherwise.
    bool setPixelData(QZPixelData* frame, unsigned char* bytes, int width, int height, ColorFormat format,
                      const TimeUnit& time, bool upright, bool rgbaOrder = false, size_t pooledBytes = 0);
    // The same without counting the bytes in the cache (a frame not kept).
    void fillPixelData(QZPixelData* frame, unsigned char* bytes, int width, int height, ColorFormat format,
                       const TimeUnit& time, bool upright, bool rgbaOrder, size_t pooledBytes);
    // The medium record of a source key, or null (data lock held).
    SourceData* recordOf(const std::string& key);
    void unloadSource(SourceData* data);
    void unloadSourceDataWithMultiplePixel(SourceData* data, const std::list<int64_t>& keep);
    void updateUseLength(long long delta);
    SourceData* updateSourceDataFromAVSource(AVSource* source);
    void prepareRotatePass(SourceData* data, VideoSourceMetadata& metadata);
    // A new reader of the medium (video, clip sequence or GIF), or null.
    std::unique_ptr<BaseVideoSourceProvider> makeReader(SourceData* data);
    // Decodes one still image of the medium (image sequences by index).
    unsigned char* decodeImage(SourceData* data, int64_t key, int& width, int& height, ColorFormat& format,
                               bool& upright);
    // Books the bytes of a frame a worker is about to decode; false when the
    // budget is spent (decoded and booked bytes reach it). Booking and the
    // check are one step, so the workers together overshoot by at most one
    // frame.
    class FrameBooking;
    bool reserveFrame(long long bytes);
    void releaseFrame(long long bytes);
    // Runs a pool task, counting it for waitForIdle.
    void queueLoad(SourceData* data, const std::list<int64_t>& times);

    RenderManager* mManager = nullptr;
    // Read and written with std::atomic_load / atomic_store.
    std::shared_ptr<FrameKeeper> mKeeper;
    long long mCacheSize;
    std::atomic<long long> mUsedSize{0};
    // Bytes of frames being decoded by the workers.
    std::atomic<long long> mPendingSize{0};
    long long mPreloadReserve;
    long long mStillPreloadBudget = std::numeric_limits<long long>::max();
    std::atomic<long long> mFrameIndex{-1};
    // Counts the windows set (frame or predict index moved); changed under
    // the data lock, so that a load that is past its check under that lock
    // started before the window moved.
    std::atomic<long long> mWindowCount{0};
    double mFrameRate = 0.0;
    int mImageDataCount = 0;
    std::map<std::string, std::unique_ptr<SourceData>> mSourceDatas;
    std::map<std::string, std::string> mKeyPaths;
    std::map<int64_t, std::list<SourceData*>, std::greater<int64_t>> mWeightSources;
    JwAssetTimeSeekPredictMode mPredictMode = kJwPredictForward;
    long long mPredictIndex = 0;
    std::vector<long long> mTimeCacheOrder;
    std::map<long long, std::map<std::string, std::vector<double>>> mTimeCache;
    std::atomic<bool> mRequestRealTime{true};
    Semaphore mDataLock{1};
    Semaphore mWeightLock{1};
    std::atomic<long long> mHits{0};
    std::atomic<long long> mMisses{0};
    std::atomic<long long> mStillDecodes{0};
    std::atomic<long long> mPreloadWaits{0};
    std::atomic<long long> mReaders{0};
    // Counts frames stored (and loads ended) for waitForPreload.
    std::mutex mStoredMutex;
    std::condition_variable mStored;
    long long mStoredCount = 0;
    // Tasks queued or running (waitForIdle).
    std::atomic<int> mPendingTasks{0};
    // Buffers of frames gone, for the next decoded frames. Frames that took
    // a buffer share it, so it outlives the manager while they live.
    std::shared_ptr<FrameBufferPool> mFramePool = std::make_shared<FrameBufferPool>(kPooledFrames);
    // Last, so that it stops before the locks and records its tasks use go.
    ThreadPool mThreadPool;
};

// Orders two usage spans by their in point (strictly less than).
bool comp(const TimeData& a, const TimeData& b);

} // namespace Core
} // namespace Orvane
