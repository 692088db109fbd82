// Text painted into one image, in memory or as a PNG or JPEG file.
#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/RenderSettings.h"
#include "template/TemplateJson.h"
#include "text/TextBuilder.h"
#include "text/TextFontFace.h"
#include "text/TextFontFallback.h"
#include "text/TextImage.h"
#include "text/TextPainter.h"

namespace Orvane {
namespace Core {

namespace {

// A side length as an int for TextImage::create, which refuses anything
// past the texture limit; huge or invalid values stay past it.
int sideLength(double length) {
    // The negated comparison also catches NaN. Both cases must avoid the cast below, since
    // converting a value outside int's range is undefined.
    if (!(length <= kMaxTemplateTextureSize)) {
        return kMaxTemplateTextureSize + 1;
    }
    return static_cast<int>(length);
}

void unpremultiply(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t a = p >> 24;
        if (a == 0) {
            // With no alpha there is no colour to recover, and the division below would be by
            // zero.
            pixels[i] = 0;
            continue;
        }
        // Adding half of the alpha rounds to nearest: alpha 128 with channel 64 gives (16320 + 64)
        // / 128 = 128. The limit of 255 holds back a channel above its alpha, where 130 would give
        // 259 and spill into the next channel.
        auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        pixels[i] = (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) |
                    channel(p & 0xFF);
    }
}

double numberOrZero(const rapidjson::Value& value) {
    return value.IsNumber() ? value.GetDouble() : 0.0;
}

} // namespace

// One complete pass at the given sizes: prepare the characters, lay them out, measure, create the
// image, draw. Returns the layout's code; since a failed image also gives -1, imageFailed tells
// the two apart, and drawToData answers the first with null and the second with a blank image.
int TextBuilder::paint(TextFontFace* face, TextImage& image, Vec2& origin, float fontSize, float characterSpace,
                       float lineSpace, float strokeWidth, bool& imageFailed) {
    // Cleared on entry because the same variable is passed to repeated passes, and a failure in an
    // earlier one must not stick.
    imageFailed = false;
    if (mContent.empty() || !(fontSize > 0.0f) || !std::isfinite(fontSize) || !face) {
        return -1;
    }
    std::vector<CharacterData> characters;
    TextFontMetrics metrics;
    if (prepareCharacters(face, fontSize, characterSpace, characters, metrics, true) != 1) {
        return -1;
    }
    std::vector<LayoutData> records;
    const int result = layoutCharacters(characters, metrics, fontSize, lineSpace, records);
    if (result != 1) {
        return result;
    }
    if (records.empty()) {
        return -1;
    }
    std::vector<const CharacterData*> cellCharacters;
    for (const CharacterData& c : characters) {
        // Line breaks are left out so that index i means the same cell here as in `records`; the
        // drawing loop takes the outline from one list and the position from the other.
        if (!(c.mByteLength == 1 && c.mText[0] == '\n')) {
            cellCharacters.push_back(&c);
        }
    }
    const std::vector<linData> lineList = lines(records);

    // The legacy layout judges overflow on the ink before alignment.
    Rect ink(records[0].mLayoutRect.x + records[0].mGlyphRect.x, records[0].mLayoutRect.y + records[0].mGlyphRect.y,
             records[0].mGlyphRect.z, records[0].mGlyphRect.w);
    for (const LayoutData& r : records) {
        ink = ink.unite(Rect(r.mLayoutRect.x + r.mGlyphRect.x, r.mLayoutRect.y + r.mGlyphRect.y, r.mGlyphRect.z,
                             r.mGlyphRect.w));
    }
    // This moves mLayoutRect itself, so the ink has to be measured before it and the text's bounds
    // after it.
    alignLines(records, lineList, false);
    Rect text = records[0].mLayoutRect;
    for (const LayoutData& r : records) {
        text = text.unite(r.mLayoutRect);
    }

    // A negative, infinite or NaN stroke width is treated as no stroke, which keeps the image size
    // below finite.
    const double s = std::isfinite(strokeWidth) ? std::max(strokeWidth, 0.0f) : 0.0;
    const bool vert = vertical();
    double width = 0.0;
    double height = 0.0;
    if (mLayoutAsOldVersion) {
        if (mBoxFromArea) {
            // For an area the image reaches from the origin to the box's far edge plus one stroke
            // width: start 10, width 100 and stroke 2 give 112. A negative start counts as 0.
            width = std::ceil(std::max(mTextBoxStartX, 0) + static_cast<double>(mTextBoxWidth) + s);
            height = std::ceil(std::max(mTextBoxStartY, 0) + static_cast<double>(mTextBoxHeight) + s);
        } else {
            // Otherwise the box's start plays no part and the stroke is added on both sides: width
            // 100 and stroke 2 give 104.
            width = std::ceil(mTextBoxWidth + 2.0 * s);
            height = std::ceil(mTextBoxHeight + 2.0 * s);
        }
    } else {
        // Vertical text is laid out as horizontal lines and turned when drawn, so the sides swap:
        // a layout of 200 x 30 with stroke 2 needs an image 34 wide and 204 high.
        width = std::ceil((vert ? text.w : text.z) + 2.0 * s);
        height = std::ceil((vert ? text.z : text.w) + 2.0 * s);
    }
    if (!image.create(sideLength(width), sideLength(height))) {
        imageFailed = true;
        return -1;
    }

    TextPainter painter(image);
    painter.fillAll(0);
    // With filling off the colour is fully transparent, so the drawing loop needs no separate case
    // for it.
    painter.setFillColor(mApplyFill ? mFontColor : 0u);
    if (s > 0.0) {
        painter.setStroke(mStrokeColor, s);
    }
    size_t paintedLines = lineList.size();
    if (mLayoutAsOldVersion) {
        double startX = 0.0;
        double startY = 0.0;
        // Point text without a canvas height has no limit, so the overflow test below cannot
        // succeed.
        double across = std::numeric_limits<double>::infinity();
        if (mTextType == BoxText) {
            startX = vert ? mTextBoxStartY : mTextBoxStartX;
            // In vertical layout y runs against the page's x, so the box begins at its right edge,
            // negated: x 10 and width 100 start at -110 and end at -10, which the quarter turn
            // maps to page x 110 down to 10. The 64-bit sum keeps a negative x from wrapping when
            // added to the unsigned width.
            startY = vert ? static_cast<double>(-(static_cast<int64_t>(mTextBoxStartX) + mTextBoxWidth))
                          : mTextBoxStartY;
            across = vert ? mTextBoxWidth : mTextBoxHeight;
        } else if (mCanvasHeight != 0) {
            across = vert ? mCanvasWidth : mCanvasHeight;
        }
        if (ink.getBottom() > startY + across) {
            if (mAdaptive) {
                // Reports that the text does not fit, so the caller can try again with smaller
                // values; nothing has been drawn yet.
                return 0;
            }
            // Without adaptive sizing the last line is left out. A single line is painted even
            // when it overflows, so the image does not end up empty.
            if (paintedLines > 1) {
                --paintedLines;
            }
        }
        if (vert) {
            painter.rotateQuarterClockwise();
        }
        // Moves the drawing by the stroke width, plus whatever ink sticks out before the box's
        // start: with stroke 2, ink 3 pixels to the left shifts by 5, while ink inside the box
        // shifts by 2.
        painter.translate(s - std::min(0.0, ink.x - startX), s - std::min(0.0, ink.y - startY));
    } else {
        if (vert) {
            // This is where the layout's (0, 0) lands after the three painter steps, so it must
            // change with them. With width 34, stroke 2, text.x 0 and text.y -20, the shift gives
            // (2, 22), the clockwise turn (-22, 2), and adding the width gives (12, 2).
            origin.set(static_cast<float>(width + text.y - s), static_cast<float>(s - text.x));
            painter.translate(width, 0.0);
            painter.rotateQuarterClockwise();
        } else {
            origin.set(static_cast<float>(s - text.x), static_cast<float>(s - text.y));
        }
        painter.translate(s - text.x, s - text.y);
    }

    for (size_t li = 0; li < paintedLines; ++li) {
        const linData& l = lineList[li];
        for (size_t i = l.start; i < l.start + l.count; ++i) {
            const TextPath& path = cellCharacters[i]->mPath;
            // Saving and restoring around each cell keeps its offset from adding to the next
            // one's; records hold positions from the text origin, not from the previous cell.
            painter.save();
            painter.translate(records[i].mLayoutRect.x, records[i].mLayoutRect.y);
            // What is drawn last lies on top, so the order of the two calls is the whole
            // difference between the stroke styles.
            if (s > 0.0 && mStrokeStyle == StrokeOverFill) {
                painter.fillPath(path);
                painter.strokePath(path);
            } else if (s > 0.0) {
                painter.strokePath(path);
                painter.fillPath(path);
            } else {
                painter.fillPath(path);
            }
            painter.restore();
        }
    }
    return 1;
}

// Drops the imageFailed detail: an image that cannot be created gives -1, the same as a text that
// cannot be laid out.
int TextBuilder::cache(TextFontFace* face, TextImage& image, Vec2& origin, float fontSize, float characterSpace,
                       float lineSpace, float strokeWidth) {
    bool imageFailed = false;
    return paint(face, image, origin, fontSize, characterSpace, lineSpace, strokeWidth, imageFailed);
}

void TextBuilder::drawBlank(TextImage& image) {
    // Width and height choose separately, so a box with a width but no height takes its height
    // from the canvas, or 50 when that is 0 as well.
    auto side = [](uint32_t box, uint32_t canvas) { return box != 0 ? box : canvas != 0 ? canvas : 50u; };
    if (!image.create(sideLength(side(mTextBoxWidth, mCanvasWidth)), sideLength(side(mTextBoxHeight, mCanvasHeight)))) {
        return;
    }
    TextPainter painter(image);
    painter.fillAll(mBackgroundColor);
}

// Null means no face, an image that could not be created, or no pixels; a text that merely cannot
// be laid out still gives an image, the blank one.
TextBuilder::ImageDataS* TextBuilder::drawToData(Vec2* origin, bool keepPremultiplied) {
    std::unique_ptr<TextFontFace> loadedHere;
    TextFontFace* face = acquireFace(loadedHere);
    if (!face) {
        return nullptr;
    }
    TextImage image;
    Vec2 textOrigin(0.0f, 0.0f);
    bool imageFailed = false;
    // The lambda captures by reference, so when paint runs several times while shrinking, the
    // image, origin and failure flag are those left by the passes already made.
    const int result = shrinkToFit([&](float size, float characterSpace, float lineSpace, float strokeWidth) {
        return paint(face, image, textOrigin, size, characterSpace, lineSpace, strokeWidth, imageFailed);
    });
    // Frees a face loaded for this call alone as soon as painting ends; it is empty when the
    // builder keeps the face.
    loadedHere.reset();
    if (imageFailed) {
        return nullptr;
    }
    if (result != 1) {
        drawBlank(image);
    }
    if (origin) {
        *origin = textOrigin;
    }
    uint32_t* pixels = image.data();
    if (!pixels) {
        return nullptr;
    }
    // Only painted text is converted; a blank image keeps the pixels that drawBlank filled in.
    if (result == 1 && !keepPremultiplied) {
        unpremultiply(pixels, static_cast<size_t>(image.width()) * image.height());
    }
    // The constructor copies the pixels, so the local image may go out of scope on return.
    return new ImageDataS(reinterpret_cast<const char*>(pixels), static_cast<uint32_t>(image.width()),
                          static_cast<uint32_t>(image.height()), static_cast<uint32_t>(image.stride()), true);
}

// A text that cannot be laid out still produces a file, holding the blank image, so true does not
// mean that text was drawn.
bool TextBuilder::drawToFile(const std::string& path, Vec2* origin, bool keepPremultiplied) {
    const std::unique_ptr<ImageDataS> data(drawToData(origin, keepPremultiplied));
    if (!data) {
        return false;
    }
    return writeImageFile(*data, path);
}

// Needs the pixels in memory, so it has to run before dropPixels, which leaves the valid flag
// unchanged.
bool TextBuilder::writeImageFile(const ImageDataS& data, const std::string& path) {
    if (!data.isValid()) {
        return false;
    }
    std::string suffix = FileManager::suffix(path);
    // The lambda takes an unsigned char because toupper is undefined for negative values, which
    // bytes outside ASCII can have as plain char.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The last argument says that the first row is the top one; FreeImage stores bitmaps from the
    // bottom up, and without it the picture would be upside down. The pixels are copied, so
    // unloading the bitmap leaves `data` intact.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(data.mData, static_cast<int>(data.mWidth),
                                                    static_cast<int>(data.mHeight), static_cast<int>(data.mStride),
                                                    32, 0xFF0000, 0x00FF00, 0x0000FF, TRUE);
    if (!bitmap) {
        return false;
    }
    bool saved = false;
    if (suffix == "PNG") {
        saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0) != 0;
    } else {
        // The JPEG writer takes no alpha: drop it.
        FIBITMAP* opaque = FreeImage_ConvertTo24Bits(bitmap);
        if (opaque) {
            saved = FreeImage_Save(FIF_JPEG, opaque, path.c_str(), 0) != 0;
            FreeImage_Unload(opaque);
        }
    }
    FreeImage_Unload(bitmap);
    return saved;
}

