/*
 * Implements resource access and custom attributes for template-backed effects on top of two hooks
 * that a kind supplies, getResource and applyResource. Each public method opens one Use from the
 * link, passes it to its lookups and holds it until it returns, so the edit cannot be torn down
 * while the resource pointer is in hand. Without a live resource, reads give a neutral answer (0,
 * nullopt or an empty map) and writes do nothing.
 */
#include "host/internal/QZResourceEffect.h"

#include <utility>

#include "edit/resources/QZJWResource.h"

QZResourceEffect::QZResourceEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect,
                                   int resourceType)
    : QZEffect(std::move(link), effect), mResourceType(resourceType) {}

double QZResourceEffect::resourceDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWResource* resource = getResource(use);
    return resource != nullptr && resource->isValid() ? resource->duration() : 0.0;
}

bool QZResourceEffect::setResource(const std::string& path) {
    QZEditLink::Use use = QZEditLink::use(link());
    // Checked first, so that a vanished effect costs no folder read.
    if (getEffect(use) == nullptr) {
        return false;
    }
    // Reading the folder checks it holds a template of this kind.
    const QZEdit::QZJWResource resource(static_cast<QZEdit::QZJWResourceType>(mResourceType), path);
    // applyResource runs only for a valid template, so a bad folder leaves the effect's current
    // one in place.
    return resource.isValid() && applyResource(use, resource);
}

std::optional<std::string> QZResourceEffect::resourcePath() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWResource* resource = getResource(use);
    if (resource == nullptr) {
        return std::nullopt;
    }
    return resource->resourcePath();
}

void QZResourceEffect::addResourceCustomAttribute(const std::string& key, const std::string& value) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWResource* resource = getResource(use)) {
        resource->setField(key, QZEdit::QZJWVariant(value));
    }
}

void QZResourceEffect::removeResourceCustomAttribute(const std::string& key) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWResource* resource = getResource(use)) {
        resource->removeField(key);
    }
}

std::optional<std::string> QZResourceEffect::getResourceCustomAttributeForKey(const std::string& key) const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWResource* resource = getResource(use);
    if (resource == nullptr) {
        return std::nullopt;
    }
    const QZEdit::QZJWVariant value = resource->getField(key);
    // A field that holds something other than a string counts as absent.
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.getString();
}

void QZResourceEffect::setResourceCustomAttributes(
    const std::optional<std::map<std::string, std::string>>& attributes) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWResource* resource = getResource(use);
    if (resource == nullptr) {
        return;
    }
    // The given map replaces the whole set, so the old fields go first: {a: 1} over {a: 0, b: 2}
    // leaves only a = 1, and nullopt or an empty map leaves none.
    resource->clearFields();
    if (!attributes) {
        return;
    }
    for (const auto& entry : *attributes) {
        resource->setField(entry.first, QZEdit::QZJWVariant(entry.second));
    }
}

std::map<std::string, std::string> QZResourceEffect::resourceCustomAttributes() const {
    QZEditLink::Use use = QZEditLink::use(link());
    std::map<std::string, std::string> attributes;
    if (QZEdit::QZJWResource* resource = getResource(use)) {
        for (const auto& entry : resource->fields()) {
            attributes.emplace(entry.first, entry.second.getString());
        }
    }
    return attributes;
}
