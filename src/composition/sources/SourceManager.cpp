/*
 * Decodes media frames ahead of the render, within a byte budget, and hands them to the render
 * thread on request. Sources register under a key, and keys with the same file share one
 * SourceData. A new frame or predict index rebuilds the weights, evicts what the window does not
 * need and queues loads for pool workers, which store frames and announce what is coming.
 * getDataFromManager returns a stored frame, waits for an announced one, or decodes it itself.
 * Locks are taken in the order mWeightLock, mDataLock, then a medium's mLoadLock or mSyncLock;
 * mStoredMutex comes last.
 */
#include "composition/sources/SourceManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <utility>

#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "gpu/RotateRenderPass.h"
#include "media/BaseVideoSourceProvider.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/VideoSequenceProvider.h"
#include "media/VideoSourceProvider.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

namespace {

// Holds a semaphore for a scope.
class SemaphoreLock {
public:
    // A semaphore has no owning thread, so locking one twice in nested scopes can wait for itself
    // forever. Helpers that need a lock already held, such as announce and recordOf, therefore
    // take none themselves.
    explicit SemaphoreLock(Semaphore& semaphore) : mSemaphore(semaphore) { mSemaphore.wait(); }
    ~SemaphoreLock() { mSemaphore.signal(); }
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;

private:
    Semaphore& mSemaphore;
};

constexpr int64_t kMicroseconds = 1000000;
// Still images larger than this (as RGBA bytes) are decoded on request only.
constexpr int64_t kLargestPreloadedImage = 52428800;

bool isProviderKind(int fileType) {
    return fileType == kAVFileTypeVideo || fileType == kAVFileTypeVideoSequence || fileType == kAVFileTypeGif;
}

// The time a reader is asked for to serve a microsecond key: the middle of
// that microsecond. Keys cut source times down to whole microseconds while
// readers round frame times to the nearest one, so a frame that starts inside
// the key's microsecond (frame 2 of 30 fps starts at 66666.67) is the one
// shown, not its predecessor.
TimeUnit readTime(int64_t key) {
    return TimeUnit((static_cast<double>(key) + 0.5) / static_cast<double>(kMicroseconds), 1000000.0);
}

const char* firstFile(const SourceData* data) {
    return data->mFiles.empty() ? "" : data->mFiles.front().c_str();
}

} // namespace

SourceData::~SourceData() {
    // The keeper forgets the medium first; the readers and the pass go
    // before the frames.
    mKept.reset();
    mProvider.reset();
    mSyncProvider.reset();
    mRotatePass.reset();
    mPixelDatas.clear();
}

bool comp(const TimeData& a, const TimeData& b) {
    return a.inPoint < b.inPoint;
}

// ---------------------------------------------------------------------------
// Construction

SourceManager::SourceManager(long long cacheSize)
    : mCacheSize(std::max(cacheSize, kMinimumCacheSize)), mPreloadReserve(mCacheSize / 4) {
    // The reserve, a quarter of the cache, is what a load pass wants free. With a cache of 400M it
    // is 100M, so eviction begins once more than 300M is used. It is computed from mCacheSize in
    // the initializer list, so mCacheSize must be declared before it.
    JWLogInfo("SourceManager enabled, cache size : %dM", static_cast<int>(mCacheSize / 1024 / 1024));
}

SourceManager::~SourceManager() {
    stopAndDeleteSources();
}

// ---------------------------------------------------------------------------
// Frame buffers

void SourceManager::dropBytes(unsigned char* bytes, size_t pooledBytes) {
    // A pooledBytes of 0 marks bytes that are released with std::free. Each kind has to go back
    // where it came from, so the count must travel with the pointer.
    if (pooledBytes > 0) {
        mFramePool->give(bytes, pooledBytes);
    } else {
        std::free(bytes);
    }
}

// The current frame of a reader for the cache. Video readers give it upright
// in RGBA order, as their own texture upload would: it goes into a texture as
// it is, and a frame laid unchanged over the whole picture is then copied
// rather than drawn, in a buffer of the frame pool. GIF readers give their
// own copy.
unsigned char* SourceManager::currentFrameBytes(const SourceData* data, BaseVideoSourceProvider* provider,
                                                bool& upright, bool& rgbaOrder, size_t& pooledBytes) {
    upright = false;
    rgbaOrder = false;
    pooledBytes = 0;
    const VideoSourceMetadata& metadata = provider->getMetadata();
    const int width = data->mWidth;
    const int height = data->mHeight;
    if (data->mFileType != kAVFileTypeGif && width > 0 && height > 0 && metadata.mWidth == width &&
        metadata.mHeight == height) {
        // The buffer is sized from the record, which is why the reader's own size has to match it:
        // 1920 by 1080 takes 1920 * 1080 * 4 = 8294400 bytes. In any other case, a refused copy
        // included, getCurrentFrameData is used with both flags false and pooledBytes 0.
        const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        unsigned char* pixels = mFramePool->take(size);
        if (pixels != nullptr && provider->copyCurrentFrameUpright(pixels)) {
            upright = true;
            rgbaOrder = true;
            pooledBytes = size;
            return pixels;
        }
        mFramePool->give(pixels, size);
    }
    return provider->getCurrentFrameData();
}

void SourceManager::stopAndDeleteSources() {
    // Queued tasks carry raw SourceData pointers, so the pool is emptied and stopped before the
    // records are destroyed. The data lock is taken only after that, because a task still running
    // may need it to finish.
    mThreadPool.removeAllTask();
    mThreadPool.stop();
    SemaphoreLock lock(mDataLock);
    mSourceDatas.clear();
    mKeyPaths.clear();
}

void SourceManager::loadFromManager(RenderManager* manager) {
    mManager = manager;
    if (mManager != nullptr) {
        // Made here, on the manager's thread: the workers' readers find it.
        setFrameKeeper(mManager->sharedFrameKeeper());
    }
    if (mManager != nullptr && mManager->config() != nullptr) {
        mFrameRate = mManager->config()->frameRate();
    }
    // setFrameIndex returns at once when the index is 0 already, so the load pass is also asked
    // for here.
    setFrameIndex(0);
    manageLoadSource();
}

// ---------------------------------------------------------------------------
// The job's keeper

void MediumItem::hold(const std::shared_ptr<FrameKeeper>& keeper, int64_t bytes) {
    // mMutex guards mKeeper, as the render thread and the workers both report the medium. When the
    // keeper changes, the old one forgets the item before the new one learns of it, so that two
    // keepers do not count the same readers.
    std::lock_guard<std::mutex> lock(mMutex);
    if (keeper != mKeeper) {
        if (mKeeper != nullptr) {
            mKeeper->forget(this);
        }
        mKeeper = keeper;
    }
    if (mKeeper != nullptr) {
        mKeeper->hold(this, bytes);
    }
}

void MediumItem::resize(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mKeeper != nullptr) {
        mKeeper->resize(this, bytes);
    }
}

void MediumItem::forget() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mKeeper != nullptr) {
        mKeeper->forget(this);
    }
}

void MediumItem::letGo() {
    mManager->letGoOfMedium(mData);
}

bool MediumItem::costlyToRemake() const {
    // Both tests must pass: the kind is a video or video sequence, and a reader is open. A GIF, or
    // a video whose readers are closed, answers false.
    return SourceManager::readerBytes(mData) > 0 && mData->mOpenReaders.load() > 0;
}

void SourceManager::setFrameKeeper(std::shared_ptr<FrameKeeper> keeper) {
    // Workers ask for the keeper while this may replace it, and a plain shared_ptr assignment
    // beside a read is a data race. Reads have to go through std::atomic_load to match.
    std::atomic_store(&mKeeper, std::move(keeper));
}

int64_t SourceManager::readerBytes(const SourceData* data) {
    if (data->mFileType != kAVFileTypeVideo && data->mFileType != kAVFileTypeVideoSequence) {
        return 0;
    }
    return VideoSourceProvider::decoderBytes(data->mWidth, data->mHeight);
}

