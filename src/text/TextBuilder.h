#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "text/AnimationData.h"
#include "text/TextFontFace.h"
#include "text/TextPath.h"

namespace Orvane {
namespace Core {

class TextImage;

// The settings of one piece of text (content, font, size, colours, stroke,
// spacing, direction, alignment, point or box text) and the layout and
// rasterising built on them: per-character records with a glyph atlas for
// GPU text layers, or one painted image. No layout is cached: every call
// works from the current settings.
//
// Layout calls return 1 on success, 0 when the text does not fit while
// adaptive sizing is on, -1 on failure. Colours are packed ARGB.
class TextBuilder {
public:
    enum FontCacheMode : int32_t {
        // The face is loaded for every layout or drawing call and released after.
        LoadPerUse = 0,
        // The face is loaded once and kept.
        KeepFace = 1,
    };
    enum TextType : int32_t { PointText = 0, BoxText = 1 };
    // Values other than 1 are horizontal.
    enum TextDirectionType : int32_t { DirectionHorizontal = 0, DirectionVertical = 1 };
    // Values other than 1 and 2 are left.
    enum TextAlignmentType : int32_t { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
    enum TextStrokeStyle : int32_t { StrokeOverFill = 0, StrokeUnderFill = 1 };

    // Pixels of a glyph atlas or a text image: width x height 32-bit words,
    // rows packed top to bottom.
    class ImageDataS {
    public:
        // Copies width x height x 4 bytes from data (rows must be packed);
        // all pixels 0 when data is null.
        ImageDataS(const char* data, uint32_t width, uint32_t height, uint32_t stride, bool valid);
        ~ImageDataS();
        ImageDataS(const ImageDataS&) = delete;
        ImageDataS& operator=(const ImageDataS&) = delete;
        bool isValid() const { return mValid; }
        // Frees the pixels, keeping the size (the atlas once it lies in a
        // texture).
        void dropPixels();

        bool mValid;
        uint32_t mWidth;
        uint32_t mHeight;
        // Row stride of the source image, kept for the file writer.
        uint32_t mStride;
        unsigned char* mData;
        // Always 2: four bytes a pixel.
        int mFormat;
    };

    // One prepared character of a layout call.
    struct CharacterData {
        // The glyph ink as placed in its cell.
        TextBox mInkBox;
        // Width, height.
        double mCellSize[2] = {0.0, 0.0};
        // Outline placed in the cell, origin at the cell's top-left.
        TextPath mPath;
        TextFontMetrics mMetrics;
        // The grapheme cluster drawn: a character with the marks after it.
        const char* mText = nullptr;
        double mSpacing = 0.0;
        uint8_t mByteLength = 1;
        // The cluster's bidirectional embedding level and its paragraph's.
        uint8_t mBidiLevel = 0;
        uint8_t mParagraphLevel = 0;
        // The character drawn instead in a right-to-left run (the mirror
        // image of a bracket); 0 when the cluster draws as typed.
        uint32_t mMirror = 0;
    };

    // One placed character.
    struct LayoutData {
        explicit LayoutData(const CharacterData& character);

        // The cell in the atlas, with a margin of the stroke width each side.
        Rect mAtlasRect;
        // The glyph ink inside its cell.
        Rect mGlyphRect;
        // mLayoutRect after animated offsets and line alignment.
        Rect mAnimatedRect;
        // The cell relative to the text origin.
        Rect mLayoutRect;
        double mCellSize[2];
        int16_t mLine = 0;
        float mAscent;
        float mDescent;
        float mLineGap;
        float mCapHeight;
        const char* mText;
        double mSpacing;
        uint8_t mByteLength;
        // Where the cell stands from the left among its line's cells (the
        // records are in logical order; right-to-left runs are drawn
        // reversed).
        uint32_t mVisualIndex = 0;
    };

    // One line inside the alignment: its first record and record count.
    struct linData {
        size_t start;
        size_t count;
    };

    explicit TextBuilder(FontCacheMode mode);
    TextBuilder(std::string content, FontCacheMode mode);
    // A style copy: no content, no font names or face, unlimited count.
    TextBuilder(const TextBuilder& other);
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder();

