/*
 * Runs a whole edit: the base composite's timeline, the sub-composites by id, the render manager
 * that draws them and the mixer for their sound. A seek only stores a frame number; the next draw
 * takes it up, feeds it to the source preloading, moves the timeline and lets the render manager
 * paint. A load empties the edit, settles size and rate, starts a new render manager and then
 * reads the composites before the base. Seeking, drawing, loading and resizing share one recursive
 * draw mutex, while work meant for the render thread is queued under a mutex of its own and run by
 * a draw or a teardown.
 */
#include "edit/model/QZEditManagerInternal.h"

#include <algorithm>
#include <vector>

#include <rapidjson/document.h>

#include "composition/sources/SourceManager.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZTimeSeekPredictor.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "template/Config.h"
#include "template/RenderSettings.h"
#include "template/TemplateJson.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// The highest rate taken from a document: 1000 passes, 1001 counts as absent.
constexpr int kMaxOptionFps = 1000;

} // namespace

// An empty edit. The base class gets this object as its manager and has no render composition
// until startUp() makes the render manager and hands it over with setCurrentComp().
QZEditManagerInternal::QZEditManagerInternal(const QZJWOptions& options, bool forceFlip, unsigned int outputTexture,
                                             int outputFrameBuffer)
    : QZCompositeImpl(this),
      mForceFlip(forceFlip),
      mOutputTexture(outputTexture),
      mOutputFrameBuffer(outputFrameBuffer),
      mOptions(options) {
    createAudioManager();
    startUp();
}

// An edit read from a project document. loadFromJson() calls startUp() itself once the document
// has filled in a missing size or rate, so startUp() is called here only when the text does not
// parse; the edit is then empty, with the options as given.
QZEditManagerInternal::QZEditManagerInternal(const QZJWOptions& options, const std::string& json, bool forceFlip,
                                             unsigned int outputTexture, int outputFrameBuffer)
    : QZCompositeImpl(this),
      mForceFlip(forceFlip),
      mOutputTexture(outputTexture),
      mOutputFrameBuffer(outputFrameBuffer),
      mOptions(options) {
    createAudioManager();
    rapidjson::Document document;
    if (TemplateJson::parse(document, json.data(), json.size()) != TemplateJson::kParsed || !document.IsObject()) {
        JWLogWarn("QZJWEditManager:parse json failed!");
        startUp();
        return;
    }
    loadFromJson(document);
}

QZEditManagerInternal::~QZEditManagerInternal() {
    clean();
    // The mixer outlives every track, each of which leaves it in clean().
    mAudioManager.reset();
    // The base composite's own destructor must not reach back into this
    // manager, which is gone by then; clean() has emptied it already.
    mManager = nullptr;
}

// Runs once, from the constructors, and not from startUp(), which every load repeats: the mixer
// stays the same across loads.
void QZEditManagerInternal::createAudioManager() {
    if (mOptions.audioManagerEnabled()) {
        mAudioManager = std::make_unique<QZAudioManagerImpl>(this);
    }
}

// Builds what depends on the size and rate: the config, the render manager and the seek predictor.
// It runs again on each load, after clean() has taken the previous set down, so the GL context,
// background colour and output texture are kept in members and applied here to the new render
// manager.
void QZEditManagerInternal::startUp() {
    JWLogInfo("Init QZEditManagerInternal, w: %d, h: %d, fps : %d", mOptions.width(false), mOptions.height(false),
              mOptions.fps());
    mConfig = std::make_unique<Config>(mOptions.width(false), mOptions.height(false),
                                       static_cast<double>(mOptions.fps()), 1, kEditCompName, kTemplateTypeEdit);
    RenderSettings* settings = mConfig->getSettings();
    if (mOptions.sourceManagerEnabled()) {
        settings->enableSourceCache(true);
        // Megabytes to bytes in 64 bits: a budget of 2 GiB or more stays whole.
        settings->setSourceCacheSize(static_cast<long long>(mOptions.sourceManagerCacheSize()) * 1048576LL);
    }
    if (!mOptions.defaultFont().empty()) {
        RenderSettings::setDefaultFont(mOptions.defaultFont());
    }
    // Edit sound runs through the edit's own audio manager.
    settings->setAudioEnable(false);
    mRender = std::make_unique<JwEditRender>(mConfig.get(), this, mForceFlip, mOutputTexture, mOutputFrameBuffer);
    setCurrentComp(mRender.get());
    mRender->setGLContext(mGLContext);
    mRender->setBackgroundColor(mBackgroundColor);
    if (mOptions.sourceManagerEnabled()) {
        mRender->createSourceManager();
        mRender->startSourceManager();
    }
    // A rate of 0 remains when neither the host nor the document gave a usable one. There is then
    // no predictor, and draw() leaves the preloader alone.
    if (mOptions.fps() > 0) {
        mSeekPredictor = std::make_unique<QZTimeSeekPredictor>(static_cast<float>(mOptions.fps()), false);
    }
}