namespace {

// A file FreeType opens as a font with a face of glyphs to draw: a folder,
// a device, a picture or any other file that merely exists is none, nor is
// a font of no glyph but the missing-glyph one.
bool opensAsFont(const std::string& path) {
    long count = 0;
    int error = 0;
    if (path.empty() || !TextFontFace::faceCount(path, count, error)) {
        return false;
    }
    // One usable face is enough, so a damaged or empty first face does not rule out a whole
    // collection.
    for (long i = 0; i < count; ++i) {
        const std::unique_ptr<TextFontFace> face(TextFontFace::create(path, i, error));
        if (face && face->glyphCount() > 1) {
            return true;
        }
    }
    return false;
}

// Each caller's unusable font name is told once: text resolves its font at
// every change of its settings.
bool firstReport(const std::string& who, const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.size() >= 256) {
        reported.clear();
    }
    // insert tells whether the key was new, which makes the test and the recording one step under
    // the lock. The zero byte keeps caller and font name from running together.
    return reported.insert(who + '\0' + name).second;
}

} // namespace

std::string TextBuilder::findFontFile(const std::string& file, const std::string& family, const std::string& style,
                                      const std::string& postScriptName) {
    // Has to come first, because the lookups below search the registered fonts.
    TextFontFallback::registerSystemFonts();
    const bool bare = file.find('/') == std::string::npos;
    std::string path;
    // A path with a folder part that does not open is not retried by its bare file name; the
    // search goes on with the family, style and PostScript name.
    if (!bare && opensAsFont(file)) {
        path = file;
    }
    if (path.empty() && !file.empty() && bare) {
        path = RenderSettings::findFontByFileName(file);
        if (path.empty()) {
            path = TextFontFallback::fontFileNamed(file);
        }
        // The working folder comes last, so a registered or listed font wins over a local file of
        // the same name.
        if (path.empty() && opensAsFont(file)) {
            path = file;
        }
    }
    if (path.empty()) {
        path = RenderSettings::findFontByFontName(family, style, postScriptName);
    }
    return path;
}

