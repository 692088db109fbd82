/*
 * Keeps the settings of a text and turns them into a font face, and owns the pixel buffers handed
 * out as images. Settings arrive through setters or loadFromJson; acquireFace later passes the
 * font file and names to loadFontFaceFromFile, then either stores the face in the builder or
 * leaves it with the caller, depending on the cache mode. A face the builder already holds wins
 * over the names, so changing a name does not by itself replace it. The set of refused fonts is
 * shared by all builders and guarded by a mutex.
 */
#include "text/TextBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "foundation/Color.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

TextBuilder::ImageDataS::ImageDataS(const char* data, uint32_t width, uint32_t height, uint32_t stride, bool valid)
    : mValid(valid), mWidth(width), mHeight(height), mStride(stride), mData(nullptr), mFormat(2) {
    // The cast comes first so that the product is computed in size_t, not in 32 bits: with a
    // 64-bit size_t, 40000 x 40000 gives 6,400,000,000 bytes. A zero side gives 0 bytes and leaves
    // mData null.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    if (bytes > 0) {
        // A cleared image from calloc: memory fresh from the system is
        // zero already and is not written twice.
        mData = static_cast<unsigned char*>(data ? std::malloc(bytes) : std::calloc(bytes, 1));
        if (!mData) {
            throw std::bad_alloc();
        }
        if (data) {
            std::memcpy(mData, data, bytes);
        }
    }
}

TextBuilder::ImageDataS::~ImageDataS() {
    std::free(mData);
}

void TextBuilder::ImageDataS::dropPixels() {
    std::free(mData);
    // Clearing the pointer keeps the destructor, or a second call, from freeing the same block
    // again.
    mData = nullptr;
}

// Copies the pointer in mText, not the bytes, so a record's text can be read only while the buffer
// behind the character lives. The rectangles and line number are left for the layout to fill in.
TextBuilder::LayoutData::LayoutData(const CharacterData& character)
    : mCellSize{character.mCellSize[0], character.mCellSize[1]},
      mAscent(character.mMetrics.ascent),
      mDescent(character.mMetrics.descent),
      mLineGap(character.mMetrics.lineGap),
      mCapHeight(character.mMetrics.capHeight),
      mText(character.mText),
      mSpacing(character.mSpacing),
      mByteLength(character.mByteLength) {}

TextBuilder::TextBuilder(FontCacheMode mode) : mFontCacheMode(mode) {}

TextBuilder::TextBuilder(std::string content, FontCacheMode mode)
    : mFontCacheMode(mode), mContent(std::move(content)) {}

// A member missing from this list takes its in-class default, so a new style setting has to be
// added here to survive a copy.
TextBuilder::TextBuilder(const TextBuilder& other)
    : mFontCacheMode(other.mFontCacheMode),
      mAdaptive(other.mAdaptive),
      mTextType(other.mTextType),
      mCanvasWidth(other.mCanvasWidth),
      mCanvasHeight(other.mCanvasHeight),
      mTextBoxStartX(other.mTextBoxStartX),
      mTextBoxStartY(other.mTextBoxStartY),
      mTextBoxWidth(other.mTextBoxWidth),
      mTextBoxHeight(other.mTextBoxHeight),
      mCharacterSpace(other.mCharacterSpace),
      mLineSpace(other.mLineSpace),
      mStandardLineSpace(other.mStandardLineSpace),
      mFontSize(other.mFontSize),
      mFontColor(other.mFontColor),
      mBackgroundColor(other.mBackgroundColor),
      mApplyFill(other.mApplyFill),
      mTextDirection(other.mTextDirection),
      mTextAlignment(other.mTextAlignment),
      mStrokeWidth(other.mStrokeWidth),
      mStrokeColor(other.mStrokeColor),
      mStrokeStyle(other.mStrokeStyle),
      mLayoutAsOldVersion(other.mLayoutAsOldVersion) {}

TextBuilder::~TextBuilder() = default;