// Caller holds the lock of the slot (mLoadLock for mProvider, mSyncLock for mSyncProvider), except
// while the record is still being built. The count moves by the difference: +1 for opening, -1 for
// closing, 0 when one reader replaces another or null replaces null.
void SourceManager::setReader(SourceData* data, std::unique_ptr<BaseVideoSourceProvider>& slot,
                              std::unique_ptr<BaseVideoSourceProvider> reader) {
    const int change = (reader != nullptr ? 1 : 0) - (slot != nullptr ? 1 : 0);
    slot = std::move(reader);
    data->mOpenReaders.fetch_add(change);
    noteReaderBytes(data, slot);
}

// The slot's address tells which of the two byte counters to store, so pass the member itself and
// not a local. Called again after each read, because the bytes are asked of the reader anew.
void SourceManager::noteReaderBytes(SourceData* data, const std::unique_ptr<BaseVideoSourceProvider>& slot) {
    const int64_t bytes = slot == nullptr || readerBytes(data) == 0
                              ? 0
                              : VideoSourceProvider::heldBytesOf(slot.get(), data->mWidth, data->mHeight);
    (&slot == &data->mSyncProvider ? data->mSyncBytes : data->mProviderBytes).store(bytes);
}

// Built from atomics alone, so the keeper can be told the size without taking a reader lock that a
// decoding worker may hold for long. With no reader open the answer is 0, whatever the counters
// last held.
int64_t SourceManager::keptBytes(SourceData* data) {
    return data->mOpenReaders.load() > 0 ? data->mProviderBytes.load() + data->mSyncBytes.load() : 0;
}

void SourceManager::keepMedium(SourceData* data) {
    const std::shared_ptr<FrameKeeper> kept = keeper();
    if (kept == nullptr || data == nullptr || data->mKept == nullptr) {
        return;
    }
    data->mKept->hold(kept, keptBytes(data));
}

void SourceManager::resizeMedium(SourceData* data) {
    if (data->mKept != nullptr) {
        data->mKept->resize(keptBytes(data));
    }
}

// Closes the readers to give their memory back and keeps the decoded frames. It only tries each
// lock: waiting could block behind a long decode, or forever if this thread holds the lock. A
// preload reader that a worker has claimed (mLoading) stays open even when the worker is between
// two frames and the lock is free.
void SourceManager::letGoOfMedium(SourceData* data) {
    if (data->mLoadLock.tryWait()) {
        if (!data->mLoading) {
            setReader(data, data->mProvider, nullptr);
        }
        data->mLoadLock.signal();
    }
    if (data->mSyncLock.tryWait()) {
        setReader(data, data->mSyncProvider, nullptr);
        data->mSyncLock.signal();
    }
}

// ---------------------------------------------------------------------------
// Window and weights

std::vector<long long> SourceManager::predictWindow(JwAssetTimeSeekPredictMode mode, long long p) {
    // For p = 10 the windows are: forward 10 to 29, slow forward 7 to 26, forward jump 7 to 16,
    // backward 10 down to -9, slow backward 13 down to -6, backward jump 13 down to 4. An unknown
    // mode gives an empty window. Negative frames are not cut off here.
    long long first = 0;
    long long count = 0;
    long long step = 1;
    switch (mode) {
    case kJwPredictForward:
        first = p, count = 20, step = 1;
        break;
    case kJwPredictForwardSlow:
        first = p - 3, count = 20, step = 1;
        break;
    case kJwPredictForwardJump:
        first = p - 3, count = 10, step = 1;
        break;
    case kJwPredictBackward:
        first = p, count = 20, step = -1;
        break;
    case kJwPredictBackwardSlow:
        first = p + 3, count = 20, step = -1;
        break;
    case kJwPredictBackwardJump:
        first = p + 3, count = 10, step = -1;
        break;
    default:
        break;
    }
    std::vector<long long> frames;
    frames.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) {
        frames.push_back(first + i * step);
    }
    return frames;
}

// The weight halves with each frame of distance: 1 << kWeightShift at the predict index, half of
// that one frame away, a quarter two away, down to 1 at distance kWeightShift. Beyond that it is
// 0, which also keeps the shift count from going negative.
int64_t SourceManager::frameWeight(long long predictIndex, long long frame) {
    const long long distance = predictIndex > frame ? predictIndex - frame : frame - predictIndex;
    if (distance > kWeightShift) {
        return 0;
    }
    return int64_t(1) << (kWeightShift - distance);
}

// Cuts to whole microseconds: frame 1 at 30 fps, 0.0333333 s, becomes key 33333. Storing and
// looking up both use this function, so both sides cut alike.
int64_t SourceManager::timeKey(double seconds) {
    return static_cast<int64_t>(seconds * static_cast<double>(kMicroseconds));
}

void SourceManager::requestSourceTimes(long long frame, std::map<std::string, std::vector<double>>& times) {
    if (mManager != nullptr && mFrameRate > 0.0) {
        mManager->generateSourceTime(TimeUnit(frame, mFrameRate), times);
    }
}

// Caller holds mWeightLock and has emptied mWeightSources. A medium's weight is summed over the
// frames that show it, once per key: two keys on the same file at the predict index give it 2 <<
// kWeightShift. Media shown nowhere land in the group of weight 0, which keepMemorySize unloads.
void SourceManager::groupWeightSource() {
    for (auto& entry : mSourceDatas) {
        entry.second->mWeight = 0;
        entry.second->mLoadTimes.clear();
    }
    const long long frameIndex = mFrameIndex.load();
    std::vector<long long> frames;
    // The two differ after setPredictIndex, which leaves mFrameIndex alone. The current frame then
    // goes first and so comes ahead of the window in the preload count; if the window holds it
    // too, its weight is added twice.
    if (frameIndex != mPredictIndex) {
        frames.push_back(frameIndex);
    }
    const std::vector<long long> window = predictWindow(mPredictMode, mPredictIndex);
    frames.insert(frames.end(), window.begin(), window.end());

    int n = 0;
    for (long long frame : frames) {
        std::map<std::string, std::vector<double>> times;
        if (mRequestRealTime.load()) {
            requestSourceTimes(frame, times);
        } else {
            // mTimeCacheOrder lists the cached frames with the least recently used in front. A hit
            // moves its frame to the back, so the trimming below drops frames that the moving
            // window has left.
            auto cached = mTimeCache.find(frame);
            if (cached != mTimeCache.end()) {
                times = cached->second;
                mTimeCacheOrder.erase(std::remove(mTimeCacheOrder.begin(), mTimeCacheOrder.end(), frame),
                                      mTimeCacheOrder.end());
                mTimeCacheOrder.push_back(frame);
            } else {
                requestSourceTimes(frame, times);
                mTimeCacheOrder.push_back(frame);
                mTimeCache[frame] = times;
            }
        }
        const int64_t weight = frameWeight(mPredictIndex, frame);
        for (const auto& entry : times) {
            auto path = mKeyPaths.find(entry.first);
            if (path == mKeyPaths.end()) {
                continue;
            }
            auto record = mSourceDatas.find(path->second);
            if (record == mSourceDatas.end()) {
                continue;
            }
            SourceData* data = record->second.get();
            // Only the first kPreloadFrames frames give load times, while every frame adds weight.
            // A medium seen only late in the window thus has a weight but an empty load list.
            if (n < kPreloadFrames) {
                for (double seconds : entry.second) {
                    data->mLoadTimes.push_back(timeKey(seconds));
                }
            }
            data->mWeight += weight;
        }
        ++n;
    }
    while (mTimeCacheOrder.size() > kTimeCacheFrames) {
        mTimeCache.erase(mTimeCacheOrder.front());
        mTimeCacheOrder.erase(mTimeCacheOrder.begin());
    }
    for (auto& entry : mSourceDatas) {
        SourceData* data = entry.second.get();
        // Sorting makes a reader run forward through the file, even for a backward window. It also
        // has to come before unique, which removes only equal neighbours, such as a time that two
        // keys share.
        data->mLoadTimes.sort();
        data->mLoadTimes.unique();
        mWeightSources[data->mWeight].push_back(data);
    }
}

void SourceManager::nextWindow() {
    // A load a worker took from the queue just before it was emptied would
    // otherwise run for the window left behind: drop frames the new window
    // keeps, or open a reader again for a medium the new window unloads.
    SemaphoreLock lock(mDataLock);
    // Tasks compare their own number with this count while holding mDataLock, so the change falls
    // before or after their check and claim, not between the two.
    mWindowCount.fetch_add(1);
}

