#pragma once

#include <memory>

#include "host/internal/QZResourceEffect.h"

namespace QZEdit {
class QZJWTrackAnimationEffect;
} // namespace QZEdit

// The host's handle on a track animation: a template that sets a track's
// transform over time.
class QZTrackAnimationEffect : public QZResourceEffect {
public:
    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZTrackAnimationEffect init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZTrackAnimationEffect> create();

    // For the host layer's own classes; null for null.
    static std::shared_ptr<QZTrackAnimationEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                              QZEdit::QZJWTrackAnimationEffect* effect);

protected:
    QZTrackAnimationEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);

    QZEdit::QZJWResource* getResource(const QZEditLink::Use& use) const override;
    bool applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) override;
};