void TextBuilder::setCanvasSize(uint32_t width, uint32_t height) {
    mCanvasWidth = width;
    mCanvasHeight = height;
}

void TextBuilder::setTextBox(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    mTextBoxStartX = x;
    mTextBoxStartY = y;
    mTextBoxWidth = width;
    mTextBoxHeight = height;
}

void TextBuilder::setFontFace(TextFontFace* face) {
    // Resetting a unique_ptr to the pointer it already holds would delete the face and keep a
    // dangling pointer, hence the comparison.
    if (mFontFace.get() != face) {
        mFontFace.reset(face);
    }
}

void TextBuilder::setLineSpace(int32_t space) {
    mLineSpace = space;
    mStandardLineSpace = false;
}

void TextBuilder::setAdaptive(bool adaptive, bool fromBox) {
    mAdaptive = adaptive;
    mAdaptiveFromBox = fromBox;
    // Passing true overrides the choice made by an earlier setLineSpace, so an explicit line space
    // that should hold has to be set after this call.
    mStandardLineSpace = adaptive;
}

namespace {

// A refused face is named once: text loads its face for every layout.
void reportRefusedFont(const std::string& path, long index, const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    // The zero byte keeps path and index apart: without it, face 2 of "font1" and face 12 of
    // "font" would share the key "font12".
    const std::string key = path + '\0' + std::to_string(index);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Bounds the memory used by the set. After it is cleared, a font named before can be
        // logged once more.
        if (reported.size() >= 256) {
            reported.clear();
        }
        if (!reported.insert(key).second) {
            return;
        }
    }
    JWLogError("TextBuilder: font %s (face %ld) refused: its %s", path.c_str(), index, problem.c_str());
}

} // namespace

// Walks the faces in file order and hands the first match to the caller. A face that cannot be
// created or is refused is logged and skipped, so one bad face in a collection does not stop the
// search.
TextFontFace* TextBuilder::loadFontFaceFromFile(const std::string& path, const std::string& postScriptName,
                                                const std::string& familyName, const std::string& styleName) {
    long count = 0;
    int error = 0;
    const bool opened = TextFontFace::faceCount(path, count, error);
    JWLogDebug("TextBuilder: load a font : %s", path.c_str());
    if (!opened) {
        JWLogError("TextBuilder: Failed to load a font (err=%u)", static_cast<unsigned>(error));
        return nullptr;
    }
    std::unique_ptr<TextFontFace> firstUsable;
    for (long i = 0; i < count; ++i) {
        std::unique_ptr<TextFontFace> face(TextFontFace::create(path, i, error));
        if (!face) {
            JWLogError("TextBuilder: Failed to load a font-face (err=%u)", static_cast<unsigned>(error));
            continue;
        }
        // A glyph count of 1 or less is tested first because it leaves at most the missing-glyph
        // shape; metricsProblem is asked only when there is something to draw. An empty string
        // means the face is usable.
        const std::string problem =
            face->glyphCount() <= 1
                ? "glyph count " + std::to_string(face->glyphCount()) + " leaves no glyph to draw"
                : face->metricsProblem();
        if (!problem.empty()) {
            reportRefusedFont(path, i, problem);
            continue;
        }
        bool match = false;
        if (!postScriptName.empty() && postScriptName == face->postScriptName()) {
            match = true;
        } else if (familyName.empty()) {
            match = true;
        } else if (familyName == face->familyName()) {
            // The style is compared only within the right family; an empty style accepts whichever
            // face of the family comes first.
            match = styleName.empty() || styleName == face->styleName();
        }
        if (match) {
            return face.release();
        }
        // Remembers the earliest usable face as the fallback. Later faces that do not match are
        // destroyed by their unique_ptr at the end of the iteration.
        if (!firstUsable) {
            firstUsable = std::move(face);
        }
    }
    return firstUsable.release();
}

