// The edit's visual track for a block of styled text. Its text data (content,
// colours, stroke, font, tracking, direction, alignment) is applied to the
// text effect state's current builder at the next frame, and only what the
// change flags name is rebuilt there. A text style package dictates colours
// and stroke; the text effect state owns the plain text source, the bubble
// and the text animations.
//
// Host threads call the setters while the render thread prepares frames:
// the text data, the flags, the style and the measured rectangle are kept
// under the track's text mutex; the builder and provider are the render
// thread's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "edit/tracks/QZRenderTrackImpl.h"
#include "foundation/Rect.h"

namespace Orvane {
namespace Core {
class TextBuilder;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

class QZTextEffectInternal;
class QZTextStylePackage;

class QZTextTrackImpl : public QZRenderTrackImpl, public virtual QZJWTextTrack {
public:
    // What the next frame preparation rebuilds.
    enum ChangeFlag : uint32_t {
        kRebuildTextMap = 1,
        kRebuildLayout = 2,
        kColorsChanged = 4,
        kRebuildShader = 8,
        kRebuildAll = 15,
    };

    // Also the "t_attr" object of the project document.
    struct QZTextDataPriv {
        std::string content;
        uint32_t fillColor = 0xFFFFFFFFu;
        uint32_t strokeColor = 0xFFFFFFFFu;
        float strokeWidth = 0.0f;
        float fontSize = 40.0f;
        std::string fontFile;
        int32_t tracking = 0;
        int32_t strokeStyle = QZJWTextFillOverStroke;
        int32_t direction = QZJWTextDirectionHorizontal;
        int32_t alignment = QZJWTextAlignmentLeft;
    };

    explicit QZTextTrackImpl(QZCompositeImpl* composite);
    QZTextTrackImpl(QZCompositeImpl* composite, QZTextTrackImpl* other);
    QZTextTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value);
    ~QZTextTrackImpl() override;

    // A glyph's cell, and the twice its stroke width that pads it on each
    // side, lie within one texture of the atlas (kMaxTemplateTextureSize).
    static constexpr float kMaxFontSize = 4096.0f;
    static constexpr float kMaxStrokeWidth = 1024.0f;

    // Text operations. A font size above 0 and a stroke width from 0 (none)
    // are held to the largest above with a log line; others, and a stroke
    // style, direction or alignment the enumeration does not name, are
    // refused with one, the track keeping its own. The project document's
    // reader holds them the same way.
    void setContent(const std::string& text) override;
    void setFillColor(const QZJWColor& color) override;
    void setStrokeColor(const QZJWColor& color) override;
    void setStrokeWidth(float width) override;
    void setFontSize(float size) override;
    void setFontFile(const std::string& path) override;
    void setTracking(int tracking) override;
    void setStrokeStyle(QZJWTextStrokeStyle style) override;
    void setTextDirection(QZJWTextDirectionType direction) override;
    void setAlignment(QZJWTextAlignmentType alignment) override;
    std::string content() override;
    QZJWColor fillColor() override;
    QZJWColor strokeColor() override;
    float strokeWidth() override;
    float fontSize() override;
    std::string fontFile() override;
    int tracking() override;
    QZJWTextStrokeStyle strokeStyle() override;
    QZJWTextDirectionType textDirection() override;
    QZJWTextAlignmentType alignment() override;
    bool setTextStyle(const QZJWResource& resource, QZJW_ERROR_CODE* error) override;
    void resetTextStyle() override;
    QZJWResource styleResource() override;
    bool setBubble(const QZJWResource& resource, QZJW_ERROR_CODE* error) override;
    void removeBubble() override;
    QZJWResource bubbleResource() override;
    QZJWTextAnimationEffect* addTextAnimation(const QZJWResource& resource, double duration, int index,
                                              QZJW_ERROR_CODE* error) override;
    QZJWTextAnimationEffect* addTextAnimationByCopy(QZJWTextAnimationEffect* source, int index,
                                                    QZJW_ERROR_CODE* error) override;
    QZJWTextAnimationEffect* getTextAnimation(const std::string& id) override;
    std::vector<QZJWTextAnimationEffect*> getTextAnimations() override;
    uint64_t numTextAnimations() override;
    bool removeTextAnimation(const std::string& id) override;
    QZJWTextData getCurrentTextProperty() override;

    // Track operations.
    bool isValid() override { return true; }
    double trackSourceDuration() const override { return 0.0; }
    int trackWidth() override;
    int trackHeight() override;
    bool trackHitTest(float x, float y) override;
    void toJson(QZJsonWriter& writer) override;

    // Render-track operations.
    Orvane::Core::Vec2 trackAnchorPoint() override;
    Orvane::Core::AVSource* layerOriginSource() override;
    void unprepare() override;
    void preparePropertyForFrame(const Orvane::Core::TimeUnit& t) override;
    void updateTimeLine() override;
    void loadTrackFromJson(const rapidjson::Value& value) override;
    QZRenderTrackImpl* clone() override;
    QZJWTrack* copyInto(QZCompositeImpl* target) override;

    // The builder's character space: thousandths of the font size as
    // tracking gives them; 0 for a font size that is no positive number.
    static int32_t characterSpace(int32_t tracking, float fontSize);
    // Packed ARGB, each channel truncated to 8 bits.
    static uint32_t packColor(const QZJWColor& color);
    static QZJWColor unpackColor(uint32_t argb);

    uint32_t changeFlags() const;
    // The plain text's unanimated box as last measured; empty before.
    Orvane::Core::Rect textRectangle() const;
    QZTextEffectInternal* textEffect() { return mTextEffect.get(); }

private:
    // Stores through `field` and raises `flags` when the value differs.
    template <typename T> void store(T QZTextDataPriv::*field, const T& value, uint32_t flags);
    void applyTextData(const QZTextDataPriv& data, Orvane::Core::TextBuilder* builder, bool withFontSize);
    void readTextAttributes(const rapidjson::Value& attributes);
    // One line when the track was read without text: no "t_attr" object
    // under `object` ("text_o"), no "cont" in `attributes`, or an empty one.
    void warnWithoutText(const rapidjson::Value& object, const rapidjson::Value* attributes);
    // Mutex held by the caller.
    void writeTextAttributes(QZJsonWriter& writer) const;
    // True, with the template's size, while a bubble is set.
    bool bubbleSize(int& width, int& height);

    mutable std::mutex mTextMutex;
    uint32_t mChangeFlags = kRebuildAll;
    QZTextDataPriv mTextData;
    std::unique_ptr<QZTextEffectInternal> mTextEffect;
    std::unique_ptr<QZTextStylePackage> mStyle;
    Orvane::Core::Rect mTextRect;
};

} // namespace QZEdit
