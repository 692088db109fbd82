#pragma once

#include <cstddef>
#include <cstdint>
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
// Frames of a composition ("duration") and how far from frame 0 a frame
// number it gives may lie: frame counts are added and multiplied in 64 bits
// (loops, time-remap tables), and at any rate a template runs this is years.
constexpr long long kMaxCompositionFrames = 2147483647LL;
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
    // parse(), and on failure where and why in words: "a JSON syntax error
    // at line 3, column 7 (Missing a comma or '}' after an object member)"
    // (lines and columns from 1, columns in bytes), or "nested deeper than
    // 512 levels". Empty when parsed.
    static ParseResult parse(rapidjson::Document& document, const char* data, size_t length, std::string& problem);
    // parse() of a file's text: a failure writes one error line to the
    // engine log naming the file and the problem as above.
    static ParseResult parseFile(rapidjson::Document& document, const char* data, size_t length,
                                 const std::string& path);

    // Removes each member whose name comes again later in the same object,
    // so every reader sees the last one given, with one warning naming the
    // member and where its object lies. parse() calls it.
    static void dropRepeatedMembers(rapidjson::Value& root);

    // True when no chain of nested objects and arrays is deeper than maxDepth
    // (a scalar has depth 0, an empty array or object depth 1).
    static bool withinDepth(const rapidjson::Value& value, int maxDepth);

    // Compact text (no whitespace, members in document order). Doubles are
    // written in a form that reads back as the same value; sizeHint is the
    // expected length of the text, to write it without growing the buffer.
    static std::string toString(const rapidjson::Value& value, size_t sizeHint = 0);
    // toString() cut to its first 40 bytes (on a character boundary, "..."
    // after a cut), to show a value in a log line.
    static std::string shortText(const rapidjson::Value& value);

    // Whether a file name that a template supplies stays inside the template
    // folder: no NUL byte, not absolute and no ".." part.
    static bool isSafeRelativeName(const std::string& name);

    // A whole number as int, only when it fits (30 and 30.0 alike).
    static bool getInt(const rapidjson::Value& value, int& out);

    // A composition's "duration" in frames: a whole number of 0 or more,
    // held to kMaxCompositionFrames with a log line naming `what`.
    static bool getFrameCount(const rapidjson::Value& value, const char* what, uint64_t& out);
};

} // namespace Core
} // namespace Orvane
