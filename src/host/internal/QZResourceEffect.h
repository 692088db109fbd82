#pragma once

#include <map>
#include <optional>
#include <string>

#include "host/QZEffect.h"
#include "host/QZResourceDelegate.h"

namespace QZEdit {
class QZJWResource;
} // namespace QZEdit

// The resource operations the five template-backed effect classes share,
// written once over two lookups each kind gives: its resource and its
// setResource. Not a class hosts name.
class QZResourceEffect : public QZEffect, public QZResourceDelegate {
public:
    double resourceDuration() const override;
    bool setResource(const std::string& path) override;
    std::optional<std::string> resourcePath() const override;
    void addResourceCustomAttribute(const std::string& key, const std::string& value) override;
    void removeResourceCustomAttribute(const std::string& key) override;
    std::optional<std::string> getResourceCustomAttributeForKey(const std::string& key) const override;
    void
    setResourceCustomAttributes(const std::optional<std::map<std::string, std::string>>& attributes) override;
    std::map<std::string, std::string> resourceCustomAttributes() const override;

protected:
    // `resourceType` is the QZJWResourceType a new template is read as.
    QZResourceEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect, int resourceType);

    // The kind's live resource; null when the effect is gone or has none.
    virtual QZEdit::QZJWResource* getResource(const QZEditLink::Use& use) const = 0;
    // The kind's setResource; false when the effect is gone.
    virtual bool applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) = 0;

    // The kind's engine effect by its implementation class, through which
    // the resource is reached.
    template <class Impl> QZEdit::QZJWResource* resourceOf(const QZEditLink::Use& use) const {
        Impl* effect = getEffectAs<Impl>(use);
        return effect != nullptr ? effect->resource() : nullptr;
    }
    template <class Impl>
    bool setResourceOf(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) {
        Impl* effect = getEffectAs<Impl>(use);
        return effect != nullptr && effect->setResource(resource, nullptr);
    }

private:
    int mResourceType;
};
