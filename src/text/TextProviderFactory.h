#pragma once

#include <string>

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

class TextBuilder;
class TextRenderHost;
class TextSourceProvider;

// Makes the text frame provider that suits the current GL context: the
// instanced one from OpenGL ES 3.0 (and on desktop GL), the one drawing
// plain indexed triangles below that or without a readable version. The
// caller owns the result.
class TextProviderFactory {
public:
    TextProviderFactory() = delete;

    static TextSourceProvider* createTextProvider(const std::string& path, TextRenderHost* host,
                                                  bool animationEnabled);
    static TextSourceProvider* createTextProvider(const rapidjson::Value& root, TextRenderHost* host,
                                                  bool animationEnabled);
    static TextSourceProvider* createTextProvider(TextBuilder* builder, TextRenderHost* host, bool animationEnabled);
};

} // namespace Core
} // namespace Orvane