    void setContent(const std::string& content) { mContent = content; }
    void setTextType(TextType type) { mTextType = type; }
    void setCanvasSize(uint32_t width, uint32_t height);
    void setTextBox(int32_t x, int32_t y, uint32_t width, uint32_t height);
    // Takes ownership; a different face held before is released.
    void setFontFace(TextFontFace* face);
    void setFontSize(float size) { mFontSize = size; }
    void setMaxCount(uint32_t count) { mMaxCount = count; }
    void setFontColor(uint32_t argb) { mFontColor = argb; }
    void setBackgroundColor(uint32_t argb) { mBackgroundColor = argb; }
    void setCharacterSpace(int32_t space) { mCharacterSpace = space; }
    // Also turns standard line spacing off.
    void setLineSpace(int32_t space);
    void setStandardLineSpace(bool standard) { mStandardLineSpace = standard; }
    // Also sets standard line spacing to `adaptive`.
    void setAdaptive(bool adaptive, bool fromBox);
    void setTextDirection(TextDirectionType direction) { mTextDirection = direction; }
    void setAlignment(TextAlignmentType alignment) { mTextAlignment = alignment; }
    void setStrokeWidth(float width) { mStrokeWidth = width; }
    void setStrokeColor(uint32_t argb) { mStrokeColor = argb; }
    void setStrokeStyle(TextStrokeStyle style) { mStrokeStyle = style; }
    void setLayoutAsOldVersion(bool legacy) { mLayoutAsOldVersion = legacy; }
    // Sets the family and style (when given) and the font file; in KeepFace
    // mode loads the face now and returns whether that worked.
    bool setFontFromFile(const std::string& path, const std::string& family, const std::string& style);

    TextType textType() const { return mTextType; }
    float fontSize() const { return mFontSize; }
    float strokeWidth() const { return mStrokeWidth; }
    TextDirectionType textDirection() const { return mTextDirection; }
    TextAlignmentType textAlignment() const { return mTextAlignment; }
    int32_t textBoxStartX() const { return mTextBoxStartX; }
    int32_t textBoxStartY() const { return mTextBoxStartY; }
    uint32_t textBoxWidth() const { return mTextBoxWidth; }
    uint32_t textBoxHeight() const { return mTextBoxHeight; }

    // The font file a text names, the one way every text finds its font
    // (the system's fonts registered first): `file` as a path when it holds
    // a folder part and opens as a font; a bare file name as a registered
    // font file of that name, one fontconfig lists, or a file of that name
    // in the working folder that opens as a font; else the registered file
    // of the family, style and PostScript name; else the default font. When
    // `file` finds nothing and `who` is given, one warning (once per `who`
    // and name) names the file the default font draws for.
    static std::string resolveFontFile(const std::string& file, const std::string& family,
                                       const std::string& style, const std::string& postScriptName,
                                       const std::string& who = std::string());
    // The same without the default font: empty when nothing is found.
    static std::string findFontFile(const std::string& file, const std::string& family, const std::string& style,
                                    const std::string& postScriptName);
    // The default font file, the system's fonts registered first.
    static std::string defaultFontFile();

    // The face of a font file matching the PostScript name, else the family
    // (and style when given), else the first usable face; null when none
    // opens. The caller owns the face.
    static TextFontFace* loadFontFaceFromFile(const std::string& path, const std::string& postScriptName,
                                              const std::string& familyName, const std::string& styleName);

    // Reads a text settings object; wrong types and unknown keys are skipped.
    void loadFromJson(const rapidjson::Value& json);

    // Packs colour components of 0..1 (each product clamped to 0..255).
    static uint32_t convertColor(float a, float r, float g, float b);
    // UTF-8 characters up to the first zero byte.
    static uint32_t characterSize(const std::string& text);

    // Layout records and glyph atlas (fill coverage in bits 24-31, stroke
    // coverage in bits 16-23). The caller owns the atlas; null on failure.
    ImageDataS* cacheTextureAndLayout(std::vector<LayoutData>& records);
    int cacheTextureAndLayout(TextFontFace* face, ImageDataS** atlas, std::vector<LayoutData>& records,
                              float fontSize, float characterSpace, float lineSpace, double strokeWidth);
    // Lays the text out and paints it into `image`; origin is where the text
    // origin lies in the image (left alone by the legacy layout).
    int cache(TextFontFace* face, TextImage& image, Vec2& origin, float fontSize, float characterSpace,
              float lineSpace, float strokeWidth);
    // Moves the records by the animated tracking and line spacing and aligns
    // the lines, into mAnimatedRect.
    bool layoutWithAnim(std::vector<LayoutData>& records, const std::vector<AnimationData>& animation);