bool TextBuilder::setFontFromFile(const std::string& path, const std::string& family, const std::string& style) {
    if (!family.empty()) {
        mFontFamily = family;
        // loadFontFaceFromFile tries the PostScript name before the family, so a name left from an
        // earlier font could outrank the family given here. The same holds for the style below.
        mFontName.clear();
    }
    if (!style.empty()) {
        mFontStyle = style;
        mFontName.clear();
    }
    if (mFontCacheMode == KeepFace) {
        // The old face is released before the new one loads, so after a failed load the builder
        // holds no face instead of the previous one.
        mFontFace.reset();
        mFontFace.reset(loadFontFaceFromFile(path, mFontName, mFontFamily, mFontStyle));
        return mFontFace != nullptr;
    }
    // Nothing is opened in this mode: true means that the path was stored, and a bad file shows up
    // later as a null from acquireFace.
    mFontFile = path;
    return true;
}

// Returns a borrowed pointer, or null when loading fails. The caller must keep loadedHere alive as
// long as it uses the face, and must not delete the result.
TextFontFace* TextBuilder::acquireFace(std::unique_ptr<TextFontFace>& loadedHere) {
    loadedHere.reset();
    if (mFontFace) {
        return mFontFace.get();
    }
    std::unique_ptr<TextFontFace> face(loadFontFaceFromFile(mFontFile, mFontName, mFontFamily, mFontStyle));
    // The kept face goes into the builder and loadedHere stays null, so the caller's clean-up does
    // not free it and the next call returns it above.
    if (face && mFontCacheMode == KeepFace) {
        mFontFace = std::move(face);
        return mFontFace.get();
    }
    loadedHere = std::move(face);
    return loadedHere.get();
}