void SourceManager::setFrameIndex(long long frame) {
    if (frame == mFrameIndex.load()) {
        return;
    }
    // The count changes before the queue is emptied: a task taken in between then finds its number
    // out of date and returns. The weights are rebuilt in a scope of their own, because
    // manageLoadSource takes mWeightLock again.
    nextWindow();
    mThreadPool.removeAllTask();
    mFrameIndex.store(frame);
    mPredictIndex = frame;
    {
        SemaphoreLock lock(mWeightLock);
        mWeightSources.clear();
        groupWeightSource();
    }
    manageLoadSource();
}

void SourceManager::setPredictIndex(long long frame) {
    if (frame == mPredictIndex) {
        return;
    }
    nextWindow();
    mThreadPool.removeAllTask();
    mPredictIndex = frame;
    {
        SemaphoreLock lock(mWeightLock);
        mWeightSources.clear();
        groupWeightSource();
    }
    manageLoadSource();
}

void SourceManager::setPredictMode(JwAssetTimeSeekPredictMode mode) {
    // Takes effect at the next change of frame or predict index; no window is rebuilt here.
    mPredictMode = mode;
}

void SourceManager::timeChanged() {
    // In real-time mode groupWeightSource asks for the times on each pass and does not use this
    // cache. Otherwise the cached times would outlive the change that made them wrong. Weights
    // already computed stay until the next index change.
    if (mRequestRealTime.load()) {
        return;
    }
    SemaphoreLock lock(mWeightLock);
    mTimeCache.clear();
    mTimeCacheOrder.clear();
}

// ---------------------------------------------------------------------------
// Preloading and eviction

void SourceManager::queueLoad(SourceData* data, const std::list<int64_t>& times) {
    // The token counts the task until the pool has run or dropped it.
    mPendingTasks.fetch_add(1);
    // A shared_ptr made from nullptr with a deleter still runs the deleter when its last copy
    // goes. Copies of the task share it, so the count falls once, however often the pool copies
    // the task.
    std::shared_ptr<void> token(nullptr, [this](void*) { mPendingTasks.fetch_sub(1); });
    const long long window = mWindowCount.load();
    // The times are captured by copy, as the next groupWeightSource empties data->mLoadTimes.
    mThreadPool.addTask([this, data, times, token, window]() { loadSource(data, times, window); });
}

void SourceManager::manageLoadSource() {
    // Makes room first. If the cache is still over its size nothing is queued, since reserveFrame
    // would refuse the loads anyway. keepMemorySize takes mWeightLock itself, so it has to run
    // before the lock below.
    if (!keepMemorySize(mPreloadReserve)) {
        return;
    }
    mThreadPool.start();
    SemaphoreLock lock(mWeightLock);
    long long stillBytes = 0;
    for (auto& group : mWeightSources) {
        if (group.first <= 0) {
            continue;
        }
        for (SourceData* data : group.second) {
            if (data->mFileType == kAVFileTypeImage) {
                // A still shown from a texture needs no decode until the
                // texture goes. The others are decoded ahead nearest first,
                // up to their own budget: each is let go once a texture
                // holds it, so more decoded ahead would only add memory.
                const long long bytes = static_cast<long long>(data->mWidth) * data->mHeight * 4;
                // A 4000 by 3000 still is 48000000 bytes and passes the single-image limit; 5000
                // by 3000 is 60000000 and waits for a request. The loop goes on after a skipped
                // still, because a smaller one in a later group can still fit the budget.
                if (data->mUploads.load() > 0 || bytes > kLargestPreloadedImage ||
                    stillBytes + bytes > mStillPreloadBudget) {
                    continue;
                }
                stillBytes += bytes;
            }
            queueLoad(data, data->mLoadTimes);
        }
    }
}

// Evicts until `need` more bytes fit, and tells whether the cache is within its size. The result
// leaves `need` out: with a size of 400M, a need of 100M and 350M still used after eviction, it is
// true. Caller holds none of the locks, as mWeightLock, mDataLock and the reader locks are all
// taken from here.
bool SourceManager::keepMemorySize(long long need) {
    if (mUsedSize.load() + need > mCacheSize) {
        SemaphoreLock weightLock(mWeightLock);
        bool stop = false;
        // Walks the groups from the opposite end to manageLoadSource, so what would be loaded last
        // is given up first.
        for (auto group = mWeightSources.rbegin(); group != mWeightSources.rend() && !stop; ++group) {
            const int64_t weight = group->first;
            SemaphoreLock dataLock(mDataLock);
            for (SourceData* data : group->second) {
                bool unloaded = true;
                if (data->mFileType == kAVFileTypeImage) {
                    bool keep = false;
                    if (weight > 0) {
                        const double pixels =
                            static_cast<double>(data->mWidth) * static_cast<double>(data->mHeight);
                        // Large stills are kept at a greater distance than small ones. 1920 by
                        // 1080 is 2.07 megapixels: 2.07 / 3 + 1 = 1.69, rounded up to 2, so the
                        // weight must reach that of a frame two away. 4000 by 3000 gives 12 / 3 +
                        // 1 = 5 and stays with the weight of a frame five away. Past kWeightShift
                        // the threshold is 0, which avoids a negative shift.
                        const int o = static_cast<int>(std::ceil(pixels / 1000.0 / 1000.0 / 3.0) + 1.0);
                        const int64_t threshold = o > kWeightShift ? 0 : (int64_t(1) << (kWeightShift - o));
                        keep = weight >= threshold;
                    }
                    if (keep) {
                        unloaded = false;
                    } else {
                        unloadSource(data);
                    }
                } else if (weight >= (int64_t(1) << (kWeightShift - 1))) {
                    // The weight tested is that of one frame next to the predict index. A medium
                    // that reaches it keeps its readers and the frames of its load list and loses
                    // only the rest; one below it loses everything, readers included.
                    unloadSourceDataWithMultiplePixel(data, data->mLoadTimes);
                } else {
                    unloadSource(data);
                }
                // Media of weight 0 do not end the walk, so all of them go even when the first one
                // has freed enough. The flag is needed because break leaves only the inner loop.
                if (unloaded && weight > 0 && mUsedSize.load() + need < mCacheSize) {
                    stop = true;
                    break;
                }
            }
        }
        return mUsedSize.load() <= mCacheSize;
    }
    // Even with room to spare, media that the window does not show give up their frames and
    // readers.
    SemaphoreLock weightLock(mWeightLock);
    if (!mWeightSources.empty() && mWeightSources.rbegin()->first == 0) {
        SemaphoreLock dataLock(mDataLock);
        for (SourceData* data : mWeightSources.rbegin()->second) {
            unloadSource(data);
        }
    }
    return true;
}

// The bytes a worker booked for one frame, given back when the frame is
// stored or dropped.
class SourceManager::FrameBooking {
public:
    explicit FrameBooking(SourceManager* manager) : mManager(manager) {}
    ~FrameBooking() {
        if (mBytes != 0) {
            mManager->releaseFrame(mBytes);
        }
    }
    FrameBooking(const FrameBooking&) = delete;
    FrameBooking& operator=(const FrameBooking&) = delete;
    bool book(long long bytes) {
        // At most one booking per object: a second would overwrite mBytes and the first would stay
        // booked. A refused one leaves mBytes 0, so the destructor gives nothing back.
        if (!mManager->reserveFrame(bytes)) {
            return false;
        }
        mBytes = bytes;
        return true;
    }

private:
    SourceManager* mManager;
    long long mBytes = 0;
};

bool SourceManager::reserveFrame(long long bytes) {
    long long pending = mPendingSize.load();
    for (;;) {
        // The test leaves out the new bytes, so a booking may pass the limit by less than its own
        // size: with a size of 100M, 95M used and nothing pending, 8M is granted, and the next
        // request meets 103M and is refused. A failed compare_exchange_weak puts the current value
        // into `pending`, so each round tests fresh numbers.
        if (mUsedSize.load() + pending >= mCacheSize) {
            return false;
        }
        if (mPendingSize.compare_exchange_weak(pending, pending + bytes)) {
            // A frame stored meanwhile may have used the room: check again.
            if (mUsedSize.load() + pending >= mCacheSize) {
                mPendingSize.fetch_sub(bytes);
                return false;
            }
            return true;
        }
    }
}

