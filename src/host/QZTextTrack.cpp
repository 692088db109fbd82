/*
 * Passes a host's text settings to the engine's text track and reads them back. Apart from create,
 * the public methods open a QZEditLink::Use, fetch the track through it and work on it only while
 * that use lives. Getters pick a field from the current text property, and setters forward their
 * value without an answer. Styles and bubbles are first loaded as a resource of their kind, while
 * text animations go through list helpers that are given the link for their wrappers.
 */
#include "host/QZTextTrack.h"

#include "edit/model/QZJWTrack.h"
#include "host/QZCommon.h"
#include "host/QZTextAnimationEffect.h"
#include "host/internal/QZEffectLists.h"

namespace {

// Alpha is fixed at 1, so the host has no way to set transparency here: 0.5, 0, 0 becomes {0.5, 0,
// 0, 1}.
QZEdit::QZJWColor opaque(double red, double green, double blue) {
    return QZEdit::QZJWColor{static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                             1.0f};
}

// The path of a style or bubble; nullopt without one.
std::optional<std::string> pathOf(const QZEdit::QZJWResource& resource) {
    // Testing first keeps "no package" apart from a path, so a caller never has to interpret the
    // path of an invalid resource.
    if (!resource.isValid()) {
        return std::nullopt;
    }
    return resource.resourcePath();
}

} // namespace

std::shared_ptr<QZTextTrack> QZTextTrack::create() {
    QZCommon::printLog("QZTextTrack init error: Required parameter missing", 5);
    return nullptr;
}

// The pointer is borrowed and tied to the caller's use, so it must not be kept beyond it. Callers
// have to expect null.
QZEdit::QZJWTextTrack* QZTextTrack::getTextTrack(const QZEditLink::Use& use) const {
    return getTrackAs<QZEdit::QZJWTextTrack>(use);
}

// Getters read one snapshot of the text, so that its fields agree.

std::optional<std::string> QZTextTrack::content() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track == nullptr) {
        return std::nullopt;
    }
    // The returned string is built before the locals are destroyed, so it stays valid after the
    // use has ended.
    return track->getCurrentTextProperty().content;
}

void QZTextTrack::setContent(const std::string& content) {
    QZEditLink::Use use = QZEditLink::use(link());
    // A gone track is skipped silently. The setters return nothing, so a host that needs to know
    // can ask content(), which then answers nullopt.
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setContent(content);
    }
}

std::optional<std::string> QZTextTrack::fontFile() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track == nullptr) {
        return std::nullopt;
    }
    // An empty string comes from a live track whose font path is empty; only nullopt means that
    // the track is gone.
    return track->getCurrentTextProperty().fontFile;
}

void QZTextTrack::setFontFile(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setFontFile(path);
    }
}

float QZTextTrack::fontSize() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // The setter refuses a size of 0, so this fallback cannot be mistaken for a size set through
    // it.
    return track != nullptr ? track->getCurrentTextProperty().fontSize : 0.0f;
}

void QZTextTrack::setFontSize(float size) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track != nullptr) {
        track->setFontSize(size);
    }
}

float QZTextTrack::strokeWidth() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // Here 0 is also a legal width, so the answer alone does not tell a gone track from a text
    // without a stroke.
    return track != nullptr ? track->getCurrentTextProperty().strokeWidth : 0.0f;
}

void QZTextTrack::setStrokeWidth(float width) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track != nullptr) {
        track->setStrokeWidth(width);
    }
}

int QZTextTrack::tracking() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // As with the stroke width, 0 is an ordinary value too: no extra spacing.
    return track != nullptr ? track->getCurrentTextProperty().tracking : 0;
}

void QZTextTrack::setTracking(int tracking) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setTracking(tracking);
    }
}

unsigned int QZTextTrack::strokeStyle() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // The fallback is a named value because the plain 0 used by the other getters would read as
    // stroke over fill. Both branches are cast so that the host sees a number, not the engine's
    // enum.
    return track != nullptr ? static_cast<unsigned int>(track->getCurrentTextProperty().strokeStyle)
                            : static_cast<unsigned int>(QZEdit::QZJWTextFillOverStroke);
}

