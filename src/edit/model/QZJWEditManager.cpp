#include "edit/model/QZJWEditManager.h"

#include <utility>

namespace QZEdit {

QZJWEditManager::QZJWEditManager(const QZJWOptions& options, bool forceFlip, unsigned int outputTexture,
                                 int outputFrameBuffer)
    : mInternal(new QZEditManagerInternal(options, forceFlip, outputTexture, outputFrameBuffer)) {
    mInternal->setPublicManager(this);
}

QZJWEditManager::~QZJWEditManager() = default;

int QZJWEditManager::width() {
    return mInternal->width();
}

int QZJWEditManager::height() {
    return mInternal->height();
}

int QZJWEditManager::fps() {
    return mInternal->fps();
}

int64_t QZJWEditManager::frames() {
    return mInternal->frames();
}

double QZJWEditManager::duration() {
    return mInternal->duration();
}

double QZJWEditManager::contentMaxTime(bool withoutAudio) {
    return mInternal->contentMaxTime(withoutAudio);
}

std::string QZJWEditManager::uuid() {
    return mInternal->uuid();
}

QZJWTrackGroup* QZJWEditManager::addGroupAtIndex(int index) {
    return mInternal->addGroupAtIndex(index);
}

QZJWTrackGroup* QZJWEditManager::group(const std::string& id) {
    return mInternal->group(id);
}

QZJWTrackGroup* QZJWEditManager::groupAtIndex(int index) {
    return mInternal->groupAtIndex(index);
}

void QZJWEditManager::moveGroupTo(const std::string& id, int index) {
    mInternal->moveGroupTo(id, index);
}

void QZJWEditManager::deleteGroup(const std::string& id) {
    mInternal->deleteGroup(id);
}

std::list<QZJWTrackGroup*> QZJWEditManager::groups() {
    return mInternal->groups();
}

void QZJWEditManager::setDurationInFrame(int64_t frames) {
    mInternal->setDurationInFrame(frames);
}

void QZJWEditManager::setDuration(double seconds) {
    mInternal->setDuration(seconds);
}

bool QZJWEditManager::setCurrentTime(double seconds) {
    return mInternal->setCurrentTime(seconds);
}

bool QZJWEditManager::setCurrentFrame(int64_t frame) {
    return mInternal->setCurrentFrame(frame);
}

bool QZJWEditManager::isComeToEnd() {
    return mInternal->isComeToEnd();
}

bool QZJWEditManager::stepForward() {
    return mInternal->stepForward();
}

int64_t QZJWEditManager::currentFrame() {
    return mInternal->currentFrame();
}

void QZJWEditManager::draw() {
    mInternal->draw();
}

unsigned int QZJWEditManager::outputTexture() {
    return mInternal->outputTexture();
}

void QZJWEditManager::deleteTrack(const std::string& id) {
    mInternal->deleteTrack(id);
}

QZJWTrack* QZJWEditManager::cloneTrack(const std::string& id) {
    return mInternal->cloneTrack(id);
}

QZJWTrack* QZJWEditManager::cloneTrack(QZJWTrack* source) {
    return mInternal->cloneTrack(source);
}

QZJWAudioTrack* QZJWEditManager::createAudioTrack(const QZJWResource& resource, double duration,
                                                  QZJW_ERROR_CODE* error) {
    return mInternal->createAudioTrack(resource, duration, error);
}

QZJWTrack* QZJWEditManager::createMediaTrack(const QZJWResource& resource, double duration,
                                             QZJW_ERROR_CODE* error) {
    return mInternal->createMediaTrack(resource, duration, error);
}

QZJWTrack* QZJWEditManager::createStickerTrack(const QZJWResource& resource, double duration,
                                               QZJW_ERROR_CODE* error) {
    return mInternal->createStickerTrack(resource, duration, error);
}

QZJWTrack* QZJWEditManager::createTextTrack(double duration, QZJW_ERROR_CODE* error) {
    return mInternal->createTextTrack(duration, error);
}

QZJWTrack* QZJWEditManager::track(const std::string& id) {
    return mInternal->track(id);
}

std::map<std::string, QZJWTrack*> QZJWEditManager::tracks() {
    return mInternal->tracks();
}

QZJWTrack* QZJWEditManager::hitTest(float x, float y) {
    return mInternal->hitTest(x, y);
}

QZJWTrack* QZJWEditManager::hitTest(float x, float y, QZJWTrackType type) {
    return mInternal->hitTest(x, y, type);
}

std::vector<QZJWTrack*> QZJWEditManager::hitTestEx(float x, float y) {
    return mInternal->hitTestEx(x, y);
}

std::vector<QZJWTrack*> QZJWEditManager::hitTestEx(float x, float y, QZJWTrackType type) {
    return mInternal->hitTestEx(x, y, type);
}

QZAudioManagerImpl* QZJWEditManager::audioManager() {
    return mInternal->audioManager();
}

void QZJWEditManager::setBackgroundColor(const QZJWColor& color) {
    mInternal->setBackgroundColor(color);
}

bool QZJWEditManager::resetEditSize(int width, int height, bool force) {
    return mInternal->resetEditSize(width, height, force);
}

const QZJWOptions& QZJWEditManager::options() const {
    return mInternal->options();
}

void QZJWEditManager::beginReadContent() {
    mInternal->beginReadContent();
}

void QZJWEditManager::endReadContent() {
    mInternal->endReadContent();
}

void QZJWEditManager::waitDrawLock() {
    mInternal->waitDrawLock();
}

void QZJWEditManager::signalDrawLock() {
    mInternal->signalDrawLock();
}

void QZJWEditManager::setOutputTexture(int texture) {
    mInternal->setOutputTexture(texture);
}

void QZJWEditManager::setDrawToTextureFirst(bool first) {
    mInternal->setDrawToTextureFirst(first);
}

void QZJWEditManager::setDrawToTextureOnly(bool only) {
    mInternal->setDrawToTextureOnly(only);
}

void QZJWEditManager::setGLContext(void* context) {
    mInternal->setGLContext(context);
}

void* QZJWEditManager::getGLContext() {
    return mInternal->getGLContext();
}

bool QZJWEditManager::exportVideo(const std::string& path, float quality) {
    return mInternal->exportVideo(path, quality);
}

void QZJWEditManager::setExportVideoCallback(QZEditManagerInternal::ExportCallback callback) {
    mInternal->setExportVideoCallback(std::move(callback));
}

QZJWComposite* QZJWEditManager::createComposite(int width, int height, int64_t frames,
                                                QZJW_ERROR_CODE* error) {
    return mInternal->createComposite(width, height, frames, error);
}

QZJWComposite* QZJWEditManager::createComposite(int64_t frames, QZJW_ERROR_CODE* error) {
    return mInternal->createComposite(frames, error);
}

QZJWComposite* QZJWEditManager::composite(const std::string& id) {
    return mInternal->composite(id);
}

void QZJWEditManager::deleteComposite(const std::string& id) {
    mInternal->deleteComposite(id);
}

} // namespace QZEdit