void SourceManager::releaseFrame(long long bytes) {
    mPendingSize.fetch_sub(bytes);
}

void SourceManager::updateUseLength(long long delta) {
    mUsedSize.fetch_add(delta);
}

// Caller holds mDataLock and neither reader lock. The frames are shared pointers, so one being
// drawn stays alive with its user; only the cache's reference and its share of mUsedSize go.
// Clearing mLoading makes a video worker stop at its next frame, and the empty announcement wakes
// requests waiting for frames that will not come.
void SourceManager::unloadSource(SourceData* data) {
    for (auto& entry : data->mPixelDatas) {
        updateUseLength(-entry.second->mSize);
    }
    data->mPixelDatas.clear();
    // The readers are looked at only under their locks: a worker may be
    // making the preload reader right now, and eviction runs on the workers
    // too. Clearing mLoading also when no reader was made yet stops a task
    // that has just started.
    {
        SemaphoreLock lock(data->mLoadLock);
        setReader(data, data->mProvider, nullptr);
        data->mLoading = false;
    }
    {
        SemaphoreLock lock(data->mSyncLock);
        setReader(data, data->mSyncProvider, nullptr);
    }
    resizeMedium(data);
    announce(data, {});
    notifyFrameStored();
}

// Caller holds mDataLock. With frames 0, 33333 and 66666 stored and 33333, 66666 and 100000 to
// keep, only 0 goes. The readers are not touched.
void SourceManager::unloadSourceDataWithMultiplePixel(SourceData* data, const std::list<int64_t>& keep) {
    const std::set<int64_t> kept(keep.begin(), keep.end());
    for (auto it = data->mPixelDatas.begin(); it != data->mPixelDatas.end();) {
        if (kept.count(it->first) == 0) {
            updateUseLength(-it->second->mSize);
            it = data->mPixelDatas.erase(it);
        } else {
            ++it;
        }
    }
}

// On true the frame owns the bytes and they are counted in mUsedSize; on false they still belong
// to the caller, who must release them. A loaded frame is not overwritten, because a renderer may
// hold the same shared pointer and be reading it.
bool SourceManager::setPixelData(QZPixelData* frame, unsigned char* bytes, int width, int height,
                                 ColorFormat format, const TimeUnit& time, bool upright, bool rgbaOrder,
                                 size_t pooledBytes) {
    if (bytes == nullptr || frame == nullptr || frame->mLoaded) {
        return false;
    }
    fillPixelData(frame, bytes, width, height, format, time, upright, rgbaOrder, pooledBytes);
    updateUseLength(frame->mSize);
    return true;
}

void SourceManager::fillPixelData(QZPixelData* frame, unsigned char* bytes, int width, int height,
                                  ColorFormat format, const TimeUnit& time, bool upright, bool rgbaOrder,
                                  size_t pooledBytes) {
    frame->mData = bytes;
    // Only pooled bytes record a pool, the same split that dropBytes makes. Nothing is counted in
    // mUsedSize here, so that synLoadPixelData can also fill a frame that stays outside the cache.
    if (pooledBytes > 0) {
        frame->mPool = mFramePool;
        frame->mPoolBytes = pooledBytes;
    }
    frame->mWidth = width;
    frame->mHeight = height;
    frame->mColorFormat = format;
    frame->mUpright = upright;
    frame->mRgbaOrder = rgbaOrder;
    frame->mTime = time;
    frame->mSize = QZPixelData::frameSize(width, height, format);
    frame->mLoaded = true;
}

// Caller holds the lock of the slot the reader is for. Null means there is no file to open or the
// kind has no reader; a reader that opened badly is returned all the same, so callers also check
// isValid.
std::unique_ptr<BaseVideoSourceProvider> SourceManager::makeReader(SourceData* data) {
    if (isProviderKind(data->mFileType)) {
        mReaders.fetch_add(1);
    }
    switch (data->mFileType) {
    case kAVFileTypeVideo:
        if (data->mFiles.empty()) {
            return nullptr;
        }
        return std::make_unique<VideoSourceProvider>(data->mFiles.front(), nullptr);
    case kAVFileTypeVideoSequence:
        // Reads the copy taken at registration and not the pointer the source handed over, as the
        // record can be shared by several sources.
        return std::make_unique<VideoSequenceProvider>(data->mSequenceCopy,
                                                       mManager != nullptr ? mManager->glContext() : nullptr,
                                                       data->mSequenceDelegate);
    case kAVFileTypeGif:
        if (data->mFiles.empty()) {
            return nullptr;
        }
        {
            // Its decoded frames are kept by the job's keeper, as any
            // frame-to-frame memory of the job.
            auto reader = std::make_unique<GifSourceProvider>(data->mFiles.front(), true);
            reader->setFrameKeeper(mManager != nullptr ? mManager->frameKeeper() : nullptr);
            return reader;
        }
    default:
        return nullptr;
    }
}

// Runs with no lock held, as a decode can be slow. The bytes returned belong to the caller and are
// released with std::free; null means no input or a failed load.
unsigned char* SourceManager::decodeImage(SourceData* data, int64_t key, int& width, int& height,
                                          ColorFormat& format, bool& upright) {
    ImageLoader* loader = ImageLoader::instance();
    ++mStillDecodes;
    if (data->mFileType == kAVFileTypeImageSequence) {
        if (data->mFiles.empty()) {
            return nullptr;
        }
        // The key picks one file per whole second: key 2500000 gives index 2, cut to 1 when there
        // are two files. A negative key gives 0.
        int64_t index = std::max<int64_t>(0, key / kMicroseconds);
        index = std::min<int64_t>(index, static_cast<int64_t>(data->mFiles.size()) - 1);
        return loader->load(data->mFiles[static_cast<size_t>(index)], width, height, format, upright);
    }
    if (data->mImageData != nullptr) {
        // The loader takes the length as unsigned int. A longer buffer would be cut short by the
        // cast, so it is refused.
        if (data->mImageSize > 0xFFFFFFFFull) {
            return nullptr;
        }
        return loader->load(data->mImageData, static_cast<unsigned int>(data->mImageSize), width, height,
                            format, upright);
    }
    if (data->mFiles.empty()) {
        return nullptr;
    }
    return loader->load(data->mFiles.front(), width, height, format, upright);
}

void SourceManager::loadProviderFrames(SourceData* data, const std::list<int64_t>& times, long long window) {
    {
        // Most tasks find a worker at work on the medium already.
        SemaphoreLock lock(data->mLoadLock);
        if (data->mLoading) {
            return;
        }
    }
    {
        // Taking the reader and announcing the frames it brings are one step.
        SemaphoreLock dataLock(mDataLock);
        SemaphoreLock lock(data->mLoadLock);
        // Checked again, since the first look let the lock go. With mDataLock held as well, the
        // claim and nextWindow exclude each other. It also keeps the rule that mLoading changes
        // only with both locks held, so waitForPreload may read it under mDataLock alone.
        if (data->mLoading || window != mWindowCount.load()) {
            return;
        }
        data->mLoading = true;
        announce(data, times);
    }
    notifyFrameStored();
    const long long frameBytes = QZPixelData::frameSize(data->mWidth, data->mHeight, data->mColorFormat);
    std::list<int64_t> pending = times;
    while (!pending.empty()) {
        const int stored = loadProviderList(data, pending, frameBytes);
        // The list has dealt with its claim already. Ending the load again here could clear the
        // mLoading of a worker that has claimed the medium since.
        if (stored < 0) {
            return;
        }
        if (stored == 0) {
            break; // nothing more could be decoded now
        }
        // The render may have moved on while these were decoded: carry on
        // with the frames of the newest window, so that a consumer faster
        // than real time finds them decoded ahead.
        pending.clear();
        {
            // The list is rebuilt from mLoadTimes, which a new index may have replaced meanwhile.
            // If 33333 and 66666 were stored and the window now wants 66666 and 100000, only
            // 100000 is read next.
            SemaphoreLock weightLock(mWeightLock);
            SemaphoreLock dataLock(mDataLock);
            for (int64_t t : data->mLoadTimes) {
                auto it = data->mPixelDatas.find(t);
                if (it == data->mPixelDatas.end() || !it->second || !it->second->mLoaded) {
                    pending.push_back(t);
                }
            }
            // Announced at once: a request made between two lists waits for
            // this reader rather than opening another. With nothing left the
            // list is done until the reader is let go below: such a request
            // waits for that too.
            if (pending.empty()) {
                data->mComing.clear();
                data->mListDone = true;
                break;
            }
            announce(data, pending);
        }
        notifyFrameStored();
    }
    endLoading(data);
    // Eviction comes after endLoading has let the locks go, because unloading takes the same ones
    // and may close this very reader. If the cache stays too full, the queued loads are dropped.
    if (!keepMemorySize(mPreloadReserve)) {
        mThreadPool.removeAllTask();
    }
}

