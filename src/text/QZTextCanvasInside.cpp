#include "text/QZTextCanvasInside.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/RenderSettings.h"
#include "text/TextFontFace.h"
#include "text/TextFramesetter.h"

namespace Orvane {
namespace Core {

namespace {

constexpr double kMaxCanvasSide = 16384.0;

struct RGBA {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

// fontconfig's best match for a pattern ("sans-serif", a family name).
std::string fontconfigMatch(const std::string& pattern, int& index) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::string path;
    index = 0;
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!query) {
        return path;
    }
    FcConfigSubstitute(nullptr, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, query, &result);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(query);
    return path;
}

bool intArray(const rapidjson::Value& value, size_t count, int* out) {
    if (!value.IsArray() || value.Size() < count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!Json::whole(value[static_cast<rapidjson::SizeType>(i)], out[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

struct QZTextCanvasInsidePrivate {
    double mCanvasSize[2] = {0.0, 0.0};
    double mTextArea[4] = {0.0, 0.0, 0.0, 0.0};
    int32_t mFontSize = 0;
    std::string mFontName;
    bool mHasFill = false;
    RGBA mFillColor;
    bool mHasStroke = false;
    RGBA mStrokeColor;
    int32_t mStrokeWidth = 0;
    std::string mContent;
    int32_t mAlignment = 0;
    int32_t mLineBreak = 0;
    bool mHasParagraphStyle = false;

    // The face of the last selected font, kept between renders.
    std::string mFacePath;
    int mFaceIndex = -1;
    std::unique_ptr<TextFontFace> mFace;

    TextFontFace* selectFont();
};

TextFontFace* QZTextCanvasInsidePrivate::selectFont() {
    std::string path;
    int index = 0;
    const bool system = mFontName.empty() || mFontName == "system";
    if (!system && RenderSettings::getFontLength() > 0) {
        path = RenderSettings::findFontByFontName(mFontName, std::string(), mFontName);
    }
    if (path.empty()) {
        path = fontconfigMatch(system ? std::string("sans-serif") : mFontName, index);
    }
    if (path.empty()) {
        JWLogError("QZTextCanvasInside: no font for \"%s\"", mFontName.c_str());
        return nullptr;
    }
    if (mFace && path == mFacePath && index == mFaceIndex) {
        return mFace.get();
    }
    int error = 0;
    mFace.reset(TextFontFace::create(path, index, error));
    mFacePath = mFace ? path : std::string();
    mFaceIndex = mFace ? index : -1;
    if (!mFace) {
        JWLogError("QZTextCanvasInside: cannot open font %s (%d)", path.c_str(), error);
    }
    return mFace.get();
}

QZTextCanvasInside::QZTextCanvasInside() : d(std::make_unique<QZTextCanvasInsidePrivate>()) {}

QZTextCanvasInside::QZTextCanvasInside(const rapidjson::Value& json) : QZTextCanvasInside() {
    readJson(json);
}

QZTextCanvasInside::~QZTextCanvasInside() = default;

void QZTextCanvasInside::readJson(const rapidjson::Value& json) {
    if (!json.IsObject()) {
        return;
    }
    bool editSizeSeen = false;
    int values[4];
    for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member) {
        const std::string key = member->name.GetString();
        const rapidjson::Value& value = member->value;
        if (key == "size") {
            if (!editSizeSeen && intArray(value, 2, values)) {
                setCanvasSize(Vec2(static_cast<float>(values[0]), static_cast<float>(values[1])));
            }
            continue;
        }
        if (key != "ui" || !value.IsObject()) {
            continue;
        }
        for (auto ui = value.MemberBegin(); ui != value.MemberEnd(); ++ui) {
            const std::string name = ui->name.GetString();
            const rapidjson::Value& v = ui->value;
            int n = 0;
            if (name == "default" && v.IsString()) {
                setContent(v.GetString());
            } else if (name == "font" && v.IsString()) {
                setFont(v.GetString());
            } else if (name == "size" && Json::whole(v, n)) {
                setFontSize(n);
            } else if (name == "fill" && v.IsString()) {
                setFillColor(Color(std::string(v.GetString())));
            } else if (name == "stroke" && v.IsString()) {
                setStrokeColor(Color(std::string(v.GetString())));
            } else if (name == "width" && Json::whole(v, n)) {
                setStrokeWidth(n);
            } else if (name == "align" && Json::whole(v, n)) {
                setAlignment(n);
            } else if (name == "area") {
                if (!editSizeSeen && intArray(v, 4, values)) {
                    setTextArea(Vec4(static_cast<float>(values[0]), static_cast<float>(values[1]),
                                     static_cast<float>(values[2]), static_cast<float>(values[3])));
                }
            } else if (name == "editSize" && intArray(v, 2, values)) {
                setCanvasSize(Vec2(static_cast<float>(values[0]), static_cast<float>(values[1])));
                setTextArea(Vec4(0.0f, 0.0f, static_cast<float>(values[0]), static_cast<float>(values[1])));
                editSizeSeen = true;
            }
        }
    }
}

void QZTextCanvasInside::setCanvasSize(Vec2 size) {
    d->mCanvasSize[0] = size.x;
    d->mCanvasSize[1] = size.y;
}

void QZTextCanvasInside::setContent(std::string content) {
    d->mContent = std::move(content);
}

void QZTextCanvasInside::setFont(std::string font) {
    d->mFontName = std::move(font);
}

void QZTextCanvasInside::setFontSize(int size) {
    d->mFontSize = size;
}

void QZTextCanvasInside::setFillColor(Color color) {
    d->mHasFill = true;
    d->mFillColor = {color.r(), color.g(), color.b(), color.a()};
}

void QZTextCanvasInside::setStrokeColor(Color color) {
    d->mHasStroke = true;
    d->mStrokeColor = {color.r(), color.g(), color.b(), color.a()};
}

void QZTextCanvasInside::setStrokeWidth(int width) {
    d->mStrokeWidth = width;
}

void QZTextCanvasInside::setAlignment(int alignment) {
    d->mAlignment = alignment;
    d->mHasParagraphStyle = true;
}

void QZTextCanvasInside::setLineBreak(int lineBreak) {
    d->mLineBreak = lineBreak;
    d->mHasParagraphStyle = true;
}

void QZTextCanvasInside::setTextArea(Vec4 area) {
    d->mTextArea[0] = area.x;
    d->mTextArea[1] = area.y;
    d->mTextArea[2] = area.z;
    d->mTextArea[3] = area.w;
}

Vec2 QZTextCanvasInside::canvasSize() const {
    return Vec2(static_cast<float>(d->mCanvasSize[0]), static_cast<float>(d->mCanvasSize[1]));
}

Vec4 QZTextCanvasInside::textArea() const {
    return Vec4(static_cast<float>(d->mTextArea[0]), static_cast<float>(d->mTextArea[1]),
                static_cast<float>(d->mTextArea[2]), static_cast<float>(d->mTextArea[3]));
}

int QZTextCanvasInside::fontSize() const {
    return d->mFontSize;
}

int QZTextCanvasInside::alignment() const {
    return d->mHasParagraphStyle ? d->mAlignment : 0;
}

bool QZTextCanvasInside::hasParagraphStyle() const {
    return d->mHasParagraphStyle;
}

void QZTextCanvasInside::adjustSize() {
    const double width = d->mTextArea[2];
    const double height = d->mTextArea[3];
    double measured = std::numeric_limits<double>::infinity();
    bool shrunk = false;
    while (measured > height) {
        if (d->mFontSize <= 3) {
            if (!shrunk) {
                return;
            }
            break;
        }
        shrunk = true;
        TextFontFace* face = d->selectFont();
        if (!face) {
            return;
        }
        const float size = static_cast<float>(d->mFontSize);
        d->mFontSize -= 1;
        TextFramesetter framesetter(*face, size, d->mContent, d->mAlignment, d->mLineBreak);
        measured = framesetter.suggestedHeight(width) + 1.0;
    }
    d->mFontSize += 1;
}

unsigned char* QZTextCanvasInside::getCanvasData() {
    const double w = d->mCanvasSize[0];
    const double h = d->mCanvasSize[1];
    if (!(w >= 1.0 && h >= 1.0 && w <= kMaxCanvasSide && h <= kMaxCanvasSide)) {
        return nullptr;
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    TextFontFace* face = d->selectFont();
    if (!face) {
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const double* area = d->mTextArea;
    const float size = static_cast<float>(d->mFontSize);
    if (size > 0.0f && !d->mContent.empty()) {
        TextFramesetter framesetter(*face, size, d->mContent, d->mAlignment, d->mLineBreak);
        // The outline first, the fill painted over it.
        if (d->mHasStroke && d->mStrokeWidth > 0) {
            const RGBA& c = d->mStrokeColor;
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            framesetter.draw(cr, area[0], area[1], area[2], area[3], d->mStrokeWidth * size / 100.0);
        }
        if (d->mHasFill) {
            const RGBA& c = d->mFillColor;
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            framesetter.draw(cr, area[0], area[1], area[2], area[3], 0.0);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied pixels as native 32-bit ARGB words.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    unsigned char* out = static_cast<unsigned char*>(std::malloc(bytes));
    if (out) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            unsigned char* dst = out + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, dst += 4) {
                const uint32_t p = row[x];
                dst[0] = static_cast<unsigned char>(p >> 16);
                dst[1] = static_cast<unsigned char>(p >> 8);
                dst[2] = static_cast<unsigned char>(p);
                dst[3] = static_cast<unsigned char>(p >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

bool QZTextCanvasInside::saveToPath(std::string path) {
    if (path.empty()) {
        return false;
    }
    unsigned char* pixels = getCanvasData();
    if (!pixels) {
        return false;
    }
    const int width = static_cast<int>(d->mCanvasSize[0]);
    const int height = static_cast<int>(d->mCanvasSize[1]);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            const unsigned char* src = pixels + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, src += 4) {
                row[x] = (static_cast<uint32_t>(src[3]) << 24) | (static_cast<uint32_t>(src[0]) << 16) |
                         (static_cast<uint32_t>(src[1]) << 8) | src[2];
            }
        }
        cairo_surface_mark_dirty(surface);
        ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_destroy(surface);
    std::free(pixels);
    return ok;
}

} // namespace Core
} // namespace Orvane
