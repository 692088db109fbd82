/*
 * Passes each call on the host's handle to the internal manager it owns, which holds the edit's
 * state and does the work. Apart from construction, destruction and the
 * waitDrawLock/signalDrawLock pair, a call first takes the recursive draw lock and keeps it until
 * the result is formed. A call therefore waits for a draw running on another thread, and a draw
 * waits for the call. The lock spans one call only: a caller that needs several calls to see the
 * same edit holds the lock around them, which its recursion permits.
 */
#include "edit/model/QZJWEditManager.h"

#include <mutex>
#include <utility>

namespace QZEdit {

namespace {

// Every call through the edit's handle holds the edit's draw lock: the
// host's thread and the task thread both call here.
using DrawLock = std::lock_guard<std::recursive_mutex>;

} // namespace

QZJWEditManager::QZJWEditManager(const QZJWOptions& options, bool forceFlip, unsigned int outputTexture,
                                 int outputFrameBuffer)
    : mInternal(new QZEditManagerInternal(options, forceFlip, outputTexture, outputFrameBuffer)) {
    // The internal manager's editManager() returns this pointer and gives null until it is set, so
    // code that runs inside the internal constructor can't reach the public handle through it.
    mInternal->setPublicManager(this);
}

// Destroys the internal manager, and the draw mutex with it. No lock can cover that, so other
// threads must have finished their calls on this handle before it is deleted.
QZJWEditManager::~QZJWEditManager() = default;

int QZJWEditManager::width() {
    // The guard is released only after the return value has been built, so the value is read
    // entirely under the lock. The other forwarding calls rely on the same order.
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->width();
}

int QZJWEditManager::height() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->height();
}

int QZJWEditManager::fps() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->fps();
}

int64_t QZJWEditManager::frames() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->frames();
}

double QZJWEditManager::duration() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->duration();
}

double QZJWEditManager::contentMaxTime(bool withoutAudio) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->contentMaxTime(withoutAudio);
}

std::string QZJWEditManager::uuid() {
    const DrawLock lock(mInternal->drawMutex());
    // The string is returned by value, so the caller's copy is complete before the lock is
    // released.
    return mInternal->uuid();
}

QZJWTrackGroup* QZJWEditManager::addGroupAtIndex(int index) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->addGroupAtIndex(index);
}

QZJWTrackGroup* QZJWEditManager::group(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->group(id);
}

QZJWTrackGroup* QZJWEditManager::groupAtIndex(int index) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->groupAtIndex(index);
}

void QZJWEditManager::moveGroupTo(const std::string& id, int index) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->moveGroupTo(id, index);
}

void QZJWEditManager::deleteGroup(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->deleteGroup(id);
}

std::list<QZJWTrackGroup*> QZJWEditManager::groups() {
    const DrawLock lock(mInternal->drawMutex());
    // The list is the caller's own copy, but its elements point to the edit's groups: adding or
    // removing list entries leaves the edit unchanged, while calls through a pointer act on the
    // edit itself.
    return mInternal->groups();
}

void QZJWEditManager::setDurationInFrame(int64_t frames) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setDurationInFrame(frames);
}

void QZJWEditManager::setDuration(double seconds) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setDuration(seconds);
}

bool QZJWEditManager::setCurrentTime(double seconds) {
    // The internal manager takes the draw lock again when it moves the frame. That second lock on
    // the same thread succeeds because the mutex is recursive; with a plain one this call would
    // deadlock.
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->setCurrentTime(seconds);
}

bool QZJWEditManager::setCurrentFrame(int64_t frame) {
    const DrawLock lock(mInternal->drawMutex());
    // Only stores the pending frame; nothing is rendered until the next draw. In an edit of 100
    // frames, setting 30 makes currentFrame() answer 30 at once, even if the last image drawn was
    // frame 10.
    return mInternal->setCurrentFrame(frame);
}

bool QZJWEditManager::isComeToEnd() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->isComeToEnd();
}

bool QZJWEditManager::stepForward() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->stepForward();
}

int64_t QZJWEditManager::currentFrame() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->currentFrame();
}

void QZJWEditManager::draw() {
    // Held over the whole draw, including the queued tasks that run before the layers. A task may
    // call back into this handle, as it runs on the thread that already owns the lock.
    const DrawLock lock(mInternal->drawMutex());
    mInternal->draw();
}

unsigned int QZJWEditManager::outputTexture() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->outputTexture();
}

void QZJWEditManager::deleteTrack(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->deleteTrack(id);
}

QZJWTrack* QZJWEditManager::cloneTrack(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->cloneTrack(id);
}

QZJWTrack* QZJWEditManager::cloneTrack(QZJWTrack* source) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->cloneTrack(source);
}

QZJWAudioTrack* QZJWEditManager::createAudioTrack(const QZJWResource& resource, double duration,
                                                  QZJW_ERROR_CODE* error) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->createAudioTrack(resource, duration, error);
}

