/*
 * Switches a text layer's content by frame, using an ordered map from frame to text. parse()
 * builds the map, prepareForFrame() picks the entry in force and raises the changed flag only if
 * the text differs, and readValue() returns the text and lowers the flag. setContent() empties the
 * map, so later prepare calls leave its text alone.
 */
#include "text/animation/AnimateDocument.h"

#include <limits>

#include "foundation/BakedTrack.h"
#include "foundation/JsonRead.h"

namespace Orvane {
namespace Core {

AnimateDocument::AnimateDocument(const rapidjson::Value& value) : BaseAnimation(Document) {
    parse(value);
}

void AnimateDocument::parse(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    const auto found = value.FindMember("value");
    if (found == value.MemberEnd() || !found->value.IsArray()) {
        return;
    }
    // Cleared only after the shape checks, so unusable JSON leaves the earlier texts in place.
    mTexts.clear();
    // An entry without a frame or a text borrows the one before it.
    int32_t frame = 0;
    std::string text;
    for (const auto& entry : found->value.GetArray()) {
        if (!entry.IsObject()) {
            continue;
        }
        const auto index = entry.FindMember("index");
        if (index != entry.MemberEnd()) {
            Json::whole(index->value, frame);
        }
        const auto entryText = entry.FindMember("value");
        if (entryText != entry.MemberEnd() && entryText->value.IsString()) {
            text.assign(entryText->value.GetString(), entryText->value.GetStringLength());
        }
        // The first entry naming a frame stays.
        mTexts.emplace(frame, text);
    }
    if (!mTexts.empty()) {
        // The map is sorted, so this is the text of the lowest frame, whatever the order in the
        // JSON.
        mText = mTexts.begin()->second;
    }
    mAnimated = mTexts.size() >= 2;
}

void AnimateDocument::prepareForFrame(long long frame) {
    if (!mAnimated || mTexts.empty()) {
        return;
    }
    const long long lo = std::numeric_limits<int32_t>::min();
    const long long hi = std::numeric_limits<int32_t>::max();
    // Pinned to the int32_t range first, because a bare cast would turn a huge frame into an
    // unrelated key.
    const auto key = static_cast<int32_t>(frame < lo ? lo : (frame > hi ? hi : frame));
    // Finds the first entry after key, then steps back. With entries at 0 and 10, frame 5 lands on
    // 0 and frame 10 on 10; a frame before the first entry uses the first.
    auto it = mTexts.upper_bound(key);
    if (it != mTexts.begin()) {
        --it;
    }
    if (it->second != mText) {
        mText = it->second;
        mChanged = true;
    }
}

void AnimateDocument::prepareForFloatFrame(double frame) {
    double fraction = 0.0;
    prepareForFrame(BakedTrack<float>::wholeFrame(frame, fraction));
}

std::string AnimateDocument::readValue() {
    mChanged = false;
    return mText;
}

void AnimateDocument::setContent(const std::string& text) {
    mTexts.clear();
    mAnimated = false;
    mText = text;
    mChanged = true;
}

} // namespace Core
} // namespace Orvane
