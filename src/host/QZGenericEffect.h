#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/QZEffect.h"
#include "host/QZValue.h"

namespace QZEdit {
class QZJWGenericEffect;
} // namespace QZEdit

// The host's handle on a built-in generic effect (colour adjustment, chroma
// key, Gaussian blur, face beauty, multiple colour key, track matte) and
// its named attributes. Attributes cross as int, float or text; the engine
// does not convert between forms, so each is set in the form its kind
// keeps. One kept as a colour is set with "#RGB", "#ARGB", "#RRGGBB" or
// "#AARRGGBB" text; other forms (bool, vectors, colours) are not read back.
class QZGenericEffect : public QZEffect {
public:
    // Refused: a wrapper is made only from an engine effect. Logs
    // "QZGenericEffect init error: Required parameter missing" (level 5),
    // null.
    static std::shared_ptr<QZGenericEffect> create();

    // 0 colour adjustment, 1 chroma key, 2 Gaussian blur, 3 face beauty,
    // 4 multiple colour key, 5 track matte (4 when gone).
    uint64_t genericEffectType() const;
    // Every attribute back to its kind's default.
    void resetAttributes();
    // False for a name the kind lacks, a value of another form, or when gone.
    bool setAttributeInt(const std::string& name, int value);
    bool setAttributeFloat(const std::string& name, float value);
    // Into a colour attribute only "#" hex text, taken as that colour.
    bool setAttributeString(const std::string& name, const std::string& value);
    // nullopt for a name the kind lacks, a value of a form that does not
    // cross, or when gone.
    std::optional<QZValue> getAttributeValue(const std::string& name) const;
    // Every attribute of a form that crosses, by name; nullopt when gone.
    std::optional<std::map<std::string, QZValue>> getAttributes() const;

    // For the host layer's own classes; null for null.
    static std::shared_ptr<QZGenericEffect> effectWith(const std::shared_ptr<QZEditLink>& link,
                                                       QZEdit::QZJWGenericEffect* effect);

protected:
    QZGenericEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect);
};
