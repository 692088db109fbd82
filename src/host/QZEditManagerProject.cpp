// Project operations: the main composite's size, length, groups and tracks,
// sub-composites, the background and the edit's size. Every call looks the
// engine up through the link, so after stop() each answers its neutral value.

#include <cmath>

#include <rapidjson/document.h>

#include "edit/model/ProjectDocumentChecks.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZJWEditManager.h"
#include "gpu/Driver.h"
#include "host/QZAudioTrack.h"
#include "host/QZComposite.h"
#include "host/QZEditManager.h"
#include "host/QZMediaTrack.h"
#include "host/QZPlayerView.h"
#include "host/QZStickerTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "host/QZTrackGroup.h"
#include "host/internal/QZCompositeOperations.h"
#include "host/internal/QZEditLink.h"
#include "host/internal/QZEditManagerAccess.h"
#include "media/HostLog.h"
#include "template/TemplateJson.h"

using Ops = QZCompositeOperations;

namespace {

// The view's drawable cannot be larger.
constexpr double kMaxEditSide = 65536.0;

} // namespace

// The Use is a named local so that it lasts until the function returns: tear-down needs the link
// exclusively, so the engine pointer stays good while Ops works with it. Taking the pointer out of
// a temporary Use would lose that hold. The calls below that go through the link follow the same
// pattern.
int QZEditManager::width() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::width(use.engine());
}

int QZEditManager::height() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::height(use.engine());
}

int QZEditManager::fps() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::fps(use.engine());
}

int64_t QZEditManager::frames() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::frames(use.engine());
}

double QZEditManager::duration() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::duration(use.engine());
}

double QZEditManager::contentMaxTime(bool withoutAudio) const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::contentMaxTime(use.engine(), withoutAudio);
}

void QZEditManager::setDurationInFrame(int64_t frames) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    Ops::setDurationInFrame(use.engine(), frames);
}

void QZEditManager::setDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    Ops::setDuration(use.engine(), seconds);
}

std::shared_ptr<QZTrackGroup> QZEditManager::group(const std::string& groupId) const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    // Ops gets the link as well as the engine: the raw pointer is good only while `use` lives, but
    // the returned group outlives this call.
    return Ops::group(mEditLink, use.engine(), groupId);
}

// Shares the path of insertNewGroupAt(), with -1 in place of a position, so a change to how Ops
// treats a negative index changes this call too.
std::shared_ptr<QZTrackGroup> QZEditManager::addNewGroup() {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::insertNewGroupAt(mEditLink, use.engine(), -1);
}

std::shared_ptr<QZTrackGroup> QZEditManager::insertNewGroupAt(int index) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::insertNewGroupAt(mEditLink, use.engine(), index);
}

void QZEditManager::deleteGroup(const std::string& groupId) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    Ops::deleteGroup(use.engine(), groupId);
}

void QZEditManager::moveGroup(const std::string& groupId, int index) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    Ops::moveGroup(use.engine(), groupId, index);
}

std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> QZEditManager::groups() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::groups(mEditLink, use.engine());
}

std::shared_ptr<QZMediaTrack> QZEditManager::createMediaTrack(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::createMediaTrack(mEditLink, use.engine(), path);
}

std::shared_ptr<QZMediaTrack>
QZEditManager::createMediaTrackWithComposite(const std::shared_ptr<QZComposite>& composite) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    // The Use goes along with its engine, unlike in the other create calls, so the composite can
    // be looked up under this hold without taking a second one.
    return Ops::createMediaTrackWithComposite(mEditLink, use, use.engine(), composite);
}

std::shared_ptr<QZStickerTrack> QZEditManager::createStickerTrack(const std::string& path, double seconds) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::createStickerTrack(mEditLink, use.engine(), path, seconds);
}

std::shared_ptr<QZTextTrack> QZEditManager::createTextTrack(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::createTextTrack(mEditLink, use.engine(), seconds);
}

std::shared_ptr<QZAudioTrack> QZEditManager::createAudioTrack(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::createAudioTrack(mEditLink, use.engine(), path);
}

