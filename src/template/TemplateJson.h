#pragma once

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

// Bounds on what a template may ask for. No GL context exists while a
// template loads, so sizes are held to the largest texture size the engine
// draws into rather than to a queried GL limit.
constexpr int kMaxTemplateTextureSize = 16384;
// Files of one image-sequence asset ("num").
constexpr int kMaxAssetFileCount = 100000;
// Nesting of objects and arrays in a template's JSON; deeper documents are
// refused because writing them back out recurses once per level.
constexpr int kMaxTemplateJsonDepth = 512;
// Loops a sticker or camera template asks for ("loop_num"), either sign:
// their loop timing multiplies the count by frame counts in 64 bits.
constexpr int kMaxOverlayLoopCount = 1000000;

// JSON helpers shared by the template readers.
class TemplateJson {
public:
    enum ParseResult { kParsed = 0, kSyntaxError = 1, kTooDeep = 2 };

    // Strict JSON parsed without recursion (deep nesting cannot exhaust the
    // stack), then held to kMaxTemplateJsonDepth.
    static ParseResult parse(rapidjson::Document& document, const char* data, size_t length);

    // True when no chain of nested objects and arrays is deeper than maxDepth
    // (a scalar has depth 0, an empty array or object depth 1).
    static bool withinDepth(const rapidjson::Value& value, int maxDepth);

    // Compact text (no whitespace, members in document order). Doubles are
    // written in a form that reads back as the same value; sizeHint is the
    // expected length of the text, to write it without growing the buffer.
    static std::string toString(const rapidjson::Value& value, size_t sizeHint = 0);

    // Whether a file name that a template supplies stays inside the template
    // folder: no NUL byte, not absolute and no ".." part.
    static bool isSafeRelativeName(const std::string& name);

    // An integer member as int, only when it fits.
    static bool getInt(const rapidjson::Value& value, int& out);
};

} // namespace Core
} // namespace Orvane