// Empties the edit down to its options, its host settings and the mixer, ready for startUp() or
// for destruction. Pointers to its tracks, composites and render manager must not be used
// afterwards.
void QZEditManagerInternal::clean() {
    JWLogDebug("QZEditManagerInternal release");
    // Tasks left by earlier deletions run first, while the composites and the render manager they
    // may refer to are still there.
    forceClearContextSafeTasks();
    clear();
    // Out of the map first: tracks of one composite that show another look
    // it up by id while they go, and must not find one already deleted.
    std::map<std::string, std::unique_ptr<QZCompositeImpl>> composites;
    composites.swap(mComposites);
    // In id order, as they have always gone.
    for (auto& entry : composites) {
        entry.second.reset();
    }
    // Clearing queues the deletion of visual tracks: run it while the render
    // manager they belong to still exists.
    forceClearContextSafeTasks();
    // The render manager was given a plain pointer to the config, so it has to go before the
    // config does.
    mRender.reset();
    mConfig.reset();
    mSeekPredictor.reset();
}

void QZEditManagerInternal::setDurationInFrame(int64_t frames) {
    QZCompositeImpl::setDurationInFrame(frames);
}

// Stores the frame for the next draw without moving the timeline yet. The stored number is clamped
// to the edit, and the result tells whether the request was in range: with 100 frames, 99 gives
// true, 100 stores 99 and gives false, and -1 stores 0 and gives false.
bool QZEditManagerInternal::setCurrentFrame(int64_t frame) {
    std::lock_guard<std::recursive_mutex> lock(mDrawMutex);
    const int64_t count = frames();
    if (frame < 0) {
        mPendingFrame.store(0);
        return false;
    }
    if (frame < count) {
        mPendingFrame.store(frame);
        return true;
    }
    // An edit without frames has no last frame: 0 is stored, and even a request for frame 0 gives
    // false.
    mPendingFrame.store(count > 0 ? count - 1 : 0);
    return false;
}

// The range rules are those of setCurrentFrame(): a time past the end stores the last frame and
// gives false.
bool QZEditManagerInternal::setCurrentTime(double seconds) {
    return setCurrentFrame(JwSeconds2Frames(seconds, static_cast<double>(fps()), false));
}

// Counts from the pending frame, not from the one last drawn, so two steps before a draw move on
// by two frames. On the last frame it gives false and stays there.
bool QZEditManagerInternal::stepForward() {
    return setCurrentFrame(currentFrame() + 1);
}

// Right after a seek this is already the new frame, drawn or not. It is read without the draw
// mutex, so a caller does not wait for a frame being drawn.
int64_t QZEditManagerInternal::currentFrame() {
    return mPendingFrame.load();
}

void QZEditManagerInternal::draw() {
    std::lock_guard<std::recursive_mutex> lock(mDrawMutex);
    // One frame of the edit, text reads of its tracks included: every
    // template, text and effect of the edit keeps what it keeps between
    // frames in the edit's one keeper, trimmed to its budget after.
    const FrameKeeper::FrameScope keeperFrame(mRender != nullptr ? mRender->frameKeeper() : nullptr);
    // Read once, so that the preloader, the timeline and the picture agree on the frame.
    const int64_t frame = mPendingFrame.load();
    SourceManager* preloader = mRender != nullptr ? mRender->sourceManager() : nullptr;
    if (preloader != nullptr && mSeekPredictor != nullptr) {
        preloader->setFrameIndex(frame);
        // The predictor has to see this frame before it is asked what comes next. Mode and index
        // start as no prediction, which stands if predict() leaves them unchanged.
        mSeekPredictor->update(frame);
        JwAssetTimeSeekPredictMode mode = kJwPredictNone;
        int64_t index = 0;
        mSeekPredictor->predict(mode, index);
        preloader->setPredictMode(mode);
        preloader->setPredictIndex(index);
    }
    // The qualified call moves the base composite's timeline; this class's override would only
    // store the pending frame again.
    QZCompositeImpl::setCurrentFrame(frame);
    // Queued work runs here because this is the render thread, and before the render manager draws
    // the frame.
    forceClearContextSafeTasks();
    if (mRender != nullptr) {
        // Qualified as well: this runs RenderManager's own draw, past any override in the edit's
        // render class.
        mRender->RenderManager::draw(GLTexture());
    }
}