QZJWTrack* QZJWEditManager::createMediaTrack(const QZJWResource& resource, double duration,
                                             QZJW_ERROR_CODE* error) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->createMediaTrack(resource, duration, error);
}

QZJWTrack* QZJWEditManager::createStickerTrack(const QZJWResource& resource, double duration,
                                               QZJW_ERROR_CODE* error) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->createStickerTrack(resource, duration, error);
}

QZJWTrack* QZJWEditManager::createTextTrack(double duration, QZJW_ERROR_CODE* error) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->createTextTrack(duration, error);
}

QZJWTrack* QZJWEditManager::track(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->track(id);
}

std::map<std::string, QZJWTrack*> QZJWEditManager::tracks() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->tracks();
}

QZJWTrack* QZJWEditManager::hitTest(float x, float y) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->hitTest(x, y);
}

QZJWTrack* QZJWEditManager::hitTest(float x, float y, QZJWTrackType type) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->hitTest(x, y, type);
}

std::vector<QZJWTrack*> QZJWEditManager::hitTestEx(float x, float y) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->hitTestEx(x, y);
}

std::vector<QZJWTrack*> QZJWEditManager::hitTestEx(float x, float y, QZJWTrackType type) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->hitTestEx(x, y, type);
}

QZAudioManagerImpl* QZJWEditManager::audioManager() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->audioManager();
}

void QZJWEditManager::setBackgroundColor(const QZJWColor& color) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setBackgroundColor(color);
}

bool QZJWEditManager::resetEditSize(int width, int height, bool force) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->resetEditSize(width, height, force);
}

const QZJWOptions& QZJWEditManager::options() const {
    // Locking works in this const method because mInternal is a pointer: its constness doesn't
    // extend to the manager it points to. The result refers to the manager's own options, not a
    // copy, and must not be used after this handle is destroyed.
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->options();
}

void QZJWEditManager::beginReadContent() {
    // The lock is given back when this returns, not kept until endReadContent(). A caller that
    // must keep another thread's draws out in between holds the draw lock around the pair.
    const DrawLock lock(mInternal->drawMutex());
    mInternal->beginReadContent();
}

void QZJWEditManager::endReadContent() {
    // Call once for each beginReadContent(): the internal manager records for each begin whether
    // it pushed a destination, and uses that record to decide whether to pop.
    const DrawLock lock(mInternal->drawMutex());
    mInternal->endReadContent();
}

// No guard here, as the lock taken must outlast the call. The calling thread keeps it until
// signalDrawLock() and can use the rest of the handle meanwhile.
void QZJWEditManager::waitDrawLock() {
    mInternal->waitDrawLock();
}

// Must run on the thread that called waitDrawLock(), once for each such call, as a recursive mutex
// is freed only when its owner has undone every lock.
void QZJWEditManager::signalDrawLock() {
    mInternal->signalDrawLock();
}

void QZJWEditManager::setOutputTexture(int texture) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setOutputTexture(texture);
}

void QZJWEditManager::setDrawToTextureFirst(bool first) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setDrawToTextureFirst(first);
}

void QZJWEditManager::setDrawToTextureOnly(bool only) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setDrawToTextureOnly(only);
}

void QZJWEditManager::setGLContext(void* context) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->setGLContext(context);
}

void* QZJWEditManager::getGLContext() {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->getGLContext();
}

bool QZJWEditManager::exportVideo(const std::string& path, float quality) {
    const DrawLock lock(mInternal->drawMutex());
    // The lock stays held until the internal call returns, so draws and edits from other threads
    // wait that long.
    return mInternal->exportVideo(path, quality);
}

void QZJWEditManager::setExportVideoCallback(QZEditManagerInternal::ExportCallback callback) {
    const DrawLock lock(mInternal->drawMutex());
    // The callback arrives by value and is moved on, which saves a second copy of whatever it
    // captured. It replaces the one set before.
    mInternal->setExportVideoCallback(std::move(callback));
}

QZJWComposite* QZJWEditManager::createComposite(int width, int height, int64_t frames,
                                                QZJW_ERROR_CODE* error) {
    const DrawLock lock(mInternal->drawMutex());
    // The result is borrowed: the internal manager keeps its sub-composites in a map of owning
    // pointers, so the caller must not delete it but pass its id to deleteComposite().
    return mInternal->createComposite(width, height, frames, error);
}

QZJWComposite* QZJWEditManager::createComposite(int64_t frames, QZJW_ERROR_CODE* error) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->createComposite(frames, error);
}

QZJWComposite* QZJWEditManager::composite(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    return mInternal->composite(id);
}

void QZJWEditManager::deleteComposite(const std::string& id) {
    const DrawLock lock(mInternal->drawMutex());
    mInternal->deleteComposite(id);
}

} // namespace QZEdit
