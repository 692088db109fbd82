// A text style template: the fill and stroke a text track takes over.
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "edit/resources/QZConfigBasedPackage.h"
#include "foundation/Color.h"

namespace QZEdit {

class QZTextStylePackage : public QZConfigBasedPackage {
public:
    explicit QZTextStylePackage(const std::string& folder);
    ~QZTextStylePackage() override = default;

    bool isValid() const override { return isKindValid(); }
    Orvane::Core::Color getFillColor() const { return mFillColor; }
    Orvane::Core::Color getStrokeColor() const { return mStrokeColor; }
    float getStrokeWidth() const { return mStrokeWidth; }
    // 0: the stroke is drawn over the fill; 1: under it.
    int32_t getStrokeStyle() const { return mStrokeStyle; }
    // The "style" members of a config.json root; others are left alone.
    void loadFromJson(const rapidjson::Value& root);

private:
    QZTextStylePackage(const std::string& folder, rapidjson::Document&& config);

    Orvane::Core::Color mFillColor;
    Orvane::Core::Color mStrokeColor;
    float mStrokeWidth = 0.0f;
    int32_t mStrokeStyle = 1;
};

} // namespace QZEdit