std::string TextBuilder::resolveFontFile(const std::string& file, const std::string& family,
                                         const std::string& style, const std::string& postScriptName,
                                         const std::string& who) {
    const std::string path = findFontFile(file, family, style, postScriptName);
    if (!path.empty()) {
        return path;
    }
    // firstReport must stay last in the condition: it records the name as told, which should
    // happen only when the warning is really written.
    if (!who.empty() && !file.empty() && firstReport(who, file)) {
        JWLogWarn("%s: font file \"%s\" cannot be used and names no font; the default font draws", who.c_str(),
                  file.c_str());
    }
    // The system fonts are registered by now, since findFontFile does that on entry.
    return RenderSettings::getDefaultFont();
}

std::string TextBuilder::defaultFontFile() {
    TextFontFallback::registerSystemFonts();
    return RenderSettings::getDefaultFont();
}

TextBuilder::ImageDataS* TextBuilder::drawImage(const rapidjson::Value& json, const std::string& fontFile,
                                                Vec2* offset, bool keepPremultiplied) {
    if (!json.IsObject()) {
        return nullptr;
    }
    // In this mode setFontFromFile only stores the path; drawToData loads the face and releases it
    // again.
    TextBuilder builder(LoadPerUse);
    // Must run before the font is resolved, which reads the names it sets. The empty family and
    // style passed below leave those names, the PostScript name included, as they are for choosing
    // the face.
    builder.loadFromJson(json);
    // The caller's font file takes the place of the settings' own.
    builder.setFontFromFile(resolveFontFile(fontFile.empty() ? builder.mFontFile : fontFile,
                                            builder.mFontFamily, builder.mFontStyle, builder.mFontName),
                            "", "");
    int form = 3;
    const rapidjson::Value::ConstMemberIterator type = json.FindMember("type");
    if (type != json.MemberEnd()) {
        Json::whole(type->value, form);
    }
    // Form 2 forces box text with the legacy layout, whatever "box_text" said.
    if (form == 2) {
        builder.setTextType(BoxText);
        builder.setLayoutAsOldVersion(true);
    }
    Vec2 anchor(0.0f, 0.0f);
    if (form == 3) {
        const rapidjson::Value::ConstMemberIterator start = json.FindMember("img_start");
        const rapidjson::Value::ConstMemberIterator a = json.FindMember("a");
        // The anchor comes from the first source that applies: "img_start", then the box's start
        // for box text, then "a". The first two are negated, "a" is taken as it stands, and
        // missing or non-numeric elements count as 0.
        if (start != json.MemberEnd() && start->value.IsArray()) {
            const rapidjson::Value& v = start->value;
            if (v.Size() > 0) {
                anchor.x = static_cast<float>(-numberOrZero(v[0]));
            }
            if (v.Size() > 1) {
                anchor.y = static_cast<float>(-numberOrZero(v[1]));
            }
        } else if (builder.mTextType == BoxText) {
            anchor.set(static_cast<float>(-builder.mTextBoxStartX), static_cast<float>(-builder.mTextBoxStartY));
        } else if (a != json.MemberEnd() && a->value.IsArray()) {
            const rapidjson::Value& v = a->value;
            if (v.Size() > 0) {
                anchor.x = static_cast<float>(numberOrZero(v[0]));
            }
            if (v.Size() > 1) {
                anchor.y = static_cast<float>(numberOrZero(v[1]));
            }
        }
    }
    Vec2 origin(0.0f, 0.0f);
    ImageDataS* data = builder.drawToData(&origin, keepPremultiplied);
    // In form 3, an anchor of (-30, -40) and a text origin of (5, 12) give (-35, -52). Form 2
    // gives a zero offset, because the legacy layout leaves the origin at (0, 0). The offset is
    // written even when the image is null.
    if (offset) {
        *offset = form == 3 ? anchor - origin : origin.negate();
    }
    return data;
}

TextBuilder::ImageDataS* TextBuilder::drawImage(const std::string& jsonText, const std::string& fontFile,
                                                Vec2* offset, bool keepPremultiplied) {
    rapidjson::Document document;
    // Settings that parse but are not an object pass this test and get their null from the other
    // overload.
    if (TemplateJson::parse(document, jsonText.data(), jsonText.size()) != TemplateJson::kParsed) {
        JWLogWarn("TextBuilder: text settings do not parse");
        return nullptr;
    }
    return drawImage(document, fontFile, offset, keepPremultiplied);
}

} // namespace Core
} // namespace Orvane
