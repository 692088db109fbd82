/*
 * Picks one of two provider classes by the GL version and returns it as a TextSourceProvider,
 * whether the text comes from a file path, a JSON value or a builder. The version is asked for on
 * each call, so the GL context must be ready before a provider is made.
 */
#include "text/TextProviderFactory.h"

#include "gpu/GLBase.h"
#include "text/TextSourceProvider2.h"

namespace Orvane {
namespace Core {

namespace {

// Version codes from 3 up are OpenGL ES 3.0 and later or desktop GL.
bool hasInstancing() {
    return GLBase::getOpenGLVersion() >= 3;
}

// One template serves the three overloads, so the choice is made in one place; the type of source
// selects the matching constructor.
template <typename Source>
TextSourceProvider* create(const Source& source, TextRenderHost* host, bool animationEnabled) {
    if (hasInstancing()) {
        return new TextSourceProvider(source, host, animationEnabled);
    }
    return new TextSourceProvider2(source, host, animationEnabled);
}

} // namespace

TextSourceProvider* TextProviderFactory::createTextProvider(const std::string& path, TextRenderHost* host,
                                                            bool animationEnabled) {
    return create(path, host, animationEnabled);
}

TextSourceProvider* TextProviderFactory::createTextProvider(const rapidjson::Value& root, TextRenderHost* host,
                                                            bool animationEnabled) {
    return create(root, host, animationEnabled);
}

TextSourceProvider* TextProviderFactory::createTextProvider(TextBuilder* builder, TextRenderHost* host,
                                                            bool animationEnabled) {
    return create(builder, host, animationEnabled);
}

} // namespace Core
} // namespace Orvane
