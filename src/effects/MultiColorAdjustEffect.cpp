/*
 * Applies a set of colour adjustments in one pass, with a shader generated from the settings that
 * are present. setValueForSetting keeps the settings map and sets mRebuild when an entry comes or
 * goes; the next drawSelf lets buildShader assemble the source and record what it compiled in
 * mActiveFlags. setUniforms then follows those flags and converts the stored values into the
 * ranges the shader code expects. A new setting therefore needs an enum flag, a range row, a
 * shader piece and a uniform, all in agreement.
 */
#include "effects/MultiColorAdjustEffect.h"

#include <cmath>

#include "effects/ColorShaderChunks.h"
#include "foundation/Vec3.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Values this close to 0 remove a present setting and are not counted by validSettings.
const float kPresentTolerance = 1e-6f;
// Hue is stored as a fraction of a full turn, so 0.5 becomes about 3.1416 radians.
const float kRadiansPerTurn = 360.0f * 0.017453292f;
// Masks for settings that share uniforms: the three channels travel in one vec3, and highlights
// and shadows form one formula.
const unsigned kChannels = MultiColorAdjustEffect::ChannelRed | MultiColorAdjustEffect::ChannelGreen |
                           MultiColorAdjustEffect::ChannelBlue;
const unsigned kLevels = MultiColorAdjustEffect::Highlights | MultiColorAdjustEffect::Shadows;

// Colour of a black body at temperature T in kelvin (a fitted curve, valid
// from 1000 K to 40000 K), fading to white below 1000 K so that T = 0 leaves
// the colour unchanged.
const char* const kTemperatureFunction =
    "vec3 temperatureColor(float T) {\n"
    "    float t = clamp(T, 1000.0, 40000.0);\n"
    "    vec3 m0 = vec3(0.0, -2902.1955373783176, -8257.7997278925690);\n"
    "    vec3 m1 = vec3(0.0, 1669.5803561666639, 2575.2827530017594);\n"
    "    vec3 m2 = vec3(1.0, 1.3302673723350029, 1.8993753891711275);\n"
    "    if (T > 6500.0) {\n"
    "        m0 = vec3(1745.0425298314172, 1216.6168361476490, -8257.7997278925690);\n"
    "        m1 = vec3(-2666.3474220535695, -2173.1012343082230, 2575.2827530017594);\n"
    "        m2 = vec3(0.55995389139931482, 0.70381203140554553, 1.8993753891711275);\n"
    "    }\n"
    "    vec3 k = clamp(m0 / (vec3(t) + m1) + m2, 0.0, 1.0);\n"
    "    float x = clamp((1000.0 - T) / 1000.0, 0.0, 1.0);\n"
    "    return mix(k, vec3(1.0), x * x * (3.0 - 2.0 * x));\n"
    "}\n";

// Builds the vertex stage to match the fragment stage, which declares the extra varyings under the
// same condition. A negative flip turns y into 1 - y, a positive one leaves it alone.
std::string vertexSource(bool sharpen) {
    std::string s = "attribute vec2 position;\n"
                    "attribute vec2 inCoords;\n"
                    "uniform float imageWidthFactor;\n"
                    "uniform float imageHeightFactor;\n"
                    "uniform float sharpness;\n"
                    "uniform lowp float flip;\n"
                    "varying vec2 textureCoords;\n";
    if (sharpen) {
        s += "varying vec2 leftCoords;\n"
             "varying vec2 rightCoords;\n"
             "varying vec2 topCoords;\n"
             "varying vec2 bottomCoords;\n"
             "varying float centerMultiplier;\n"
             "varying float edgeMultiplier;\n";
    }
    s += "void main() {\n"
         "    gl_Position = vec4(position, 0.0, 1.0);\n"
         "    textureCoords = vec2(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0));\n";
    // Sends the four neighbour positions and the weights. The centre gets 1 + 4s and each
    // neighbour -s, which sum to 1, so evenly coloured areas keep their colour.
    if (sharpen) {
        s += "    vec2 widthStep = vec2(imageWidthFactor * sign(flip), 0.0);\n"
             "    vec2 heightStep = vec2(0.0, imageHeightFactor * sign(flip));\n"
             "    leftCoords = textureCoords - widthStep;\n"
             "    rightCoords = textureCoords + widthStep;\n"
             "    topCoords = textureCoords + heightStep;\n"
             "    bottomCoords = textureCoords - heightStep;\n"
             "    centerMultiplier = 1.0 + 4.0 * sharpness;\n"
             "    edgeMultiplier = sharpness;\n";
    }
    s += "}\n";
    return s;
}

} // namespace

