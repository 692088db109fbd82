#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

struct QZTextCanvasInsidePrivate;

// Renders one text into an RGBA bitmap with the platform text services
// (HarfBuzz shaping, FreeType outlines, Cairo drawing): content, font, size,
// fill and stroke colours, stroke width, alignment and line breaking inside a
// text area of a canvas. For hosts; nothing in the engine uses it.
//
// Fonts: the registered fonts by PostScript name or family, then
// fontconfig's best match; "" or "system" is fontconfig's "sans-serif".
// Sizes are in pixels.
class QZTextCanvasInside {
public:
    QZTextCanvasInside();
    // Configured from a text template's canvas description: a top-level
    // "size" and a "ui" object ("default", "font", "size", "fill", "stroke",
    // "width", "align", "area", "editSize"). Anything but an object leaves
    // the default canvas.
    explicit QZTextCanvasInside(const rapidjson::Value& json);
    virtual ~QZTextCanvasInside();

    QZTextCanvasInside(const QZTextCanvasInside&) = delete;
    QZTextCanvasInside& operator=(const QZTextCanvasInside&) = delete;

    void setCanvasSize(Vec2 size);
    void setContent(std::string content);
    void setFont(std::string font);
    void setFontSize(int size);
    void setFillColor(Color color);
    void setStrokeColor(Color color);
    // Percent of the font size; the outline is drawn only, centred on the
    // glyph edges. 0 or less draws no outline.
    void setStrokeWidth(int width);
    void setAlignment(int alignment);
    void setLineBreak(int lineBreak);
    // (x, y, width, height), y from the top.
    void setTextArea(Vec4 area);

    // Lowers the font size until the content's height + 1 fits the text
    // area (sizes of 3 or less are left as they are).
    void adjustSize();
    // width x height x 4 bytes, R G B A premultiplied, rows top-down; the
    // caller frees it with free(). Null for an empty canvas or one over
    // 16384 pixels a side, or when no font can be opened.
    unsigned char* getCanvasData();
    // Writes the canvas as PNG; false for an empty path or a failed write.
    bool saveToPath(std::string path);

    Vec2 canvasSize() const;
    Vec4 textArea() const;
    int fontSize() const;
    int alignment() const;
    // Whether an alignment or line-break setter has run.
    bool hasParagraphStyle() const;

private:
    void readJson(const rapidjson::Value& json);

    std::unique_ptr<QZTextCanvasInsidePrivate> d;
};

} // namespace Core
} // namespace Orvane
