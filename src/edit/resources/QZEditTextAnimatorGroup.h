// The per-character animators of a text animation template, read from its
// config.json ("text_anim" holds the animators and the text size).
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "text/TextAnimatorGroup.h"

namespace QZEdit {

class QZEditTextAnimatorGroup : public Orvane::Core::TextAnimatorGroup {
public:
    // Reads the config.json at `path`, plain or packed; invalid when it
    // cannot be read or holds no animator.
    explicit QZEditTextAnimatorGroup(const std::string& path);
    ~QZEditTextAnimatorGroup() override = default;

    // True when "/text_anim/animator" is a non-empty array; the other keys
    // are taken even when it is not.
    bool loadFromJson(const rapidjson::Value& value) override;
};

} // namespace QZEdit