// Holds one row per Settings flag. A flag without a row would get the range (0, 0), so every
// finite value for it would be clamped to 0 and it could not be switched on.
const MultiColorAdjustEffect::SettingRange MultiColorAdjustEffect::kSettingValueRanges[12] = {
    {Brightness, 0.0f, 1.0f},  {Contrast, -1.0f, 1.0f},     {Saturation, -1.0f, 1.0f},
    {Sharpness, -1.0f, 1.0f},  {Highlights, 0.0f, 1.0f},    {Shadows, 0.0f, 1.0f},
    {Exposure, -1.0f, 1.0f},   {Hue, 0.0f, 1.0f},           {Temperature, -1.0f, 1.0f},
    {ChannelRed, -1.0f, 1.0f}, {ChannelGreen, -1.0f, 1.0f}, {ChannelBlue, -1.0f, 1.0f},
};

// mRebuild starts true because there is no shader yet; the first draw has to build one even when
// no setting is present.
MultiColorAdjustEffect::MultiColorAdjustEffect(RenderLayer* layer)
    : RenderEffect(layer), mRebuild(true), mActiveFlags(0), mShader(nullptr) {}

MultiColorAdjustEffect::MultiColorAdjustEffect(RenderManager* manager, bool useNewDestination)
    : RenderEffect(manager, useNewDestination), mRebuild(true), mActiveFlags(0), mShader(nullptr) {}

MultiColorAdjustEffect::MultiColorAdjustEffect(const MultiColorAdjustEffect& other)
    : RenderEffect(other), mRebuild(true), mActiveFlags(0), mSettings(other.mSettings), mShader(nullptr) {}

MultiColorAdjustEffect::~MultiColorAdjustEffect() = default;

std::string MultiColorAdjustEffect::matchName() const {
    return "JW_Multi_Color_Adjust";
}

Vec2 MultiColorAdjustEffect::GetValueRangeForSetting(Settings setting) {
    for (const SettingRange& row : kSettingValueRanges) {
        if (row.setting == setting) {
            return Vec2(row.minimum, row.maximum);
        }
    }
    return Vec2(0.0f, 0.0f);
}

void MultiColorAdjustEffect::setValueForSetting(Settings setting, float value) {
    // Clamping comes before the test for 0, so an out-of-range value can remove a setting:
    // brightness -0.4 becomes 0 and drops the entry, while contrast 3 is stored as 1.
    const Vec2 range = GetValueRangeForSetting(setting);
    if (value < range.x) {
        value = range.x;
    } else if (value > range.y) {
        value = range.y;
    }
    auto found = mSettings.find(setting);
    if (found != mSettings.end()) {
        if (std::fabs(value) <= kPresentTolerance) {
            mSettings.erase(found);
            mRebuild = true;
        } else {
            // The set of settings is unchanged, so the compiled shader still fits and the new
            // value arrives as a uniform at the next draw.
            found->second = value;
        }
    } else if (value != 0.0f) {
        mSettings[setting] = value;
        mRebuild = true;
    }
}

float MultiColorAdjustEffect::getValueForSetting(Settings setting) const {
    auto found = mSettings.find(setting);
    return found != mSettings.end() ? found->second : 0.0f;
}

// Reads the map as it is now, so it can differ from mActiveFlags until the shader is rebuilt.
unsigned MultiColorAdjustEffect::validSettings() const {
    unsigned flags = 0;
    for (const auto& setting : mSettings) {
        if (std::fabs(setting.second) > kPresentTolerance) {
            flags |= setting.first;
        }
    }
    return flags;
}