// Clears the claim and the announcement in one step, so that a waiting request sees either a
// worker still busy or a reader it may use itself.
void SourceManager::endLoading(SourceData* data) {
    {
        SemaphoreLock dataLock(mDataLock);
        SemaphoreLock lock(data->mLoadLock);
        data->mLoading = false;
        announce(data, {});
    }
    notifyFrameStored();
}

void SourceManager::setComing(SourceData* data, const std::list<int64_t>& times) {
    {
        SemaphoreLock lock(mDataLock);
        announce(data, times);
    }
    notifyFrameStored();
}

// Caller holds mDataLock. An empty list means that nothing is coming: mListDone is false and
// waiters give up. That differs from listFrameDone emptying the set, which sets mListDone and
// keeps waiters until the worker has chosen its next list.
void SourceManager::announce(SourceData* data, const std::list<int64_t>& times) {
    data->mComing.clear();
    data->mComing.insert(times.begin(), times.end());
    data->mListDone = false;
}

void SourceManager::listFrameDone(SourceData* data, int64_t time) {
    data->mComing.erase(time);
    data->mListDone = data->mComing.empty();
}

// Returns the number of frames stored, 0 to end the load, or -1 when the claim has been dealt with
// here. Caller has set mLoading. Decoding holds mLoadLock but not mDataLock, so stored frames can
// be fetched meanwhile.
int SourceManager::loadProviderList(SourceData* data, const std::list<int64_t>& times, long long frameBytes) {
    const bool isGif = data->mFileType == kAVFileTypeGif;
    const long long startFrame = mFrameIndex.load();
    // Requests for these frames wait for this worker instead of decoding
    // them a second time.
    setComing(data, times);
    int stored = 0;
    for (int64_t t : times) {
        // Room is booked before the decode and given back at the end of the round, after
        // setPixelData has counted the real size, so workers decoding side by side do not all
        // claim the same free bytes. GIF frames are not booked.
        FrameBooking booking(this);
        if (!isGif) {
            if (!booking.book(frameBytes)) {
                mThreadPool.removeAllTask();
                // Makes loadProviderFrames stop even if some frames were stored, as there is no
                // room for another list.
                stored = 0;
                break;
            }
            // Started at frame 10, the list is left once the render reaches 16. If any frames were
            // stored by then, the caller goes on with the newest window.
            if (mFrameIndex.load() > startFrame + 5) {
                break;
            }
        }
        {
            SemaphoreLock lock(mDataLock);
            // The empty entry marks the frame as wanted. If eviction removes it during the decode,
            // the lookup afterwards finds nothing and the bytes are dropped. That is also why the
            // entry is looked up again instead of keeping this reference.
            QZPixelDataPtr& entry = data->mPixelDatas[t];
            if (!entry) {
                entry = std::make_shared<QZPixelData>();
            }
            if (entry->mLoaded) {
                listFrameDone(data, t);
                continue;
            }
        }
        unsigned char* bytes = nullptr;
        TimeUnit stamp;
        bool upright = false;
        bool rgbaOrder = false;
        size_t pooledBytes = 0;
        bool stopped = false;
        bool unreadable = false;
        bool noRoom = false;
        {
            SemaphoreLock lock(data->mLoadLock);
            const std::shared_ptr<FrameKeeper> kept = keeper();
            if (!isGif && !data->mLoading) {
                stopped = true; // the medium was unloaded meanwhile
            } else if (data->mProvider == nullptr && readerBytes(data) > 0 && kept != nullptr &&
                       data->mKept != nullptr &&
                       !kept->hasRoomForCostly(data->mKept.get(), readerBytes(data))) {
                // Read-ahead opens no decoder past what the job's budget
                // holds: the render thread decodes the frame when it is drawn.
                noRoom = true;
                stopped = true;
            } else {
                if (data->mProvider == nullptr) {
                    setReader(data, data->mProvider, makeReader(data));
                }
                if (data->mProvider == nullptr || !data->mProvider->isValid()) {
                    if (isGif) {
                        // mLoading stays set: later tasks return until an unload.
                        JWLogError("GIF is invaild : %s", firstFile(data));
                    } else {
                        JWLogError("Video not find or unsupport video format : %s", firstFile(data));
                        unreadable = true;
                    }
                    stopped = true;
                } else {
                    data->mProvider->readFrame(mManager, readTime(t));
                    noteReaderBytes(data, data->mProvider);
                    bytes = currentFrameBytes(data, data->mProvider.get(), upright, rgbaOrder, pooledBytes);
                    stamp = data->mProvider->getCurrentTimeStamp();
                }
            }
        }
        if (stopped) {
            // An unreadable video or a refused decoder still has its claim, which endLoading gives
            // up so that waiting requests can go on. Otherwise only the announcement is cleared:
            // an unload has reset mLoading already, and a bad GIF keeps it.
            if (unreadable || noRoom) {
                endLoading(data);
            } else {
                setComing(data, {});
            }
            return -1;
        }
        if (bytes == nullptr && !isGif) {
            JWLogError("load data error %s", firstFile(data));
        }
        {
            SemaphoreLock lock(mDataLock);
            if (bytes != nullptr) {
                auto it = data->mPixelDatas.find(t);
                if (it == data->mPixelDatas.end() || !it->second ||
                    !setPixelData(it->second.get(), bytes, data->mWidth, data->mHeight, data->mColorFormat,
                                  stamp, upright, rgbaOrder, pooledBytes)) {
                    dropBytes(bytes, pooledBytes);
                } else {
                    ++stored;
                }
            }
            // Struck off even when the decode failed; otherwise a request for this time would go
            // on waiting for it.
            listFrameDone(data, t);
        }
        notifyFrameStored();
        keepMedium(data);
    }
    return stored;
}

// The count grows under the mutex before the waiters are woken, so a waiter that read the old
// number either sees the change or is already waiting. unloadSource calls this with mDataLock
// held, so a thread holding mStoredMutex must not ask for mDataLock.
void SourceManager::notifyFrameStored() {
    {
        std::lock_guard<std::mutex> lock(mStoredMutex);
        ++mStoredCount;
    }
    mStored.notify_all();
}

// Returns the frame if it is stored, now or while waiting. Null means the caller has to decode it,
// and readerFree then tells whether the preload reader is unclaimed. The deadline is set once, so
// the two seconds cover all rounds together.
QZPixelDataPtr SourceManager::waitForPreload(SourceData* data, int64_t key, bool& readerFree) {
    // A frame a worker is decoding right now (or is about to) comes sooner
    // from it than from a second decoder started here. The stored count is
    // taken before looking, so that no store between the look and the wait
    // is missed; the store mutex is never held while taking the data lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        long long seen = 0;
        {
            std::lock_guard<std::mutex> lock(mStoredMutex);
            seen = mStoredCount;
        }
        {
            SemaphoreLock dataLock(mDataLock);
            auto it = data->mPixelDatas.find(key);
            if (it != data->mPixelDatas.end() && it->second && it->second->mLoaded) {
                return it->second;
            }
            // A worker between two lists is about to announce what it brings
            // next, or to let the reader go: both wake this wait.
            if (data->mComing.count(key) == 0 && !(data->mLoading && data->mListDone)) {
                // The frame is not announced and no list is about to be chosen. With a worker
                // still on the reader this is false, so the request goes to mSyncProvider instead
                // of queueing behind the list.
                readerFree = !data->mLoading;
                return nullptr;
            }
        }
        std::unique_lock<std::mutex> lock(mStoredMutex);
        // Any stored or dropped frame wakes the wait: a request for 66666 in a list of 0, 33333
        // and 66666 looks again after each of them. On a timeout the worker may still have the
        // reader, so it is reported as not free.
        if (!mStored.wait_until(lock, deadline, [&] { return mStoredCount != seen; })) {
            readerFree = false;
            return nullptr;
        }
    }
}

