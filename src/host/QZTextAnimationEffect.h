#pragma once

#include <memory>

#include "host/internal/QZResourceEffect.h"

namespace QZEdit {
class QZJWTextAnimationEffect;
} // namespace QZEdit

// The host's handle on a text animation: a template that animates a text
// track's characters.
class QZTextAnimationEffect : public QZResourceEffect {
public:
    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZTextAnimationEffect init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZTextAnimationEffect> create();

    // For the host layer's own classes; null for null.
    static std::shared_ptr<QZTextAnimationEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                             QZEdit::QZJWTextAnimationEffect* effect);

protected:
    QZTextAnimationEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);

    QZEdit::QZJWResource* getResource(const QZEditLink::Use& use) const override;
    bool applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) override;
};
