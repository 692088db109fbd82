/*
 * Keeps text edits as plain values beside a bit mask that says which of them were written. Each
 * setter stores its argument and adds its own bit without looking at the old value, so writing a
 * default still counts as a change. Bits pile up across calls until reset() clears the mask
 * together with the values.
 */
#include "text/UserTextData.h"

#include <cmath>

#include "foundation/StringUtil.h"

namespace Orvane {
namespace Core {

// The -1 keeps the initial adapt value apart from 0, which turns adaptive sizing off.
UserTextData::UserTextData()
    : mFillColor(0.0f, 0.0f, 0.0f, 0.0f), mStrokeColor(0.0f, 0.0f, 0.0f, 0.0f), mStrokeWidth(0.0f),
      mStrokeOverFill(false), mFontSize(0), mAdapt(-1), mChangeMask(0) {}

void UserTextData::setContent(const std::string& content) {
    mContent = StringUtil::formatNewLine(content);
    mChangeMask |= kContent;
}

void UserTextData::setFontFile(const std::string& file) {
    mFontFile = file;
    mChangeMask |= kFontFile;
}

void UserTextData::setFillColor(const Color& color) {
    mFillColor = color;
    mChangeMask |= kFillColor;
}

void UserTextData::setStrokeColor(const Color& color) {
    mStrokeColor = color;
    mChangeMask |= kStrokeColor;
}

void UserTextData::setFontSize(int size) {
    mFontSize = size;
    mChangeMask |= kFontSize;
}

void UserTextData::setStrokeWidth(float width) {
    mStrokeWidth = width;
    mChangeMask |= kStrokeWidth;
}

void UserTextData::setStrokeOverFill(bool overFill) {
    mStrokeOverFill = overFill;
    mChangeMask |= kStrokeStyle;
}

void UserTextData::setAdapt(int adapt) {
    mAdapt = adapt;
    mChangeMask |= kAdapt;
}

bool UserTextData::operator==(const UserTextData& other) const {
    // The mask takes part, so a record whose font size was set to 0 differs from one never
    // written, though both hold 0.
    return mChangeMask == other.mChangeMask && mContent == other.mContent &&
           mFontSize == other.mFontSize && mFontFile == other.mFontFile &&
           mFillColor.equal(other.mFillColor) && mStrokeColor.equal(other.mStrokeColor) &&
           std::fabs(mStrokeWidth - other.mStrokeWidth) <= 1e-6f &&
           mStrokeOverFill == other.mStrokeOverFill && mAdapt == other.mAdapt;
}

void UserTextData::reset() {
    mContent.clear();
    mFontFile.clear();
    mFillColor.setNil();
    mStrokeColor.setNil();
    mStrokeWidth = 0.0f;
    mStrokeOverFill = false;
    mFontSize = 0;
    mAdapt = -1;
    mChangeMask = 0;
}

} // namespace Core
} // namespace Orvane