// Takes only the task mutex, so one thread can queue work while another draws. Tasks run in the
// order they were queued, at the next draw() or clean().
void QZEditManagerInternal::addContextSafeTask(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mTaskMutex);
    mTasks.push_back(std::move(task));
}

void QZEditManagerInternal::forceClearContextSafeTasks() {
    // Run outside the lock, so that a task may queue another (it runs at the
    // next draw) instead of deadlocking.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(mTaskMutex);
        // The swap empties the queue, so each task runs once.
        tasks.swap(mTasks);
    }
    for (auto& task : tasks) {
        task();
    }
}

// Deletes a composition by the route that fits its owner; null is ignored. The pointer is
// compared, not just the name, because another composition may be registered under the same name
// and removing by name would take that one out instead.
void deleteRenderComp(RenderManager* owner, RenderComp* comp) {
    if (comp == nullptr) {
        return;
    }
    if (owner != nullptr && owner->comp(comp->name()) == comp) {
        owner->removeComp(comp->name(), true);
        return;
    }
    // Never handed to the render manager: the caller's own.
    std::unique_ptr<RenderComp> unregistered(comp);
}

// With a manager the task waits for the next draw() or clean(), so whatever it captures must live
// until then. Without one it runs at once, on the calling thread.
void runOnRenderThread(QZEditManagerInternal* manager, std::function<void()> task) {
    if (manager != nullptr) {
        manager->addContextSafeTask(std::move(task));
    } else {
        task();
    }
}

QZAudioManagerImpl* QZEditManagerInternal::audioManager() {
    // Null while the edit's sound is off: audio tracks cannot be made then.
    return mAudioManager.get();
}

void QZEditManagerInternal::setBackgroundColor(const QZJWColor& color) {
    mBackgroundColor = Color(color.r, color.g, color.b, color.a);
    if (mRender != nullptr) {
        mRender->setBackgroundColor(mBackgroundColor);
    }
}

// Changes the output size by writing the edit as text and loading it back. Tracks and composites
// are made anew, so pointers to the old ones end here. False means that the size was already this
// one and `force` was not set, or that the text did not parse; the edit is then unchanged.
bool QZEditManagerInternal::resetEditSize(int width, int height, bool force) {
    std::lock_guard<std::recursive_mutex> lock(mDrawMutex);
    if (!force && width == mOptions.width(false) && height == mOptions.height(false)) {
        return false;
    }
    const std::string text = toJsonString();
    rapidjson::Document document;
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed || !document.IsObject()) {
        return false;
    }
    // Set only after the text was written and parsed: the document must still carry the old size,
    // and a failure must leave the options alone. Going from 1280x720 to 1920x1080, the load sees
    // 1280x720 as the saved size and 1920x1080 as the edit's.
    mOptions.setSize(width, height);
    // This locks the draw mutex a second time on the same thread, which works only because the
    // mutex is recursive.
    loadFromJson(document);
    return true;
}

// Makes the destination with the finished picture current for reading; endReadContent() undoes it,
// the latest call first. The flip pass's custom output, when in use, is taken before the render
// manager's own destination.
void QZEditManagerInternal::beginReadContent() {
    if (mRender == nullptr || !mRender->isValid()) {
        return;
    }
    FullScreenRenderPass* pass = mRender->flipVerticalPass();
    GLRenderDestination* destination = nullptr;
    if (pass != nullptr && pass->useCustomOutputDestination()) {
        destination = pass->getDestination();
    } else {
        destination = mRender->getDestination();
    }
    if (destination == nullptr) {
        // Nothing was pushed, but the call is still noted, so that its endReadContent() takes this
        // entry and does not pop a destination belonging to someone else.
        mReadPushes.push_back(false);
        return;
    }
    mRender->frameBufferManager()->pushDestination(destination);
    mReadPushes.push_back(true);
}

void QZEditManagerInternal::endReadContent() {
    if (mRender == nullptr || mReadPushes.empty()) {
        return;
    }
    const bool pushed = mReadPushes.back();
    mReadPushes.pop_back();
    if (pushed) {
        mRender->frameBufferManager()->popDestination(false);
    }
}

