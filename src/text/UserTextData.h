#pragma once

#include <cstdint>
#include <string>

#include "foundation/Color.h"

namespace Orvane {
namespace Core {

// The text changes a user made to a text layer since the record was last
// cleared. Every setter marks a change bit, so the text provider applies only
// what was written; a bit stays set until reset(), even for a repeated value.
class UserTextData {
public:
    enum ChangeBit : uint32_t {
        kContent = 0x01,
        kFontFile = 0x02,
        kFillColor = 0x04,
        kStrokeColor = 0x08,
        kFontSize = 0x10,
        kStrokeWidth = 0x20,
        kStrokeStyle = 0x40,
        kAdapt = 0x80,
    };

    UserTextData();
    UserTextData(const UserTextData& other) = default;
    UserTextData& operator=(const UserTextData& other) = default;

    // "\r\n" and lone "\r" become "\n".
    void setContent(const std::string& content);
    void setFontFile(const std::string& file);
    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setFontSize(int size);
    void setStrokeWidth(float width);
    void setStrokeOverFill(bool overFill);
    // 0 turns adaptive sizing off, a positive value on; a negative value is
    // recorded but not applied.
    void setAdapt(int adapt);

    bool contentChanged() const { return (mChangeMask & kContent) != 0; }
    bool fontFileChanged() const { return (mChangeMask & kFontFile) != 0; }
    bool fillColorChanged() const { return (mChangeMask & kFillColor) != 0; }
    bool strokeColorChanged() const { return (mChangeMask & kStrokeColor) != 0; }
    bool fontSizeChanged() const { return (mChangeMask & kFontSize) != 0; }
    bool strokeWidthChanged() const { return (mChangeMask & kStrokeWidth) != 0; }
    bool strokeStyleChanged() const { return (mChangeMask & kStrokeStyle) != 0; }
    bool adaptChanged() const { return (mChangeMask & kAdapt) != 0; }

    std::string getContent() const { return mContent; }
    std::string getFontFile() const { return mFontFile; }
    Color getFillColor() const { return mFillColor; }
    Color getStrokeColor() const { return mStrokeColor; }
    int getFontSize() const { return mFontSize; }
    float getStrokeWidth() const { return mStrokeWidth; }
    bool strokeOverFill() const { return mStrokeOverFill; }
    int adapt() const { return mAdapt; }
    uint32_t changeMask() const { return mChangeMask; }

    // Colours compare as nil-or-within-1e-6, stroke widths within 1e-6.
    bool operator==(const UserTextData& other) const;
    bool operator!=(const UserTextData& other) const { return !(*this == other); }

    // Clears every value and bit. The colours become nil, so a cleared record
    // differs from a never-written one (transparent black).
    void reset();

private:
    std::string mContent;
    std::string mFontFile;
    Color mFillColor;
    Color mStrokeColor;
    float mStrokeWidth;
    bool mStrokeOverFill;
    int32_t mFontSize;
    int32_t mAdapt;
    uint32_t mChangeMask;
};

} // namespace Core
} // namespace Orvane
