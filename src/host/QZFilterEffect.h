#pragma once

#include <memory>

#include "host/internal/QZResourceEffect.h"

namespace QZEdit {
class QZJWFilterEffect;
} // namespace QZEdit

// The host's handle on a filter: a filter template laid over a track's
// picture at a strength.
class QZFilterEffect : public QZResourceEffect {
public:
    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZFilterEffect init error: Required parameter missing" (level 5), null.
    static std::shared_ptr<QZFilterEffect> create();

    // The strength, 0 to 1; a filter at 0 is not drawn (1 when gone).
    float alpha() const;
    // Held to 0 to 1 by the engine.
    void setAlpha(float alpha);

    // For the host layer's own classes; null for null.
    static std::shared_ptr<QZFilterEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                      QZEdit::QZJWFilterEffect* effect);

protected:
    QZFilterEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);

    QZEdit::QZJWResource* getResource(const QZEditLink::Use& use) const override;
    bool applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) override;
};