namespace {

uint32_t colorFromText(const char* text) {
    const Color color{std::string(text)};
    return TextBuilder::convertColor(color.a(), color.r(), color.g(), color.b());
}

// The first `count` elements of an array when all are integers.
bool intElements(const rapidjson::Value& value, rapidjson::SizeType count, int32_t* out) {
    if (!value.IsArray() || value.Size() < count) {
        return false;
    }
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        // A failure part way leaves the earlier elements written, so `out` may be used only after
        // a true result. Arrays longer than `count` are accepted and the rest is ignored.
        if (!Json::whole(value[i], out[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

void TextBuilder::loadFromJson(const rapidjson::Value& json) {
    if (!json.IsObject()) {
        return;
    }
    // The type is looked up before the loop because it decides how the box keys are read:
    // "editSize" is four numbers in form 3 and two in form 2, wherever "type" stands in the
    // object.
    int form = 3;
    const rapidjson::Value::ConstMemberIterator typeMember = json.FindMember("type");
    if (typeMember != json.MemberEnd()) {
        Json::whole(typeMember->value, form);
    }
    // Looked up ahead so that "editSize" rules out "area" whichever comes first.
    const bool hasEditSize = json.HasMember("editSize");
    for (rapidjson::Value::ConstMemberIterator it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        const rapidjson::Value& v = it->value;
        int32_t box[4];
        int32_t n = 0;
        int64_t n64 = 0;
        if (key == "default" && v.IsString()) {
            // Passing the length keeps zero bytes inside the content; the font names below are
            // assigned as C strings and end at the first one.
            mContent.assign(v.GetString(), v.GetStringLength());
        } else if (key == "max") {
            // A negative count wraps to a large one.
            if (!Json::whole(v, mMaxCount) && Json::whole(v, n)) {
                // -1 becomes 4294967295, which equals the default, unlimited count.
                mMaxCount = static_cast<uint32_t>(n);
            }
        } else if (key == "size" && Json::whole(v, n64)) {
            mFontSize = static_cast<float>(n64);
        } else if (key == "line_height" && Json::whole(v, n)) {
            mLineSpace = n;
            mStandardLineSpace = false;
        } else if (key == "character_space" && Json::whole(v, n)) {
            mCharacterSpace = n;
        } else if (key == "font" && v.IsString()) {
            mFontName = v.GetString();
        } else if (key == "font_family" && v.IsString()) {
            mFontFamily = v.GetString();
        } else if (key == "font_style" && v.IsString()) {
            mFontStyle = v.GetString();
        } else if (key == "font_file" && v.IsString()) {
            mFontFile = v.GetString();
        } else if (key == "apply_fill" && v.IsBool()) {
            mApplyFill = v.GetBool();
        } else if (key == "fill" && v.IsString()) {
            mFontColor = colorFromText(v.GetString());
        } else if (key == "stroke" && v.IsString()) {
            mStrokeColor = colorFromText(v.GetString());
        } else if (key == "width" && v.IsNumber()) {
            const double width = v.GetDouble();
            // Widths up to 0.1 count as no stroke: 0.1 gives 0, while 0.25 is kept.
            mStrokeWidth = width > 0.1 ? static_cast<float>(width) : 0.0f;
        } else if (key == "strokeOverFill" && v.IsBool()) {
            mStrokeStyle = v.GetBool() ? StrokeOverFill : StrokeUnderFill;
        } else if (key == "align" && Json::whole(v, n)) {
            // The enum's underlying type is fixed as int32_t, so a number without an enumerator is
            // still a valid value to store.
            mTextAlignment = static_cast<TextAlignmentType>(n);
        } else if (key == "direction" && Json::whole(v, n)) {
            mTextDirection = static_cast<TextDirectionType>(n);
        } else if ((key == "editSize" || key == "bound") && form == 3 && intElements(v, 4, box)) {
            mBoxFromArea = false;
            setTextBox(box[0], box[1], static_cast<uint32_t>(box[2]), static_cast<uint32_t>(box[3]));
        } else if (key == "editSize" && form == 2 && intElements(v, 2, box)) {
            // Form 2 gives a size alone, so the box's start stays as it was.
            mBoxFromArea = false;
            mTextBoxWidth = static_cast<uint32_t>(box[0]);
            mTextBoxHeight = static_cast<uint32_t>(box[1]);
        } else if (key == "area" && form == 2 && !hasEditSize && intElements(v, 4, box)) {
            // The flag is set even when the box is not: a box with both sides non-zero keeps its
            // position and size, but paint then sizes the legacy image by the rule for areas.
            mBoxFromArea = true;
            if (mTextBoxWidth == 0 || mTextBoxHeight == 0) {
                setTextBox(box[0], box[1], static_cast<uint32_t>(box[2]), static_cast<uint32_t>(box[3]));
            }
        } else if (key == "box_text" && Json::whole(v, n)) {
            mTextType = static_cast<TextType>(n);
        } else if (key == "box_text" && v.IsBool()) {
            mTextType = v.GetBool() ? BoxText : PointText;
        } else if (key == "adapt" && v.IsBool()) {
            // Unlike setAdaptive, this leaves standard line spacing alone, so "line_height" has
            // the same effect before or after this key.
            mAdaptive = v.GetBool();
        }
    }
}

uint32_t TextBuilder::convertColor(float a, float r, float g, float b) {
    // Clamped: a float outside 0..1 would make the conversion undefined.
    auto channel = [](float v) -> uint32_t {
        const float product = v * 255.0f;
        // Written as a negated test so that NaN, which fails every comparison, gives 0 too.
        if (!(product > 0.0f)) {
            return 0;
        }
        // The fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127.
        return product >= 255.0f ? 255u : static_cast<uint32_t>(product);
    };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

uint32_t TextBuilder::characterSize(const std::string& text) {
    uint32_t count = 0;
    for (const char* p = text.c_str(); *p != '\0'; ++p) {
        // Bytes of the form 10xxxxxx continue a character and are skipped, so "a€" (61 E2 82 AC)
        // counts 2. This counts code points: a letter followed by a combining mark counts as two.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace Core
} // namespace Orvane
