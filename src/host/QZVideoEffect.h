#pragma once

#include <memory>

#include "host/internal/QZResourceEffect.h"

namespace QZEdit {
class QZJWVideoEffect;
} // namespace QZEdit

// The host's handle on a video effect: a template drawn over a track's picture.
class QZVideoEffect : public QZResourceEffect {
public:
    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZVideoEffect init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZVideoEffect> create();

    // For the host layer's own classes; null for null.
    static std::shared_ptr<QZVideoEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                     QZEdit::QZJWVideoEffect* effect);

protected:
    QZVideoEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);

    QZEdit::QZJWResource* getResource(const QZEditLink::Use& use) const override;
    bool applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) override;
};