bool MultiColorAdjustEffect::isValid() {
    return validSettings() != 0;
}

// Collects declarations and body lines side by side and joins them at the end, so helper functions
// stand before main. Each body line changes c in place, which makes the order of the blocks part
// of the result: exposure before brightness, for example, means the added brightness is not
// multiplied. With no settings the shader just copies the texture.
void MultiColorAdjustEffect::buildShader() {
    if (!mRebuild) {
        return;
    }
    mShader.reset();
    // Presence in the map decides, not the size of the value.
    auto present = [this](Settings setting) { return mSettings.count(setting) != 0; };
    unsigned active = 0;
    std::string declarations = "varying vec2 textureCoords;\n"
                               "uniform sampler2D texture;\n";
    std::string body = "    vec4 c = texture2D(texture, textureCoords);\n";

    const char* const channelNames[3] = {"r", "g", "b"};
    const Settings channels[3] = {ChannelRed, ChannelGreen, ChannelBlue};
    for (int i = 0; i < 3; ++i) {
        if (present(channels[i])) {
            active |= channels[i];
            body += std::string("    c.") + channelNames[i] + " = pushChannel(c." + channelNames[i] +
                    ", channel." + channelNames[i] + ");\n";
        }
    }
    // One shared uniform and one helper serve all three channels, so they are declared once, after
    // the loop has found which are in use.
    if ((active & kChannels) != 0) {
        declarations += std::string("uniform vec3 channel;\n") + ColorShaderChunks::kChannelPush;
    }
    const bool sharpen = present(Sharpness);
    if (sharpen) {
        active |= Sharpness;
        declarations += "varying vec2 leftCoords;\n"
                        "varying vec2 rightCoords;\n"
                        "varying vec2 topCoords;\n"
                        "varying vec2 bottomCoords;\n"
                        "varying float centerMultiplier;\n"
                        "varying float edgeMultiplier;\n";
        body += "    vec3 neighbours = texture2D(texture, leftCoords).rgb + texture2D(texture, "
                "rightCoords).rgb +\n"
                "                      texture2D(texture, topCoords).rgb + texture2D(texture, "
                "bottomCoords).rgb;\n"
                "    c.rgb = c.rgb * centerMultiplier - neighbours * edgeMultiplier;\n"
                "    c.a = texture2D(texture, bottomCoords).a;\n";
    }
    if (present(Hue)) {
        active |= Hue;
        declarations += std::string("uniform float hueAdjust;\n") + ColorShaderChunks::kHueRotation;
        body += "    c.rgb = rotateHueYIQ(c.rgb, hueAdjust);\n";
    }
    if (present(Saturation)) {
        active |= Saturation;
        declarations += std::string("uniform float saturation;\n") + ColorShaderChunks::kSaturation;
        body += "    c.rgb = applySaturation(c.rgb, saturation);\n";
    }
    // Either setting brings in the whole formula, so both flags become active and both uniforms
    // get set. It maps the range from -shadows to highlights onto 0 to 1; the uniform is 1 minus
    // the Highlights setting, so with Highlights 0.2 and no shadows an input of 0.8 reaches 1.
    if (present(Highlights) || present(Shadows)) {
        active |= kLevels;
        declarations += "uniform float highlights;\n"
                        "uniform float shadows;\n";
        // Highlights 1 without shadows would divide by zero.
        body += "    c.rgb = min(max(c.rgb + shadows, 0.0) / max(highlights + shadows, 1e-5), 1.0);\n";
    }
    if (present(Exposure)) {
        active |= Exposure;
        declarations += "uniform float exposure;\n";
        body += "    c.rgb = c.rgb * pow(2.0, exposure);\n";
    }
    if (present(Brightness)) {
        active |= Brightness;
        declarations += "uniform float brightness;\n";
        body += "    c.rgb = c.rgb + brightness;\n";
    }
    // A setting of 0.5 gives 3275 K and -1 gives 13100 K. The tint would also change brightness,
    // so the result is rescaled to the luma it had before; the small lower bound avoids dividing
    // by zero on black.
    if (present(Temperature)) {
        active |= Temperature;
        declarations += std::string("uniform float cct;\n") + kTemperatureFunction;
        body += "    vec3 warmed = c.rgb * temperatureColor((1.0 - cct) * 6550.0);\n"
                "    vec3 luma = vec3(0.2126, 0.7152, 0.0722);\n"
                "    c.rgb = warmed * dot(c.rgb, luma) / max(dot(warmed, luma), 1e-5);\n";
    }
    // Contrast comes last and scales the distance from mid grey, so it acts on the outcome of all
    // the earlier steps.
    if (present(Contrast)) {
        active |= Contrast;
        declarations += "uniform float contrast;\n";
        body += "    c.rgb = (c.rgb - 0.5) * contrast + 0.5;\n";
    }
    mShader = std::make_unique<GLShader>(vertexSource(sharpen), declarations + "void main() {\n" + body +
                                                                    "    gl_FragColor = c;\n}\n");
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("inCoords", 1);
    // Stored together with the new shader, so that setUniforms addresses the uniforms this program
    // declares.
    mActiveFlags = active;
    mRebuild = false;
}

