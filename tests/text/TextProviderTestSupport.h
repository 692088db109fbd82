#pragma once

#include <string>

#include "gpu/GLFrameBufferManager.h"
#include "foundation/FrameKeeper.h"
#include "text/TextRenderHost.h"

namespace Orvane {
namespace Test {

// The renderer side a text provider needs, standing in for a render manager.
class TestTextHost : public Core::TextRenderHost {
public:
    explicit TestTextHost(Core::GLFrameBufferManager* frameBuffers = nullptr) : mFrameBuffers(frameBuffers) {}
    Core::GLFrameBufferManager* frameBufferManager() override { return mFrameBuffers; }
    bool isNeedInterpolate() const override { return mInterpolate; }
    Core::FrameKeeper* frameKeeper() override { return &mKeeper; }

    Core::GLFrameBufferManager* mFrameBuffers;
    bool mInterpolate = false;
    Core::FrameKeeper mKeeper;
};

// A text template: "text_property" with the content, size and any further
// settings (a JSON member list starting with a comma), the animators (a JSON
// array) and any further root members.
inline std::string textTemplate(const std::string& content, int size, const std::string& properties = "",
                                const std::string& animators = "[]", const std::string& extra = "") {
    return R"({"description":"test","fps":25,"duration":50,"text_property":{"default":")" + content +
           R"(","size":)" + std::to_string(size) + properties + R"(},"animator":)" + animators + extra + "}";
}

// A range selector over the whole text in percent units whose amount gives
// every character the weight.
inline std::string wholeTextSelector(float weight) {
    return R"([{"type":1,"start":{"value":[0]},"end":{"value":[100]},"options":{"unit":1,"amount":{"value":[)" +
           std::to_string(weight * 100.0f) + "]}}}]";
}

} // namespace Test
} // namespace Orvane