// Holds off drawing, seeking and loading by other threads until signalDrawLock(). Both must be
// called on the same thread and equally often, since a recursive mutex belongs to the thread that
// locked it.
void QZEditManagerInternal::waitDrawLock() {
    mDrawMutex.lock();
}

void QZEditManagerInternal::signalDrawLock() {
    mDrawMutex.unlock();
}

// The render manager's own semaphore, not the mutex of the two methods above. A load makes a new
// render manager, so the pointer must be fetched again after one.
Semaphore* QZEditManagerInternal::drawLock() {
    return mRender != nullptr ? &mRender->drawLock() : nullptr;
}

void QZEditManagerInternal::setOutputTexture(int texture) {
    if (mRender == nullptr) {
        return;
    }
    // Kept for the render manager that the next load makes, besides being set on the present one.
    mOutputTexture = static_cast<unsigned int>(texture);
    if (mRender->flipVerticalPass() != nullptr) {
        mRender->flipVerticalPass()->setCustomOutput(mOutputTexture);
    }
}

void QZEditManagerInternal::setDrawToTextureFirst(bool first) {
    if (mRender != nullptr) {
        mRender->setDrawFinalToReadTextureFirst(first);
    }
}

void QZEditManagerInternal::setDrawToTextureOnly(bool only) {
    if (mRender != nullptr) {
        mRender->setReadTextureOnly(only);
    }
}

void QZEditManagerInternal::setGLContext(void* context) {
    mGLContext = context;
    if (mRender != nullptr) {
        mRender->setGLContext(context);
    }
}

void* QZEditManagerInternal::getGLContext() {
    return mRender != nullptr ? mRender->glContext() : nullptr;
}

bool QZEditManagerInternal::exportVideo(const std::string&, float) {
    JWLogError("Not support for ios!");
    return false;
}

// A sub-composite of its own size at the edit's rate. A side below 1 or a size past the pixel
// budget gives null, with the reason in `error` when the caller passed one. The manager owns the
// result.
QZCompositeImpl* QZEditManagerInternal::createComposite(int width, int height, int64_t frames,
                                                        QZJW_ERROR_CODE* error) {
    if (width < 1 || height < 1 || !compositeSizeWithinBudget(width, height)) {
        if (error != nullptr) {
            *error = QZJW_ERROR_FAILED;
        }
        return nullptr;
    }
    return adoptComposite(std::unique_ptr<QZCompositeImpl>(
        new QZCompositeImpl(this, width, height, static_cast<double>(fps()), frames)));
}

bool QZEditManagerInternal::compositeSizeWithinBudget(int width, int height) const {
    // A sub-composite draws at its own size whatever it covers on the output.
    const int outputWidth = mOptions.width(false);
    const int outputHeight = mOptions.height(false);
    if (withinDeclaredPixelBudget(width, height, outputWidth, outputHeight)) {
        return true;
    }
    // The product is taken in 64 bits: 65536x65536 is 4294967296 pixels, more than an int holds.
    JWLogWarn("QZEditManager: composite of %dx%d refused, %lld pixels is past the budget of %lld for a %dx%d "
              "output",
              width, height, static_cast<long long>(width) * static_cast<long long>(height),
              static_cast<long long>(declaredPixelBudget(outputWidth, outputHeight)), outputWidth,
              outputHeight);
    return false;
}

// No budget check is needed here: this composite follows the edit's own size.
QZCompositeImpl* QZEditManagerInternal::createComposite(int64_t frames, QZJW_ERROR_CODE*) {
    return adoptComposite(std::unique_ptr<QZCompositeImpl>(new QZCompositeImpl(this, frames)));
}

QZCompositeImpl* QZEditManagerInternal::adoptComposite(std::unique_ptr<QZCompositeImpl> created) {
    // For a new id this makes an empty slot, so the release below has an effect only when the id
    // was taken.
    std::unique_ptr<QZCompositeImpl>& slot = mComposites[created->uuid()];
    // A composite already there under the same id stays alive, unowned, as
    // it always has: whoever made it may still use it.
    slot.release();
    slot = std::move(created);
    return slot.get();
}

// Looks among the sub-composites only; the base is not in this map, and an unknown id gives null.
QZCompositeImpl* QZEditManagerInternal::composite(const std::string& id) {
    auto it = mComposites.find(id);
    return it == mComposites.end() ? nullptr : it->second.get();
}