void QZEditManager::deleteTrack(const std::string& trackId) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    Ops::deleteTrack(use.engine(), trackId);
}

std::shared_ptr<QZTrack> QZEditManager::cloneTrack(const std::string& trackId) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::cloneTrack(mEditLink, use.engine(), trackId);
}

std::shared_ptr<QZTrack> QZEditManager::hitPoint(const QZPoint& point) const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::hitPoint(mEditLink, use.engine(), point);
}

std::shared_ptr<QZTrack> QZEditManager::hitPoint(const QZPoint& point, unsigned int type) const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    return Ops::hitPoint(mEditLink, use.engine(), point, type);
}

// Edit size before scaling: `false` asks the options for the unscaled side. With a 1920x1080 edit
// at 50 percent this gives 1920x1080, while getOutputSize() gives 960x540.
QZSize QZEditManager::getSize() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    if (QZEdit::QZJWEditManager* engine = use.engine()) {
        return QZSize{static_cast<double>(engine->options().width(false)),
                      static_cast<double>(engine->options().height(false))};
    }
    return QZSize();
}

// Size after the preview scale, the same `true` sides that playFrame() presents at. Use this one,
// not getSize(), to match drawn pixels.
QZSize QZEditManager::getOutputSize() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    if (QZEdit::QZJWEditManager* engine = use.engine()) {
        return QZSize{static_cast<double>(engine->options().width(true)),
                      static_cast<double>(engine->options().height(true))};
    }
    return QZSize();
}

// Moves a time onto the engine's frame grid, which depends on its fps. Once the engine is gone the
// answer is 0.0, not the time passed in.
double QZEditManager::removeTimeError(double seconds) const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    QZEdit::QZJWEditManager* engine = use.engine();
    if (engine == nullptr) {
        return 0.0;
    }
    // Preset to the input, so the caller gets its own time back if snapToFrame() leaves the output
    // untouched.
    double snapped = seconds;
    Ops::snapToFrame(seconds, engine->fps(), snapped);
    return snapped;
}

// The components are narrowed to float and passed on as given; alpha is fixed at 1, so the
// background is opaque.
void QZEditManager::setBackgroundColorRed(double red, double green, double blue) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    if (QZEdit::QZJWEditManager* engine = use.engine()) {
        engine->setBackgroundColor(QZEdit::QZJWColor{static_cast<float>(red), static_cast<float>(green),
                                                     static_cast<float>(blue), 1.0f});
    }
}

std::shared_ptr<QZComposite> QZEditManager::createCompositeWidth(int width, int height, int64_t frames) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    QZEdit::QZJWEditManager* engine = use.engine();
    // Creation and wrapping happen under one Use, so tear-down cannot destroy the new composite
    // before its wrapper has read it.
    return engine != nullptr ? QZComposite::compositeWith(
                                   mEditLink, engine->createComposite(width, height, frames, nullptr))
                             : nullptr;
}

// Passes on only a length: unlike createCompositeWidth(), the caller has no say here in the
// composite's size.
std::shared_ptr<QZComposite> QZEditManager::createCompositeFrame(int64_t frames) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    QZEdit::QZJWEditManager* engine = use.engine();
    return engine != nullptr ? QZComposite::compositeWith(mEditLink, engine->createComposite(frames, nullptr))
                             : nullptr;
}

void QZEditManager::deleteComposite(const std::string& compositeId) {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    if (QZEdit::QZJWEditManager* engine = use.engine()) {
        engine->deleteComposite(compositeId);
    }
}