void SourceManager::loadImageFrames(SourceData* data, const std::list<int64_t>& times) {
    const bool sequence = data->mFileType == kAVFileTypeImageSequence;
    const std::list<int64_t> stillFrame{0};
    // A still has a single frame, stored under key 0 whatever times are asked for; an image
    // sequence has one entry per time.
    const std::list<int64_t>& keys = sequence ? times : stillFrame;
    const long long frameBytes = QZPixelData::frameSize(data->mWidth, data->mHeight, ColorFormatRGBA);
    for (int64_t t : keys) {
        FrameBooking booking(this);
        if (!booking.book(frameBytes)) {
            mThreadPool.removeAllTask();
            break;
        }
        QZPixelDataPtr entry;
        {
            SemaphoreLock lock(mDataLock);
            QZPixelDataPtr& slot = data->mPixelDatas[t];
            if (!slot) {
                slot = std::make_shared<QZPixelData>();
            }
            // mLoading marks the entry as taken, so that a second worker passes it by while the
            // first one decodes without a lock.
            if (slot->mLoaded || slot->mLoading) {
                continue;
            }
            slot->mLoading = true;
            entry = slot;
        }
        int width = 0;
        int height = 0;
        ColorFormat format = ColorFormatNone;
        bool upright = false;
        unsigned char* bytes = decodeImage(data, t, width, height, format, upright);
        const TimeUnit time = sequence ? TimeUnit(static_cast<long long>(t), 1000000.0) : TimeUnit(0.0, 30.0);
        SemaphoreLock lock(mDataLock);
        // Finding the key is not enough, the entry must be the same one: after an unload another
        // task can have made a new entry for this time.
        auto it = data->mPixelDatas.find(t);
        if (it != data->mPixelDatas.end() && it->second == entry && !sequence && data->mUploads.load() > 0) {
            // A source uploaded the still meanwhile from its own decode.
            data->mPixelDatas.erase(it);
            std::free(bytes);
        } else if (it != data->mPixelDatas.end() && it->second == entry) {
            entry->mLoading = false;
            // This is false also when the decode gave null, which std::free accepts. mLoading is
            // off again by then, so a later task may try once more.
            if (!setPixelData(entry.get(), bytes, width, height, format, time, upright)) {
                std::free(bytes);
            }
        } else {
            // The entry went away (or was replaced) while decoding.
            std::free(bytes);
        }
    }
    if (!keepMemorySize(mPreloadReserve)) {
        mThreadPool.removeAllTask();
    }
}

void SourceManager::loadSource(SourceData* data, std::list<int64_t> times, long long window) {
    if (data == nullptr || !data->mValid.load()) {
        return;
    }
    {
        SemaphoreLock lock(mDataLock);
        if (window != mWindowCount.load()) {
            return;
        }
        // A still is left out of the trimming: its frame sits under key 0, while `times` holds the
        // times the sources ask for, so comparing the two could throw it away.
        if (data->mFileType != kAVFileTypeImage) {
            unloadSourceDataWithMultiplePixel(data, times);
        }
    }
    if (isProviderKind(data->mFileType)) {
        loadProviderFrames(data, times, window);
    } else if (data->mFileType == kAVFileTypeImage || data->mFileType == kAVFileTypeImageSequence) {
        loadImageFrames(data, times);
    }
}