void QZEditManagerInternal::deleteComposite(const std::string& id) {
    auto it = mComposites.find(id);
    if (it == mComposites.end()) {
        return;
    }
    // Moved out before the erase, which would otherwise delete the composite and its tracks at
    // once on the calling thread. Once erased, the id finds nothing, while the object lives on
    // until its queued release.
    std::unique_ptr<QZCompositeImpl> removed = std::move(it->second);
    mComposites.erase(it);
    // Its sound stops now, and what it showed keeps only the showings that
    // remain; its tracks go after the render thread's next frame.
    removed->dropShowings();
    settleShowings();
    releaseOnRenderThread(this, std::move(removed));
}

QZCompositeImpl* QZEditManagerInternal::createCompositeFromJson(const rapidjson::Value& value, QZJW_ERROR_CODE*) {
    return adoptComposite(std::unique_ptr<QZCompositeImpl>(new QZCompositeImpl(this, value)));
}

// Writes the whole edit. Of the options, loadFromJson() reads back only width, height and fps; for
// the others the running edit's own options hold.
void QZEditManagerInternal::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    writer.Key("options");
    writer.StartObject();
    writer.Key("width");
    writer.Int(mOptions.width(false));
    writer.Key("height");
    writer.Int(mOptions.height(false));
    writer.Key("fps");
    writer.Int(mOptions.fps());
    writer.Key("audio");
    writer.Bool(mOptions.audioManagerEnabled());
    writer.Key("font");
    const std::string font = mOptions.defaultFont();
    writer.String(font.c_str(), static_cast<rapidjson::SizeType>(font.size()));
    writer.Key("scale");
    writer.Int(mOptions.previewScale());
    writer.Key("cache");
    writer.Bool(mOptions.sourceManagerEnabled());
    writer.Key("cahce_s");
    writer.Int(mOptions.sourceManagerCacheSize());
    writer.EndObject();
    writer.Key("composite");
    writer.StartArray();
    // A composite is read after every composite it shows, which its tracks
    // name: the reader resolves only names it has already read.
    std::vector<QZCompositeImpl*> roots;
    roots.reserve(mComposites.size());
    for (auto& entry : mComposites) {
        roots.push_back(entry.second.get());
    }
    // Every registered composite is a root, so one that no track shows is saved too. When A shows
    // B and B shows C, the order is A, B, C, and the reversal writes C, B, A.
    std::vector<QZCompositeImpl*> order = showingOrder(roots);
    std::reverse(order.begin(), order.end());
    for (QZCompositeImpl* composite : order) {
        composite->toJson(writer);
    }
    writer.EndArray();
    writer.Key("base");
    // Qualified, since a plain toJson() would call this override again without end.
    QZCompositeImpl::toJson(writer);
    writer.EndObject();
}

