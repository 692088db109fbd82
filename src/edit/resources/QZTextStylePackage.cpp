/*
 * Reads a text style's fill and stroke from the "style" object of config.json, which the base
 * class receives as a document to fill before loadFromJson runs.
 */
#include "edit/resources/QZTextStylePackage.h"

#include <rapidjson/pointer.h>


namespace QZEdit {

QZTextStylePackage::QZTextStylePackage(const std::string& folder)
    : QZTextStylePackage(folder, rapidjson::Document()) {}

QZTextStylePackage::QZTextStylePackage(const std::string& folder, rapidjson::Document&& config)
    : QZConfigBasedPackage(QZJWResourceTypeTextStyle, folder, &config) {
    loadFromJson(config);
}

void QZTextStylePackage::loadFromJson(const rapidjson::Value& root) {
    if (!root.IsObject()) {
        return;
    }
    // Each key is looked up by itself, so a missing or wrongly typed one leaves its member
    // unchanged.
    if (const rapidjson::Value* fill = rapidjson::Pointer("/style/fill").Get(root); fill && fill->IsString()) {
        mFillColor = Orvane::Core::Color(std::string(fill->GetString(), fill->GetStringLength()));
    }
    if (const rapidjson::Value* stroke = rapidjson::Pointer("/style/stroke").Get(root);
        stroke && stroke->IsString()) {
        mStrokeColor = Orvane::Core::Color(std::string(stroke->GetString(), stroke->GetStringLength()));
    }
    if (const rapidjson::Value* width = rapidjson::Pointer("/style/width").Get(root); width && width->IsNumber()) {
        mStrokeWidth = static_cast<float>(width->GetDouble());
    }
    if (const rapidjson::Value* over = rapidjson::Pointer("/style/strokeOverFill").Get(root);
        over && over->IsBool()) {
        // True gives 0 and false gives 1, which is also the default when the key is missing.
        mStrokeStyle = over->GetBool() ? 0 : 1;
    }
}

} // namespace QZEdit
