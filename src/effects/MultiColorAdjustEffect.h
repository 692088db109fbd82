#pragma once

#include <map>
#include <memory>
#include <string>

#include "composition/effects/RenderEffect.h"
#include "foundation/Vec2.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// The general colour adjustment: any combination of brightness, contrast,
// saturation, sharpening, highlights, shadows, exposure, hue, colour
// temperature and channel pushes in one pass. Only the settings present
// (non-zero) are compiled into the shader, in a fixed order; adding or
// removing one rebuilds it, changing a value only changes a uniform.
// Settings reach it through setValueForSetting; a template gives it none.
class MultiColorAdjustEffect : public RenderEffect {
public:
    enum Settings : unsigned {
        Brightness = 0x1,
        Contrast = 0x2,
        Saturation = 0x4,
        Sharpness = 0x8,
        Highlights = 0x10,
        Shadows = 0x20,
        Exposure = 0x40,
        Hue = 0x80,
        Temperature = 0x100,
        ChannelRed = 0x200,
        ChannelGreen = 0x400,
        ChannelBlue = 0x800,
    };

    struct SettingRange {
        Settings setting;
        float minimum;
        float maximum;
    };
    // The value range of every setting.
    static const SettingRange kSettingValueRanges[12];

    explicit MultiColorAdjustEffect(RenderLayer* layer);
    MultiColorAdjustEffect(RenderManager* manager, bool useNewDestination);
    // The settings; the copy builds its own shader at its first draw.
    MultiColorAdjustEffect(const MultiColorAdjustEffect& other);
    MultiColorAdjustEffect& operator=(const MultiColorAdjustEffect&) = delete;
    ~MultiColorAdjustEffect() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    std::string matchName() const override;
    // Some setting differs from 0 by more than 1e-6.
    bool isValid() override;

    // Clamps the value into the setting's range; a present setting set to
    // (about) 0 is removed, an absent one set to anything but exactly 0 is
    // added; both rebuild the shader.
    void setValueForSetting(Settings setting, float value);
    // 0 for an absent setting.
    float getValueForSetting(Settings setting) const;
    // (minimum, maximum); (0, 0) for a flag outside the table.
    static Vec2 GetValueRangeForSetting(Settings setting);
    // The flags whose value differs from 0 by more than 1e-6.
    unsigned validSettings() const;
    // Assembles the shader from the present settings when marked.
    void buildShader();

    bool rebuildPending() const { return mRebuild; }
    // The settings compiled into the current shader.
    unsigned activeFlags() const { return mActiveFlags; }
    GLShader* shader() const { return mShader.get(); }

private:
    void setUniforms(int width, int height);

    bool mRebuild;
    unsigned mActiveFlags;
    std::map<Settings, float> mSettings;
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
};

} // namespace Core
} // namespace Orvane