std::string QZEditManagerInternal::toJsonString() {
    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    toJson(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Logs each track that starts where its composite has already ended, and changes nothing. In a
// composite of 10 s, a start of 9.5 passes and a start of 10 is reported.
void QZEditManagerInternal::warnTracksPastEnd(QZCompositeImpl& composite, const std::string& owner) {
    const double end = composite.duration();
    // A composite without length has no end to compare with. Written this way round, the test also
    // leaves on a NaN.
    if (!(end > 0.0)) {
        return;
    }
    for (const auto& entry : composite.tracks()) {
        QZJWTrack* track = entry.second;
        const double start = track != nullptr ? track->trackStartTime() : 0.0;
        // A start in milliseconds, say, where seconds are meant: the track
        // would never be drawn or heard.
        if (track == nullptr || start < end - 1e-6) {
            continue;
        }
        const bool audio = track->trackType() == QZJWTrackTypeAudio;
        JWLogWarn("%s %s: \"%s\" %g s is at or past the end of %s (%g s); the track is never %s",
                  audio ? "Audio track" : "Track", track->trackId().c_str(), audio ? "start" : "t_sta", start,
                  owner.c_str(), end, audio ? "heard" : "shown");
    }
}

// An entry with both "type" and "tracks" still counts as a composite. The object test must come
// first, as rapidjson allows HasMember() on objects only.
bool QZEditManagerInternal::looksLikeTrack(const rapidjson::Value& element) {
    return element.IsObject() && element.HasMember("type") && !element.HasMember("tracks");
}

// Replaces the whole edit with the document's. Tracks and composites held from before are deleted
// on the way, so callers must look them up again.
void QZEditManagerInternal::loadFromJson(const rapidjson::Value& value) {
    std::lock_guard<std::recursive_mutex> lock(mDrawMutex);
    if (!value.IsObject()) {
        JWLogWarn("QZJWEditManager: a project document must be an object; the edit is kept");
        return;
    }
    // From here on the previous edit is gone, which is why the check for an object comes before
    // it.
    clean();
    // Options outside what an edit can draw count as absent. Whole numbers
    // count however they are written (25 or 25.0).
    auto option = [&value](const char* key, int low, int high) {
        const rapidjson::Value* options = Orvane::Core::Json::member(value, "options");
        const rapidjson::Value* member =
            options != nullptr ? Orvane::Core::Json::member(*options, key) : nullptr;
        // 0 stands for absent and cannot be mistaken for a real value, because the calls below all
        // ask for at least 1.
        if (member == nullptr) {
            return 0;
        }
        int v = 0;
        // For "fps", 25.0 gives 25, while 29.97, 0 and 1001 are logged and give 0.
        if (!Orvane::Core::Json::whole(*member, v) || v < low || v > high) {
            JWLogWarn(
                "QZJWEditManager: option \"%s\" %s is not a whole number from %d to %d; it counts as absent",
                key, TemplateJson::toString(*member).c_str(), low, high);
            return 0;
        }
        return v;
    };
    const int savedWidth = option("width", 1, kMaxTemplateTextureSize);
    const int savedHeight = option("height", 1, kMaxTemplateTextureSize);
    const int savedFps = option("fps", 1, kMaxOptionFps);
    // The document fills in only what the host left at 0, and width and height go together:
    // options of 0x720 with a document of 1920x1080 become 1920x1080, while options of 1280x720
    // stay.
    if (mOptions.width(false) == 0 || mOptions.height(false) == 0) {
        mOptions.setSize(savedWidth, savedHeight);
    }
    if (mOptions.fps() == 0) {
        mOptions.setFps(savedFps);
    }
    // The document's size is kept apart from the options, whose size may differ, and set before
    // any composite is read. It is 0 where the document had no usable value.
    mJsonLoadAttr.savedWidth = savedWidth;
    mJsonLoadAttr.savedHeight = savedHeight;
    mJsonLoadAttr.keepNewIds = false;
    // The render manager must be there before the composites are read, since each makes its render
    // composition in it.
    startUp();
    mLoading = true;
    const auto compositeList = value.FindMember("composite");
    if (compositeList != value.MemberEnd() && compositeList->value.IsArray()) {
        rapidjson::SizeType index = 0;
        for (const auto& element : compositeList->value.GetArray()) {
            // A track put among the composites would become an empty
            // composite of a generated id, and be missing from its own.
            if (looksLikeTrack(element)) {
                // The index counts skipped entries too, so the number logged is the entry's place
                // in the array, from 0.
                JWLogWarn("QZJWEditManager: \"composite\" entry %u is a track (it has a \"type\" and no "
                          "\"tracks\"), not a composite; it is skipped",
                          static_cast<unsigned>(index++));
                continue;
            }
            ++index;
            createCompositeFromJson(element, nullptr);
        }
    } else if (compositeList != value.MemberEnd()) {
        warnSkippedMember("QZJWEditManager", "composite", compositeList->value, "an array of composite objects");
    }
    const auto base = value.FindMember("base");
    if (base != value.MemberEnd() && base->value.IsObject()) {
        // Read after the composites, because the base's tracks name them. The qualified call reads
        // groups and tracks only; this class's override would empty the edit again.
        QZCompositeImpl::loadFromJson(base->value);
    }
    warnTracksPastEnd(*this, "the edit");
    for (const auto& entry : composites()) {
        warnTracksPastEnd(*entry.second, "composite " + entry.first);
    }
    // Files may change between loads: later resources probe afresh.
    mLoading = false;
    mLoadProbes.clear();
}

// While a document loads, a file is probed once for each type and path: fifty tracks using one
// video share a single probe and each gets a copy of the resource. Outside a load every call
// builds a new one.
QZJWResource QZEditManagerInternal::loadFileResource(QZJWResourceType type, const std::string& path) {
    if (!mLoading) {
        return QZJWResource(type, path);
    }
    // The type is part of the key, so one path asked for as two kinds of resource gives two
    // entries.
    const auto key = std::make_pair(static_cast<int>(type), path);
    auto found = mLoadProbes.find(key);
    if (found == mLoadProbes.end()) {
        found = mLoadProbes.emplace(key, QZJWResource(type, path)).first;
    }
    return found->second;
}

} // namespace QZEdit