// Needs the shader from buildShader. Tests mActiveFlags instead of the map, and settings missing
// from the map read as 0.
void MultiColorAdjustEffect::setUniforms(int width, int height) {
    GLShader& s = *mShader;
    if ((mActiveFlags & kChannels) != 0) {
        s.setUniform3f("channel", Vec3(getValueForSetting(ChannelRed), getValueForSetting(ChannelGreen),
                                       getValueForSetting(ChannelBlue)));
    }
    if ((mActiveFlags & Brightness) != 0) {
        s.setUniform1f("brightness", getValueForSetting(Brightness));
    }
    // The shader wants a factor: -1 becomes 0 and flattens the colours to mid grey, 0 becomes 1,
    // and 1 doubles the contrast.
    if ((mActiveFlags & Contrast) != 0) {
        s.setUniform1f("contrast", getValueForSetting(Contrast) + 1.0f);
    }
    if ((mActiveFlags & Saturation) != 0) {
        s.setUniform1f("saturation", getValueForSetting(Saturation) + 1.0f);
    }
    // A setting of 0.5 sends 0.75, giving a centre weight of 4 and 0.75 for each neighbour. The
    // two factors are the step of one output pixel in texture coordinates, or 0 for an empty size
    // to avoid the division.
    if ((mActiveFlags & Sharpness) != 0) {
        s.setUniform1f("sharpness", getValueForSetting(Sharpness) * 1.5f);
        s.setUniform1f("imageWidthFactor", width > 0 ? 1.0f / static_cast<float>(width) : 0.0f);
        s.setUniform1f("imageHeightFactor", height > 0 ? 1.0f / static_cast<float>(height) : 0.0f);
    }
    // When just one of the two is present, the other reads 0 and sends its neutral value, 1 for
    // highlights or 0 for shadows.
    if ((mActiveFlags & kLevels) != 0) {
        s.setUniform1f("highlights", 1.0f - getValueForSetting(Highlights));
        s.setUniform1f("shadows", getValueForSetting(Shadows));
    }
    // The shader raises 2 to this power, so the setting's ends at -1 and 1 give a quarter and four
    // times the brightness.
    if ((mActiveFlags & Exposure) != 0) {
        s.setUniform1f("exposure", getValueForSetting(Exposure) * 2.0f);
    }
    if ((mActiveFlags & Hue) != 0) {
        s.setUniform1f("hueAdjust", getValueForSetting(Hue) * kRadiansPerTurn);
    }
    if ((mActiveFlags & Temperature) != 0) {
        s.setUniform1f("cct", getValueForSetting(Temperature));
    }
}

void MultiColorAdjustEffect::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    // Has to run before the shader is used below, since it may replace mShader; it returns at once
    // when nothing was added or removed.
    buildShader();
    if (!beginEffectQuad(mShader.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    setUniforms(width, height);
    drawEffectQuad(mShader.get());
}

} // namespace Core
} // namespace Orvane
