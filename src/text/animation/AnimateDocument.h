#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <rapidjson/document.h>

#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

// The text content itself, per frame: each entry holds from its frame until
// the next entry's frame.
class AnimateDocument : public BaseAnimation {
public:
    explicit AnimateDocument(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
    void prepareForFrame(long long frame) override;
    // The whole frame below frame: texts never blend.
    void prepareForFloatFrame(double frame) override;
    // The current text; clears the changed flag.
    std::string readValue();
    // A text the user typed replaces the animation for good.
    void setContent(const std::string& text);

private:
    std::map<int32_t, std::string> mTexts;
    std::string mText;
};

} // namespace Core
} // namespace Orvane
