/*
 * Fills a text animator group from a template's config.json. The constructor decodes and parses
 * the file, then hands the document to loadFromJson, whose result becomes the group's validity.
 * Name, rate, length and text size are optional; the animator list alone decides success.
 */
#include "edit/resources/QZEditTextAnimatorGroup.h"

#include <algorithm>
#include <cstdint>

#include <rapidjson/pointer.h>

#include "foundation/JsonRead.h"
#include "template/FileCodec.h"
#include "template/TemplateJson.h"

namespace QZEdit {

// The base gets an empty path, and the reading is done here through the codec instead. An early
// return leaves mValid as the base set it.
QZEditTextAnimatorGroup::QZEditTextAnimatorGroup(const std::string& path) : TextAnimatorGroup(std::string()) {
    Orvane::Core::FileCodec codec(Orvane::Core::FileCodec::getFileCodecVersion(path));
    if (path.empty() || !codec.decodePack(path)) {
        return;
    }
    const size_t length = static_cast<size_t>(std::min<uint64_t>(codec.mLength, codec.mContent.size()));
    rapidjson::Document document;
    if (Orvane::Core::TemplateJson::parseFile(document, codec.mContent.data(), length, path) !=
        Orvane::Core::TemplateJson::kParsed) {
        return;
    }
    mValid = QZEditTextAnimatorGroup::loadFromJson(document);
}

bool QZEditTextAnimatorGroup::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return false;
    }
    using rapidjson::Pointer;
    if (const rapidjson::Value* name = Pointer("/description").Get(value); name && name->IsString()) {
        mName.assign(name->GetString(), name->GetStringLength());
    }
    // The rate comes before the length, which is derived from it.
    if (const rapidjson::Value* fps = Pointer("/fps").Get(value); fps && fps->IsNumber()) {
        // Narrowed to float and widened again, so a rate such as 29.97 is kept at float precision,
        // and the length below is divided by that same value.
        mFrameRate = static_cast<double>(static_cast<float>(fps->GetDouble()));
    }
    if (const rapidjson::Value* frames = Pointer("/duration").Get(value);
        frames && Orvane::Core::Json::whole(*frames, mFrameCount)) {
        // 60 frames at 30 per second give 2.0 seconds. With no positive rate the division is
        // skipped and mDuration keeps its earlier value.
        if (mFrameRate > 0.0) {
            mDuration = static_cast<double>(mFrameCount) / mFrameRate;
        }
    }
    if (const rapidjson::Value* size = Pointer("/text_anim/text_property/size").Get(value)) {
        Orvane::Core::Json::whole(*size, mTextSize);
    }
    const rapidjson::Value* animators = Pointer("/text_anim/animator").Get(value);
    if (animators == nullptr || !animators->IsArray() || animators->Empty()) {
        return false;
    }
    // New animators are appended to those already held, so loading twice into one group adds up
    // both lists.
    mAnimators.reserve(mAnimators.size() + animators->Size());
    for (const rapidjson::Value& animator : animators->GetArray()) {
        mAnimators.push_back(std::make_shared<Orvane::Core::TextAnimator>(animator));
    }
    return true;
}

} // namespace QZEdit
