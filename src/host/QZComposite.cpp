/*
 * Carries a host's calls on one sub-composite to the shared operations in QZCompositeOperations.
 * Each operation takes a Use from the link, finds the engine's composite by its id under that Use,
 * and passes the result on without testing it, so the operations themselves must cope with null.
 * Those that hand back a group or track wrapper are given the link as well. The wrapper holds no
 * engine pointer between calls, which is what lets it outlive the composite it names.
 */
#include "host/QZComposite.h"

#include <utility>

#include "edit/model/QZJWEditManager.h"
#include "host/QZAudioTrack.h"
#include "host/QZCommon.h"
#include "host/QZMediaTrack.h"
#include "host/QZStickerTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "host/QZTrackGroup.h"
#include "host/internal/QZCompositeOperations.h"

using Ops = QZCompositeOperations;

// Copies the id out and does not keep the pointer. `composite` is dereferenced without a test, so
// it must not be null; compositeWith sees to that.
QZComposite::QZComposite(std::shared_ptr<QZEditLink> link, QZEdit::QZJWComposite* composite)
    : mLink(std::move(link)), mCompositeId(composite->uuid()) {}

std::shared_ptr<QZComposite> QZComposite::create() {
    QZCommon::printLog("QZComposite init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZComposite> QZComposite::compositeWith(const std::shared_ptr<QZEditLink>& link,
                                                        QZEdit::QZJWComposite* composite) {
    // Has to come before the construction, which reads the composite's id.
    if (composite == nullptr) {
        return nullptr;
    }
    // Uses new because the constructor is protected and std::make_shared could not call it.
    return std::shared_ptr<QZComposite>(new QZComposite(link, composite));
}

QZEdit::QZJWComposite* QZComposite::getComposite(const QZEditLink::Use& use) const {
    // Sub-composites only: the main composite is the edit manager's.
    QZEdit::QZJWEditManager* engine = use.engine();
    // The engine is null once the edit has stopped. The id is read at each call, so a change
    // through setCompositeId takes effect from the next operation on.
    return engine != nullptr ? engine->composite(mCompositeId) : nullptr;
}

int QZComposite::width() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // `use` has to stay alive until the operation returns, since the composite pointer is looked
    // up under it and is not valid beyond it.
    return Ops::width(getComposite(use));
}

int QZComposite::height() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::height(getComposite(use));
}

int QZComposite::fps() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::fps(getComposite(use));
}

int64_t QZComposite::frames() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::frames(getComposite(use));
}

double QZComposite::duration() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::duration(getComposite(use));
}

double QZComposite::contentMaxTime(bool withoutAudio) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::contentMaxTime(getComposite(use), withoutAudio);
}

void QZComposite::setDurationInFrame(int64_t frames) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // Nothing is returned, so a host that needs to know whether the new length was taken reads
    // frames() or duration() back.
    Ops::setDurationInFrame(getComposite(use), frames);
}

void QZComposite::setDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    Ops::setDuration(getComposite(use), seconds);
}

std::shared_ptr<QZTrackGroup> QZComposite::group(const std::string& groupId) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // The link goes along for the group's wrapper, which needs it to reach the engine in later
    // calls, after this Use has ended.
    return Ops::group(mLink, getComposite(use), groupId);
}

std::shared_ptr<QZTrackGroup> QZComposite::addNewGroup() {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // Shares the insert operation, with -1 as the index; insertNewGroupAt(-1) therefore does
    // exactly the same.
    return Ops::insertNewGroupAt(mLink, getComposite(use), -1);
}

std::shared_ptr<QZTrackGroup> QZComposite::insertNewGroupAt(int index) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::insertNewGroupAt(mLink, getComposite(use), index);
}

void QZComposite::deleteGroup(const std::string& groupId) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // No link is passed, as no wrapper comes back. Group wrappers the host already holds are not
    // touched here.
    Ops::deleteGroup(getComposite(use), groupId);
}

void QZComposite::moveGroup(const std::string& groupId, int index) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    Ops::moveGroup(getComposite(use), groupId, index);
}

std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> QZComposite::groups() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::groups(mLink, getComposite(use));
}

std::shared_ptr<QZMediaTrack> QZComposite::createMediaTrack(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::createMediaTrack(mLink, getComposite(use), path);
}

std::shared_ptr<QZMediaTrack>
QZComposite::createMediaTrackWithComposite(const std::shared_ptr<QZComposite>& composite) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // The Use itself is passed on too: finding the engine's side of the second composite through
    // getComposite takes one, and this call already holds it.
    return Ops::createMediaTrackWithComposite(mLink, use, getComposite(use), composite);
}

std::shared_ptr<QZStickerTrack> QZComposite::createStickerTrack(const std::string& path, double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::createStickerTrack(mLink, getComposite(use), path, seconds);
}

std::shared_ptr<QZTextTrack> QZComposite::createTextTrack(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::createTextTrack(mLink, getComposite(use), seconds);
}

std::shared_ptr<QZAudioTrack> QZComposite::createAudioTrack(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::createAudioTrack(mLink, getComposite(use), path);
}

void QZComposite::deleteTrack(const std::string& trackId) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    Ops::deleteTrack(getComposite(use), trackId);
}

std::shared_ptr<QZTrack> QZComposite::cloneTrack(const std::string& trackId) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // The id alone does not tell the kind of track at compile time, so the copy comes back as the
    // base QZTrack.
    return Ops::cloneTrack(mLink, getComposite(use), trackId);
}

std::shared_ptr<QZTrack> QZComposite::hitPoint(const QZPoint& point) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    return Ops::hitPoint(mLink, getComposite(use), point);
}

std::shared_ptr<QZTrack> QZComposite::hitPoint(const QZPoint& point, unsigned int type) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    // The type is handed on as it came, with no check here of its value.
    return Ops::hitPoint(mLink, getComposite(use), point, type);
}