// Works in three steps that must keep their order: the engine is resized on the task thread, the
// view's geometry is set on the calling thread, then the drawable's storage is remade on the task
// thread. If the engine refuses, the view is left as it was. The size test is written as a negated
// "in range" so that NaN, which fails every comparison, is refused as well.
bool QZEditManager::resetEditSize(const QZSize& size) {
    // Whole pixels, each side from 1 to what the view's drawable can take.
    if (!(size.width >= 1 && size.height >= 1 && size.width <= kMaxEditSide && size.height <= kMaxEditSide)) {
        return false;
    }
    // The cast drops the fraction, so 720.9 becomes 720. The range check before it ensures that
    // the value fits an int and that the result is at least 1.
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    // No Use is held across the waits: tear-down on the task thread takes
    // the link exclusively and would never get it.
    bool resized = false;
    // `resized` is captured by reference, which holds only because performOnTaskThread() waits for
    // the task. Were it to return early, the task would write to a dead stack variable.
    performOnTaskThread([this, width, height, &resized] { resized = resetEditSizeInThread(width, height); });
    if (!resized) {
        return false;
    }
    // The view's geometry belongs to the host's thread, its drawable to the
    // task thread.
    mPlayerView->setFrame(QZRect::make(0, 0, width, height));
    mPlayerView->setContentScale(1.0);
    // Comes last because renderbufferStorage() is given no size: the view must already have its
    // new frame and scale when the storage is made.
    performOnTaskThread([this] { remakeViewStorage(); });
    return true;
}

// Runs on the task thread, where tear-down also runs, so the engine cannot go away during the call
// and is read directly instead of through a Use. A null engine gives false, which makes
// resetEditSize() stop before it touches the view.
bool QZEditManager::resetEditSizeInThread(int width, int height) {
    QZEdit::QZJWEditManager* engine = mEditManager.load();
    return engine != nullptr && engine->resetEditSize(width, height, false);
}

// Must run on the task thread, which owns the drawable. Without a colour renderbuffer there is
// nothing to give storage to.
void QZEditManager::remakeViewStorage() {
    if (!mColorRenderBuffer) {
        return;
    }
    // The view call below names no buffer, and GL storage calls act on whichever renderbuffer is
    // bound, so ours has to be bound first.
    Orvane::Core::Driver::GL()->glBindRenderbuffer(GL_RENDERBUFFER, mColorRenderBuffer.get());
    mPlayerView->renderbufferStorage();
}

// Serialises on the calling thread while holding the Use, so a tear-down has to wait until the
// string is complete. After stop() the result is an empty string.
std::string QZEditManager::toJson() const {
    QZEditLink::Use use = QZEditLink::use(mEditLink);
    QZEdit::QZJWEditManager* engine = use.engine();
    return engine != nullptr ? engine->internal()->toJsonString() : std::string();
}

bool QZEditManager::loadFromJson(const std::string& json, std::string* reason) {
    // `why` carries the outcome through the whole function: empty means no problem so far. Each
    // later step runs only while it is empty, so the first failure is the one reported.
    std::string why;
    if (mEditManager.load() == nullptr) {
        why = "the edit has been stopped";
    } else if (mIsRenderView.load()) {
        why = "an export is running";
    } else {
        why = QZEdit::projectDocumentProblem(json);
    }
    // Parsed only once projectDocumentProblem() has found nothing wrong with the text. The length
    // is passed explicitly, so parsing does not depend on where a terminator stands.
    rapidjson::Document document;
    if (why.empty() && Orvane::Core::TemplateJson::parse(document, json.data(), json.size()) !=
                           Orvane::Core::TemplateJson::kParsed) {
        why = "not a usable project document";
    }
    // Read on the task thread, then shown from its first frame.
    if (why.empty() && !QZEditManagerAccess::loadDocument(*this, document)) {
        // The engine was present at the first check, but stop() may have come from another thread
        // since, hence the same wording as there.
        why = "the edit has been stopped";
    }
    // On success `*reason` is left as the caller had it, so the return value, not the string,
    // tells whether the load worked.
    if (why.empty()) {
        return true;
    }
    // Logged before the optional output is looked at, so a caller that passes no `reason` still
    // leaves a trace of the failure.
    Orvane::Core::HostPrintLogf(5, "loadFromJson: %s", why.c_str());
    if (reason != nullptr) {
        *reason = why;
    }
    return false;
}