// Counts queued tasks as well as running ones. A task must not call this, since its own token
// would keep the count above 0 for good.
void SourceManager::waitForIdle() {
    while (mPendingTasks.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------
// Requests from the render thread

QZPixelDataPtr SourceManager::synLoadPixelData(SourceData* data, const TimeUnit& time,
                                               bool tryPreloadReader) {
    // Decodes on the calling thread. A reader lock is held during a reader's decode and mDataLock
    // only to store the result, so workers can go on with other media.
    if (data == nullptr || !data->mValid.load()) {
        JWLogError("sourceData invaild : %s", data != nullptr ? firstFile(data) : "");
        return nullptr;
    }
    int64_t key = timeKey(time.seconds());
    unsigned char* bytes = nullptr;
    int width = data->mWidth;
    int height = data->mHeight;
    ColorFormat format = data->mColorFormat;
    bool upright = false;
    bool rgbaOrder = false;
    size_t pooledBytes = 0;
    TimeUnit stamp;
    if (isProviderKind(data->mFileType)) {
        // The preload reader when no worker holds it: the worker that comes
        // next reads on from this frame instead of decoding it again.
        bool read = false;
        bool workerStarted = false;
        if (tryPreloadReader) {
            SemaphoreLock lock(data->mLoadLock);
            if (data->mLoading) {
                workerStarted = true;
            } else {
                if (data->mProvider == nullptr) {
                    setReader(data, data->mProvider, makeReader(data));
                }
                if (data->mProvider != nullptr && data->mProvider->isValid()) {
                    data->mProvider->readFrame(mManager, readTime(key));
                    noteReaderBytes(data, data->mProvider);
                    bytes = currentFrameBytes(data, data->mProvider.get(), upright, rgbaOrder, pooledBytes);
                    stamp = data->mProvider->getCurrentTimeStamp();
                    read = true;
                }
            }
        }
        if (workerStarted) {
            // A worker took the reader meanwhile, announcing what it brings.
            bool readerFree = false;
            QZPixelDataPtr preloaded = waitForPreload(data, key, readerFree);
            if (preloaded) {
                return preloaded;
            }
        }
        // Reached when the preload reader is claimed, unusable or not to be tried, and waiting
        // gave nothing. The second reader has its own position and lock, so it does not disturb
        // the worker.
        if (!read) {
            SemaphoreLock lock(data->mSyncLock);
            if (data->mSyncProvider == nullptr) {
                setReader(data, data->mSyncProvider, makeReader(data));
            }
            if (data->mSyncProvider == nullptr || !data->mSyncProvider->isValid()) {
                if (data->mFileType == kAVFileTypeGif) {
                    JWLogError("GIF is invaild : %s", firstFile(data));
                } else {
                    JWLogError("Video not find or unsupport video format : %s", firstFile(data));
                }
                return nullptr;
            }
            data->mSyncProvider->readFrame(mManager, readTime(key));
            noteReaderBytes(data, data->mSyncProvider);
            bytes = currentFrameBytes(data, data->mSyncProvider.get(), upright, rgbaOrder, pooledBytes);
            stamp = data->mSyncProvider->getCurrentTimeStamp();
        }
    } else if (data->mFileType == kAVFileTypeImageSequence) {
        bytes = decodeImage(data, key, width, height, format, upright);
        stamp = TimeUnit(static_cast<long long>(key), 1000000.0);
    } else if (data->mFileType == kAVFileTypeImage) {
        // Any time asked of a still maps to key 0, where loadImageFrames stores it and
        // pictureUploaded looks for it.
        key = 0;
        bytes = decodeImage(data, key, width, height, format, upright);
        stamp = TimeUnit(0.0, 30.0);
    }
    if (bytes == nullptr) {
        return nullptr;
    }
    SemaphoreLock lock(mDataLock);
    // Past the budget (one frame may show a clip at hundreds of times, each
    // a full decoded frame) the frame is handed to the caller alone and goes
    // when it has been drawn; a later request decodes it again.
    const bool fits = mUsedSize.load() + QZPixelData::frameSize(width, height, format) <= mCacheSize;
    auto it = data->mPixelDatas.find(key);
    if (fits && it != data->mPixelDatas.end() && it->second) {
        // A worker's empty entry is filled in place, and the worker then drops its own bytes. If
        // the worker was first, the bytes decoded here go instead. In both cases the one shared
        // frame is returned.
        if (!setPixelData(it->second.get(), bytes, width, height, format, stamp, upright, rgbaOrder,
                          pooledBytes)) {
            dropBytes(bytes, pooledBytes);
        }
        return it->second;
    }
    QZPixelDataPtr frame = std::make_shared<QZPixelData>();
    fillPixelData(frame.get(), bytes, width, height, format, stamp, upright, rgbaOrder, pooledBytes);
    if (fits) {
        updateUseLength(frame->mSize);
        data->mPixelDatas[key] = frame;
    }
    return frame;
}

void SourceManager::pictureUploaded(const std::string& key) {
    SemaphoreLock lock(mDataLock);
    SourceData* data = recordOf(key);
    if (data == nullptr || data->mFileType != kAVFileTypeImage) {
        return;
    }
    // While the count is above 0, manageLoadSource queues no decode of this still, and
    // loadImageFrames throws away one already under way. An entry not yet loaded is therefore left
    // to its worker below.
    ++data->mUploads;
    // The texture holds the picture now: its decoded copy would only double it.
    auto it = data->mPixelDatas.find(0);
    if (it != data->mPixelDatas.end() && it->second && it->second->mLoaded) {
        updateUseLength(-it->second->mSize);
        data->mPixelDatas.erase(it);
    }
}

void SourceManager::pictureDropped(const std::string& key) {
    SemaphoreLock lock(mDataLock);
    SourceData* data = recordOf(key);
    // The check keeps the count from falling below 0. Once it is back at 0, the next load pass may
    // decode the still ahead again.
    if (data != nullptr && data->mUploads > 0) {
        --data->mUploads;
    }
}

// Caller holds mDataLock. The lookup goes from source key to path key and from there to the
// record, so several source keys can lead to the same record.
SourceData* SourceManager::recordOf(const std::string& key) {
    auto path = mKeyPaths.find(key);
    if (path == mKeyPaths.end()) {
        return nullptr;
    }
    auto record = mSourceDatas.find(path->second);
    return record != mSourceDatas.end() ? record->second.get() : nullptr;
}

QZPixelDataPtr SourceManager::getDataFromManager(std::string key, double seconds) {
    SourceData* data = nullptr;
    QZPixelDataPtr frame = findFrame(key, seconds, data);
    if (frame != nullptr) {
        // The medium's readers stay while this frame is drawn.
        keepMedium(data);
    }
    return frame;
}

// Three tries in order of cost: a stored frame, one a worker is bringing, then a decode on this
// thread. The record pointer is used after the lock is gone; records stay in place until
// stopAndDeleteSources.
QZPixelDataPtr SourceManager::findFrame(const std::string& key, double seconds, SourceData*& data) {
    {
        SemaphoreLock lock(mDataLock);
        auto path = mKeyPaths.find(key);
        if (path == mKeyPaths.end()) {
            JWLogError("Not Find Key From Source");
            return nullptr;
        }
        auto record = mSourceDatas.find(path->second);
        if (record == mSourceDatas.end() || record->second == nullptr) {
            JWLogError("Not Find Path From Source");
            return nullptr;
        }
        data = record->second.get();
        if (!data->mValid.load()) {
            JWLogError("sourceData invaild : %s", firstFile(data));
            return nullptr;
        }
        auto it = data->mPixelDatas.find(timeKey(seconds));
        if (it != data->mPixelDatas.end() && it->second && it->second->mLoaded) {
            mHits.fetch_add(1);
            return it->second;
        }
    }
    bool readerFree = false;
    if (isProviderKind(data->mFileType)) {
        QZPixelDataPtr preloaded = waitForPreload(data, timeKey(seconds), readerFree);
        if (preloaded) {
            mHits.fetch_add(1);
            mPreloadWaits.fetch_add(1);
            return preloaded;
        }
    }
    mMisses.fetch_add(1);
    return synLoadPixelData(data, TimeUnit(seconds, 1000000.0), readerFree);
}

// ---------------------------------------------------------------------------
// Registration

void SourceManager::prepareRotatePass(SourceData* data, VideoSourceMetadata& metadata) {
    data->mWidth = metadata.mWidth;
    data->mHeight = metadata.mHeight;
    if (data->mRotatePass != nullptr) {
        return;
    }
    // Brings any angle into 0 to 359: -90 gives -90 + 360 = 270, and 450 gives 90. It then goes to
    // the nearest quarter turn: 45 and 316 need no pass, 46 to 135 is 90, 136 to 225 is 180 and
    // 226 to 315 is 270.
    const int a = ((static_cast<int>(metadata.mRotation) % 360) + 360) % 360;
    RotationType type = RotationTypeNone;
    if (a <= 45 || a > 315) {
        return;
    }
    if (a <= 135) {
        type = RotationType90;
    } else if (a <= 225) {
        type = RotationType180;
    } else {
        type = RotationType270;
    }
    data->mRotatePass = std::make_unique<RotateRenderPass>(data->mWidth, data->mHeight, type);
}

SourceData* SourceManager::addSource(AVSource* source) {
    SemaphoreLock lock(mDataLock);
    return updateSourceDataFromAVSource(source);
}

// Caller holds mDataLock. Builds the path key, makes a record if none has that key, then ties the
// source's key to it. Null comes back for a source that is not of the file type, a missing main
// file, or no file names at all.
SourceData* SourceManager::updateSourceDataFromAVSource(AVSource* source) {
    if (source == nullptr || source->sourceType() != kAVSourceTypeFile) {
        return nullptr;
    }
    std::vector<std::string> files = source->imageSequenceFiles();
    const bool fromBytes = source->mainFile().empty() && source->imageData() != nullptr;
    if (files.empty()) {
        if (source->fileType() != kAVFileTypeVideoSequence) {
            const std::string main = source->mainFile();
            if (!main.empty()) {
                if (!FileManager::exist(main)) {
                    JWLogError("File not found: %s", main.c_str());
                    return nullptr;
                }
                files.push_back(main);
            } else if (source->imageData() != nullptr) {
                // Bytes have no path to share by, so each registration takes a new number and gets
                // a record of its own.
                files.push_back("no_path_image_data_" + std::to_string(mImageDataCount));
                ++mImageDataCount;
            }
        } else {
            const VideoSequenceData* sequence = source->videoSequenceData();
            if (sequence != nullptr) {
                const bool anyPath =
                    std::any_of(sequence->mVideos.begin(), sequence->mVideos.end(),
                                [](const VideoSequenceData::VideoData& v) { return !v.mPath.empty(); });
                if (anyPath) {
                    // Three videos starting with a.mp4 give videos_a.mp43, which keeps the
                    // sequence apart from the record of a.mp4 alone.
                    files.push_back("videos_" + sequence->mVideos.front().mPath +
                                    std::to_string(sequence->mVideos.size()));
                }
            }
        }
    }
    if (files.empty()) {
        return nullptr;
    }
    // A single file is its own key; three images starting with a.png give a.png3.
    std::string pathKey = files.front();
    if (files.size() >= 2) {
        pathKey += std::to_string(files.size());
    }

    std::unique_ptr<SourceData>& slot = mSourceDatas[pathKey];
    if (slot == nullptr) {
        auto data = std::make_unique<SourceData>();
        // The item gets the record's raw address, which stays the same when the unique_ptr moves
        // into the slot.
        data->mKept = std::make_unique<MediumItem>(this, data.get());
        // The source's rate, or the manager's when that is 0. For a video or a readable GIF the
        // rate from its metadata replaces it below.
        data->mFrameRate = static_cast<float>(source->frameRate() != 0.0 ? source->frameRate() : mFrameRate);
        if (fromBytes) {
            data->mFileType = kAVFileTypeImage;
            data->mImageData = source->imageData();
            data->mImageSize = source->imageSize();
            int width = 0;
            int height = 0;
            const bool known = ImageLoader::instance()->getImageInfo(
                reinterpret_cast<const char*>(data->mImageData), static_cast<unsigned long>(data->mImageSize),
                width, height);
            data->mWidth = width;
            data->mHeight = height;
            if (!known) {
                // Bytes that do not decode make a medium that is never loaded.
                data->mValid = false;
                JWLogError("Could not open file: %s", files.front().c_str());
            }
        } else if (source->fileType() == kAVFileTypeVideoSequence) {
            data->mFileType = kAVFileTypeVideoSequence;
            data->mSequenceData = source->videoSequenceData();
            data->mSequenceDelegate = source->videoSequenceDelegate();
            if (data->mSequenceData != nullptr) {
                data->mSequenceCopy = *data->mSequenceData;
            }
            // The size and duration of a sequence come from its reader, so it is opened now and
            // stays as the preload reader. No reader lock is taken, because no other thread has
            // the record yet.
            setReader(data.get(), data->mProvider, makeReader(data.get()));
            data->mValid = data->mProvider != nullptr && data->mProvider->isValid();
            if (data->mValid.load()) {
                VideoSourceMetadata metadata = data->mProvider->getMetadata();
                prepareRotatePass(data.get(), metadata);
                data->mColorFormat = ColorFormatRGBA;
                data->mDuration = metadata.getDurationInSeconds();
                data->mPixelAspectRatio = 1.0f;
            }
        } else {
            const int imageType = ImageLoader::instance()->getImageType(files.front());
            if (imageType == ImageLoader::ImageTypeNone) {
                data->mFileType = kAVFileTypeVideo;
                VideoSourceMetadata metadata;
                if (mManager != nullptr) {
                    metadata = mManager->getRenderSettings().findVideoMetaData(files.front());
                } else {
                    VideoSourceProvider probe(files.front(), nullptr);
                    metadata = probe.getMetadata();
                }
                if (metadata.mHasVideo) {
                    prepareRotatePass(data.get(), metadata);
                    data->mColorFormat = ColorFormatRGBA;
                    data->mDuration = metadata.getDurationInSeconds();
                    data->mPixelAspectRatio = metadata.mPixelAspectRatio;
                } else {
                    // An invalid record stays in the map, so later sources of the same file get it
                    // back without another probe, and loadSource and findFrame turn it away.
                    data->mValid = false;
                    JWLogError("Video not find or unsupport video format : %s", files.front().c_str());
                }
                data->mFrameRate = static_cast<float>(metadata.getFrameRate());
            } else if (imageType == ImageLoader::ImageTypeGIF) {
                data->mFileType = kAVFileTypeGif;
                VideoSourceMetadata metadata;
                if (mManager != nullptr) {
                    metadata = mManager->getRenderSettings().findGifMetaData(files.front());
                } else {
                    GifSourceProvider probe(files.front(), true);
                    metadata = probe.getMetadata();
                }
                if (metadata.hasMedia()) {
                    data->mWidth = metadata.mWidth;
                    data->mHeight = metadata.mHeight;
                    data->mColorFormat = metadata.mColorFormat;
                    data->mFrameRate = static_cast<float>(metadata.getFrameRate());
                    data->mDuration = metadata.getDurationInSeconds();
                } else {
                    data->mValid = false;
                    JWLogError("Gif(%s) not valid", files.front().c_str());
                }
            } else {
                data->mFileType = files.size() == 1 ? kAVFileTypeImage : kAVFileTypeImageSequence;
                int width = 0;
                int height = 0;
                if (ImageLoader::instance()->getImageInfo(files.front(), width, height)) {
                    data->mWidth = width;
                    data->mHeight = height;
                    data->mColorFormat = ColorFormatRGBA;
                } else {
                    data->mValid = false;
                    JWLogError("Could not open file: %s", files.front().c_str());
                }
            }
        }
        data->mFiles = files;
        slot = std::move(data);
    }
    SourceData* data = slot.get();

    const std::string key = source->key();
    auto previous = mKeyPaths.find(key);
    // The source was registered before with another file. The old record loses this key but is not
    // unloaded here; in the next window it gets no weight from this source.
    if (previous != mKeyPaths.end() && previous->second != pathKey) {
        auto old = mSourceDatas.find(previous->second);
        if (old != mSourceDatas.end() && old->second != nullptr) {
            old->second->mKeys.erase(key);
        }
    }
    mKeyPaths[key] = pathKey;
    data->mKeys[key] = 1;
    return data;
}

void SourceManager::deleteSource(std::string key) {
    std::string pathKey;
    {
        // The lock is let go again at once, because mWeightLock is needed next and has to be taken
        // before mDataLock.
        SemaphoreLock lock(mDataLock);
        auto path = mKeyPaths.find(key);
        if (path == mKeyPaths.end()) {
            return;
        }
        pathKey = path->second;
    }
    auto record = mSourceDatas.find(pathKey);
    if (record != mSourceDatas.end() && record->second != nullptr) {
        SourceData* data = record->second.get();
        SemaphoreLock weightLock(mWeightLock);
        data->mKeys.erase(key);
        // Frames and readers go only when no other source uses the medium. The record itself
        // stays, as mWeightSources and running tasks hold raw pointers to it.
        if (data->mKeys.empty()) {
            SemaphoreLock dataLock(mDataLock);
            unloadSource(data);
        }
    }
    SemaphoreLock lock(mDataLock);
    mKeyPaths.erase(key);
}

void SourceManager::cleanLoadSource() {
    mThreadPool.removeAllTask();
    // Only the frames go; readers, weights and registrations stay. A worker decoding just now
    // finds its entry gone and drops the bytes.
    SemaphoreLock lock(mDataLock);
    for (auto& entry : mSourceDatas) {
        SourceData* data = entry.second.get();
        for (auto& frame : data->mPixelDatas) {
            updateUseLength(-frame.second->mSize);
        }
        data->mPixelDatas.clear();
    }
}

void SourceManager::removeAllSource() {
    stopAndDeleteSources();
    mFrameIndex.store(0);
    // The records were destroyed without giving their frames' bytes back one by one, so the total
    // is reset. The weight groups still hold raw pointers to those records and must be emptied
    // before the next load pass.
    mUsedSize.store(0);
    SemaphoreLock lock(mWeightLock);
    mWeightSources.clear();
}

// ---------------------------------------------------------------------------
// Introspection

SourceData* SourceManager::sourceDataForKey(const std::string& key) {
    // The pointer outlives the lock: it stays valid until stopAndDeleteSources destroys the
    // records. An unknown key gives null.
    SemaphoreLock lock(mDataLock);
    return recordOf(key);
}

SourceData* SourceManager::sourceDataForPath(const std::string& pathKey) {
    SemaphoreLock lock(mDataLock);
    auto record = mSourceDatas.find(pathKey);
    return record != mSourceDatas.end() ? record->second.get() : nullptr;
}

std::string SourceManager::pathKeyOf(const std::string& key) {
    SemaphoreLock lock(mDataLock);
    auto path = mKeyPaths.find(key);
    return path != mKeyPaths.end() ? path->second : std::string();
}

SourceManager::MediumState SourceManager::mediumState(const std::string& pathKey) {
    MediumState state;
    // The weight and load times belong to mWeightLock, the frames to mDataLock, so both are held.
    // The result is a copy, and an unknown path key gives the state's defaults.
    SemaphoreLock weightLock(mWeightLock);
    SemaphoreLock dataLock(mDataLock);
    auto record = mSourceDatas.find(pathKey);
    if (record == mSourceDatas.end() || record->second == nullptr) {
        return state;
    }
    const SourceData* data = record->second.get();
    state.weight = data->mWeight;
    state.loadTimes.assign(data->mLoadTimes.begin(), data->mLoadTimes.end());
    for (const auto& frame : data->mPixelDatas) {
        if (frame.second && frame.second->mLoaded) {
            state.loadedTimes.push_back(frame.first);
            state.loadedBytes += frame.second->mSize;
        }
    }
    state.valid = data->mValid.load();
    return state;
}

// Adds up the stored frames one by one instead of reading mUsedSize, so the two can be compared.
// Frames handed out without being cached are in neither.
int64_t SourceManager::loadedBytes() {
    SemaphoreLock lock(mDataLock);
    int64_t total = 0;
    for (const auto& entry : mSourceDatas) {
        for (const auto& frame : entry.second->mPixelDatas) {
            if (frame.second && frame.second->mLoaded) {
                total += frame.second->mSize;
            }
        }
    }
    return total;
}

} // namespace Core
} // namespace Orvane
