/*
 * Carries a built-in effect's named attributes between the host's int, float and text values and
 * the engine's variants. Each operation takes a Use, finds the effect through it and forwards the
 * call before the Use ends. Reads pass through hostValue, which drops the forms the host has no
 * type for. Text is the one form with two meanings, plain string or colour, and the attribute's
 * present form decides which.
 */
#include "host/QZGenericEffect.h"

#include <cctype>
#include <utility>

#include "edit/effects/QZJWEffect.h"
#include "host/QZCommon.h"

namespace {

// "#" and 3, 4, 6 or 8 hex digits: the colour forms the engine reads. It
// reads any other text as white, so other text is refused here.
bool isHexColour(const std::string& text) {
    // The empty check comes first: it guards text[0] here and keeps size() - 1 below from wrapping
    // round.
    if (text.empty() || text[0] != '#') {
        return false;
    }
    const size_t digits = text.size() - 1;
    // "#F80" has 3 digits and passes, "#12345" has 5 and is refused.
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) {
        return false;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        // isxdigit is undefined for negative values other than EOF, and a plain char may be
        // negative for bytes above 127, hence the cast.
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// The value in the forms that cross to the host; nullopt for the others.
std::optional<QZValue> hostValue(const QZEdit::QZJWVariant& value) {
    if (value.isInt()) {
        return QZValue(static_cast<int>(value.getInt()));
    }
    if (value.isFloat()) {
        return QZValue(value.getFloat());
    }
    if (value.isString()) {
        return QZValue(value.getString());
    }
    return std::nullopt;
}

} // namespace

QZGenericEffect::QZGenericEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect)
    : QZEffect(std::move(link), effect) {}

std::shared_ptr<QZGenericEffect> QZGenericEffect::create() {
    QZCommon::printLog("QZGenericEffect init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZGenericEffect> QZGenericEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                                             QZEdit::QZJWGenericEffect* effect) {
    return effect != nullptr ? std::shared_ptr<QZGenericEffect>(new QZGenericEffect(link, effect)) : nullptr;
}

uint64_t QZGenericEffect::genericEffectType() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use);
    // A gone effect answers 4, just as a live multiple colour key does, so this value cannot tell
    // whether the effect still exists.
    return effect != nullptr ? static_cast<uint64_t>(effect->genericEffectType())
                             : static_cast<uint64_t>(QZEdit::QZJWGenericEffectTypeMultipleColorKey);
}

void QZGenericEffect::resetAttributes() {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use)) {
        effect->resetAttributes();
    }
}

bool QZGenericEffect::setAttributeInt(const std::string& name, int value) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use);
    return effect != nullptr && effect->setAttribute(name, QZEdit::QZJWVariant(static_cast<int32_t>(value)));
}

bool QZGenericEffect::setAttributeFloat(const std::string& name, float value) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use);
    return effect != nullptr && effect->setAttribute(name, QZEdit::QZJWVariant(value));
}

bool QZGenericEffect::setAttributeString(const std::string& name, const std::string& value) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use);
    if (effect == nullptr) {
        return false;
    }
    QZEdit::QZJWVariant current;
    // The present form is read first, since a colour also arrives as text. For a colour attribute
    // "red" returns false and changes nothing, while "#F00" goes to setAttributeColor. An unknown
    // name fails this test and is left to setAttribute below.
    if (effect->attribute(name, current) && current.isColor()) {
        return isHexColour(value) && effect->setAttributeColor(name, value);
    }
    return effect->setAttribute(name, QZEdit::QZJWVariant(value));
}

std::optional<QZValue> QZGenericEffect::getAttributeValue(const std::string& name) const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use);
    QZEdit::QZJWVariant value;
    if (effect == nullptr || !effect->attribute(name, value)) {
        return std::nullopt;
    }
    return hostValue(value);
}

std::optional<std::map<std::string, QZValue>> QZGenericEffect::getAttributes() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWGenericEffect* effect = getEffectAs<QZEdit::QZJWGenericEffect>(use);
    if (effect == nullptr) {
        return std::nullopt;
    }
    std::map<std::string, QZValue> attributes;
    const std::map<std::string, QZEdit::QZJWVariant> copy = effect->getAttributes();
    for (const auto& entry : copy) {
        // Attributes that do not cross are left out, so the map may be smaller than the engine's.
        // An empty map still means a live effect.
        if (std::optional<QZValue> value = hostValue(entry.second)) {
            attributes.emplace(entry.first, std::move(*value));
        }
    }
    return attributes;
}
