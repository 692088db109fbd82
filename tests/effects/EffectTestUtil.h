#pragma once

// Helpers of the effect tests: a stand-in pass parent, log capture and JSON.

#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "gpu/RenderPassParent.h"
#include "support/LogCapture.h"

namespace EffectTest {

// How often `part` occurs in `text` (overlapping occurrences count).
inline size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Stands in for a layer as the pass parent of an effect: a frame-buffer
// manager and a size (no resolution ratio).
class TestParent : public Orvane::Core::RenderPassParent {
public:
    TestParent(Orvane::Core::GLFrameBufferManager* manager, int width, int height)
        : mManager(manager), mWidth(width), mHeight(height) {}
    Orvane::Core::GLFrameBufferManager* frameBufferManager() override { return mManager; }
    int convertByResolutionRatio(int value) const override { return value; }
    int width(bool) const override { return mWidth; }
    int height(bool) const override { return mHeight; }

    Orvane::Core::GLFrameBufferManager* mManager;
    int mWidth;
    int mHeight;
};

using LogCapture = Orvane::Test::LogCapture;

// Parses JSON text; a parse error fails the test.
inline rapidjson::Document parseJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

} // namespace EffectTest