void QZTextTrack::setStrokeStyle(unsigned int style) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        // The number is cast without a range test; turning down one the list does not name is left
        // to the track. The direction and alignment setters do the same.
        track->setStrokeStyle(static_cast<QZEdit::QZJWTextStrokeStyle>(style));
    }
}

unsigned int QZTextTrack::direction() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // The fallback 0 equals horizontal, so it does not reveal a gone track.
    return track != nullptr ? static_cast<unsigned int>(track->getCurrentTextProperty().direction) : 0u;
}

void QZTextTrack::setDirection(unsigned int direction) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setTextDirection(static_cast<QZEdit::QZJWTextDirectionType>(direction));
    }
}

unsigned int QZTextTrack::alignment() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // The fallback 0 equals left.
    return track != nullptr ? static_cast<unsigned int>(track->getCurrentTextProperty().alignment) : 0u;
}

void QZTextTrack::setAlignment(unsigned int alignment) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setAlignment(static_cast<QZEdit::QZJWTextAlignmentType>(alignment));
    }
}

void QZTextTrack::setFillColorRed(double red, double green, double blue) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setFillColor(opaque(red, green, blue));
    }
}

void QZTextTrack::setStrokeColorRed(double red, double green, double blue) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->setStrokeColor(opaque(red, green, blue));
    }
}

bool QZTextTrack::setTextStyle(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track == nullptr) {
        return false;
    }
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeTextStyle, path);
    // The validity test comes first and short-circuits, so a folder that is no text style never
    // reaches the track. False can thus mean a gone track, an unsuitable folder or a refusal by
    // the track itself.
    return resource.isValid() && track->setTextStyle(resource, nullptr);
}

void QZTextTrack::resetTextStyle() {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->resetTextStyle();
    }
}

std::optional<std::string> QZTextTrack::styleResourcePath() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    // Nullopt covers two cases, a gone track and a track without a style.
    return track != nullptr ? pathOf(track->styleResource()) : std::nullopt;
}

bool QZTextTrack::setBubble(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track == nullptr) {
        return false;
    }
    // The same steps as in setTextStyle; the resource type is what makes the folder be checked as
    // a bubble.
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeTextBubble, path);
    return resource.isValid() && track->setBubble(resource, nullptr);
}

void QZTextTrack::removeBubble() {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->removeBubble();
    }
}

std::optional<std::string> QZTextTrack::bubbleResourcePath() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    return track != nullptr ? pathOf(track->bubbleResource()) : std::nullopt;
}

// ---- Text animations ----

std::shared_ptr<QZTextAnimationEffect> QZTextTrack::addTextAnimation(const std::string& path, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    // The track is not tested here but handed on as it is, so the null case falls to
    // addFromFolder. The member pointer tells that helper which engine call inserts the animation,
    // and the link goes along for the wrapper, which outlives this use.
    return addFromFolder<QZTextAnimationEffect, QZEdit::QZJWTextAnimationEffect>(
        link(), getTextTrack(use), QZEdit::QZJWResourceTypeTextAnimation, path, index,
        &QZEdit::QZJWTextTrack::addTextAnimation);
}

void QZTextTrack::removeTextAnimation(const std::string& effectId) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWTextTrack* track = getTextTrack(use)) {
        track->removeTextAnimation(effectId);
    }
}

std::optional<std::vector<std::shared_ptr<QZTextAnimationEffect>>> QZTextTrack::getTextAnimations() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWTextTrack* track = getTextTrack(use);
    if (track == nullptr) {
        // Kept apart from an empty list, which means a live track without animations.
        return std::nullopt;
    }
    // The wrappers receive the link instead of this use, because the caller keeps them after the
    // use has ended.
    return wrapAll<QZTextAnimationEffect>(link(), track->getTextAnimations());
}