    // The text as an image, straight alpha unless keepPremultiplied; a text
    // that cannot be laid out gives a blank image. The caller owns it.
    ImageDataS* drawToData(Vec2* origin, bool keepPremultiplied);
    // A box-, canvas- or 50-pixel-sized image of the background colour.
    void drawBlank(TextImage& image);
    // PNG for a ".png" suffix (any case), JPEG otherwise.
    bool drawToFile(const std::string& path, Vec2* origin, bool keepPremultiplied);
    // Saves an image (rows from the top): PNG for a ".png" suffix (any case),
    // else JPEG without alpha. False when nothing was written.
    static bool writeImageFile(const ImageDataS& data, const std::string& path);
    // Renders a text settings object; offset receives where the image's
    // top-left lies relative to the layer's anchor.
    static ImageDataS* drawImage(const rapidjson::Value& json, const std::string& fontFile, Vec2* offset,
                                 bool keepPremultiplied);
    static ImageDataS* drawImage(const std::string& jsonText, const std::string& fontFile, Vec2* offset,
                                 bool keepPremultiplied);

    std::string mFontName;
    std::string mFontFamily;
    std::string mFontStyle;
    std::string mFontFile;
    FontCacheMode mFontCacheMode;
    bool mAdaptive = false;
    bool mAdaptiveFromBox = false;
    std::string mContent;
    TextType mTextType = PointText;
    uint32_t mCanvasWidth = 0;
    uint32_t mCanvasHeight = 0;
    int32_t mTextBoxStartX = 0;
    int32_t mTextBoxStartY = 0;
    uint32_t mTextBoxWidth = 0;
    uint32_t mTextBoxHeight = 0;
    int32_t mCharacterSpace = 0;
    int32_t mLineSpace = 0;
    bool mStandardLineSpace = true;
    std::unique_ptr<TextFontFace> mFontFace;
    float mFontSize = 20.0f;
    uint32_t mMaxCount = std::numeric_limits<uint32_t>::max();
    uint32_t mFontColor = 0xFFFFFFFFu;
    uint32_t mBackgroundColor = 0x00FFFFFFu;
    bool mApplyFill = true;
    TextDirectionType mTextDirection = DirectionHorizontal;
    TextAlignmentType mTextAlignment = AlignLeft;
    float mStrokeWidth = 0.0f;
    uint32_t mStrokeColor = 0xFF000000u;
    TextStrokeStyle mStrokeStyle = StrokeUnderFill;
    bool mLayoutAsOldVersion = false;
    bool mBoxFromArea = false;

private:
    bool vertical() const { return mTextDirection == DirectionVertical; }
    // The builder's face, or one loaded from mFontFile for this use only,
    // which `loadedHere` then holds.
    TextFontFace* acquireFace(std::unique_ptr<TextFontFace>& loadedHere);

    // Layout steps shared by the atlas and the painted image.
    int prepareCharacters(TextFontFace* face, float fontSize, float characterSpace,
                          std::vector<CharacterData>& characters, TextFontMetrics& metrics, bool quiet) const;
    int layoutCharacters(const std::vector<CharacterData>& characters, const TextFontMetrics& metrics,
                         float fontSize, float lineSpace, std::vector<LayoutData>& records) const;
    std::vector<linData> lines(const std::vector<LayoutData>& records) const;
    // Shifts each line's rectangles (mLayoutRect or mAnimatedRect) by its alignment.
    void alignLines(std::vector<LayoutData>& records, const std::vector<linData>& lineList, bool animated) const;
    int paint(TextFontFace* face, TextImage& image, Vec2& origin, float fontSize, float characterSpace,
              float lineSpace, float strokeWidth, bool& imageFailed);
    // One layout at the builder's values, or for adaptive box text the
    // shrinking loop: layoutOnce(size, characterSpace, lineSpace, strokeWidth).
    int shrinkToFit(const std::function<int(float, float, float, float)>& layoutOnce) const;
};

} // namespace Core
} // namespace Orvane
