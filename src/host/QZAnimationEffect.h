#pragma once

#include <memory>

#include "host/internal/QZResourceEffect.h"

namespace QZEdit {
class QZJWAnimationEffect;
} // namespace QZEdit

// The host's handle on an animation: a template that moves a track's
// picture in or out.
class QZAnimationEffect : public QZResourceEffect {
public:
    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZAnimationEffect init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZAnimationEffect> create();

    // For the host layer's own classes; null for null.
    static std::shared_ptr<QZAnimationEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                         QZEdit::QZJWAnimationEffect* effect);

protected:
    QZAnimationEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);

    QZEdit::QZJWResource* getResource(const QZEditLink::Use& use) const override;
    bool applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) override;
};
