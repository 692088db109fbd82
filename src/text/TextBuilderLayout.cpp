// Character preparation, line breaking, alignment and the glyph atlas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/Log.h"
#include "template/TemplateJson.h"
#include "text/TextBidi.h"
#include "text/TextBuilder.h"
#include "text/TextClusters.h"
#include "text/TextCoverage.h"
#include "text/TextFontFallback.h"
#include "text/TextGlyphCache.h"
#include "text/TextImage.h"
#include "text/TextPainter.h"

namespace Orvane {
namespace Core {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

bool isLineFeed(const TextBuilder::CharacterData& c) {
    return c.mByteLength == 1 && c.mText[0] == '\n';
}

bool isSpace(const TextBuilder::CharacterData& c) {
    return c.mByteLength == 1 && (c.mText[0] == ' ' || c.mText[0] == '\t');
}

// What reordering needs of a laid-out cell: how far it moves the pen, its
// bidirectional levels and whether it is whitespace.
struct Cell {
    double advance;
    uint8_t level;
    uint8_t paragraphLevel;
    bool space;
};

// Lines are broken in logical order; each line's cells are then placed
// from its start in the order the bidirectional algorithm draws them, the
// whitespace that ends a line at its paragraph's level.
void placeInVisualOrder(std::vector<TextBuilder::LayoutData>& records, const std::vector<Cell>& cells) {
    std::vector<uint8_t> levels;
    for (size_t first = 0; first < records.size();) {
        size_t end = first;
        bool mixed = false;
        while (end < records.size() && records[end].mLine == records[first].mLine) {
            mixed = mixed || cells[end].level != 0;
            ++end;
        }
        if (mixed) {
            levels.clear();
            for (size_t i = first; i < end; ++i) {
                levels.push_back(cells[i].level);
            }
            for (size_t i = end; i > first && cells[i - 1].space; --i) {
                levels[i - 1 - first] = cells[i - 1].paragraphLevel;
            }
            const std::vector<size_t> order = textVisualOrder(levels);
            double pen = records[first].mLayoutRect.x;
            for (size_t v = 0; v < order.size(); ++v) {
                TextBuilder::LayoutData& record = records[first + order[v]];
                record.mLayoutRect.x = static_cast<float>(pen);
                record.mVisualIndex = static_cast<uint32_t>(v);
                pen += cells[first + order[v]].advance;
            }
        } else {
            for (size_t i = first; i < end; ++i) {
                records[i].mVisualIndex = static_cast<uint32_t>(i - first);
            }
        }
        first = end;
    }
}

} // namespace

int TextBuilder::prepareCharacters(TextFontFace* face, float fontSize, float characterSpace,
                                   std::vector<CharacterData>& characters, TextFontMetrics& metrics,
                                   bool quiet) const {
    metrics = face->metrics(fontSize);
    const double ascent = metrics.ascent;
    const double bottom = metrics.yMax;
    const char* text = mContent.c_str();
    const size_t end = std::strlen(text);

    // The grapheme clusters drawn, up to the count limit (line breaks are
    // not counted): a character and the marks after it are one cell,
    // shaped together so that the font places the marks.
    struct Unit {
        size_t start;
        TextCluster cluster;
    };
    std::vector<Unit> units;
    uint64_t counted = 0;
    size_t dropped = 0;
    for (size_t i = 0; i < end;) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
            continue;
        }
        const TextCluster cluster = textClusterAt(text + i, end - i);
        if (!(cluster.base == '\n' || cluster.base == '\r') && ++counted > mMaxCount) {
            break;
        }
        units.push_back(Unit{i, cluster});
        dropped += cluster.dropped;
        i += cluster.length;
    }
    if (dropped > 0) {
        JWLogWarn("TextBuilder: %zu combining marks past %zu on one character are not drawn", dropped,
                  kMaxClusterExtenders);
    }

    // Bidirectional levels, paragraph by paragraph (line feeds end them);
    // a cluster takes its base character's.
    std::vector<uint8_t> levels(units.size(), 0);
    std::vector<uint8_t> paragraphLevels(units.size(), 0);
    std::vector<uint32_t> paragraph;
    std::vector<size_t> baseAt;
    std::vector<uint8_t> resolved;
    for (size_t first = 0; first < units.size();) {
        size_t last = first;
        paragraph.clear();
        baseAt.clear();
        while (last < units.size() && units[last].cluster.base != '\n') {
            baseAt.push_back(paragraph.size());
            const char* at = text + units[last].start;
            for (size_t b = 0; b < units[last].cluster.drawnLength;) {
                size_t n = 0;
                paragraph.push_back(textCharacterAt(at + b, units[last].cluster.drawnLength - b, n));
                b += n;
            }
            ++last;
        }
        const uint8_t level = textBidiLevels(paragraph, resolved);
        for (size_t u = first; u < last; ++u) {
            levels[u] = resolved[baseAt[u - first]];
            paragraphLevels[u] = level;
        }
        first = last + 1;
    }

    std::unordered_map<std::string, size_t> shaped;
    for (size_t u = 0; u < units.size(); ++u) {
        const char* at = text + units[u].start;
        const size_t length = units[u].cluster.drawnLength;
        // A bracket alone (no marks) in a right-to-left run draws as its
        // mirror image.
        const TextCluster& cluster = units[u].cluster;
        const bool alone = cluster.length == textUtf8(cluster.base).size();
        const uint32_t mirror = levels[u] % 2 == 1 && alone ? textMirrored(cluster.base) : 0;
        const std::string drawn = mirror != 0 ? textUtf8(mirror) : std::string(at, length);
        // A cluster met before in this text is copied, not shaped again.
        const std::string key = std::string(at, length) + (mirror != 0 ? '\1' : '\0');
        const auto known = shaped.find(key);
        if (known != shaped.end()) {
            CharacterData copy = characters[known->second];
            copy.mText = at;
            copy.mBidiLevel = levels[u];
            copy.mParagraphLevel = paragraphLevels[u];
            characters.push_back(std::move(copy));
            continue;
        }
        shaped.emplace(key, characters.size());
        CharacterData c;
        double advance = 0.0;
        // A character the face lacks comes from a face that has it, on the
        // face's own line metrics.
        TextFontFallback::faceFor(*face, drawn.data(), drawn.size())
            .shape(drawn.data(), drawn.size(), fontSize, c.mPath, advance);
        const TextBox raw = c.mPath.boundingBox();
        // Where the outline's origin lands in the cell; an empty outline
        // (a space) keeps an empty ink box there.
        double originX = 0.0;
        double originY = 0.0;
        if (vertical() && length > 1) {
            c.mCellSize[0] = ascent + bottom;
            c.mCellSize[1] = std::max({raw.x1, raw.x1 - raw.x0, advance});
            // A quarter turn counter-clockwise: upright once the finished
            // text is turned clockwise.
            c.mPath.transform(0.0, -1.0, 1.0, 0.0, ascent, c.mCellSize[1]);
            originX = ascent;
            originY = c.mCellSize[1];
        } else {
            originX = std::max(0.0, -raw.x0);
            originY = std::max(ascent, -raw.y0);
            c.mPath.translate(originX, originY);
            c.mCellSize[0] = std::max(advance, raw.x1 + originX);
            c.mCellSize[1] = ascent + bottom;
        }
        c.mInkBox = c.mPath.empty() ? TextBox{originX, originY, originX, originY} : c.mPath.boundingBox();
        c.mSpacing = static_cast<double>(fontSize) * characterSpace / 1000.0;
        c.mMetrics = metrics;
        c.mText = at;
        c.mByteLength = static_cast<uint8_t>(length);
        c.mBidiLevel = levels[u];
        c.mParagraphLevel = paragraphLevels[u];
        c.mMirror = mirror;
        characters.push_back(std::move(c));
    }
    if (characters.empty()) {
        if (quiet) {
            JWLogDebug("TextBuilder(gpu): No available character");
        } else {
            JWLogWarn("TextBuilder(gpu): No available character");
        }
        return -1;
    }
    return 1;
}

int TextBuilder::layoutCharacters(const std::vector<CharacterData>& characters, const TextFontMetrics& metrics,
                                  float fontSize, float lineSpace, std::vector<LayoutData>& records) const {
    const bool vert = vertical();
    const bool box = mTextType == BoxText;
    const double ascent = metrics.ascent;
    const double descent = metrics.descent;
    const double lineHeight = mStandardLineSpace ? 1.2 * fontSize : lineSpace;
    const double verticalAdvance =
        metrics.vAscent - metrics.vDescent < 1.0 ? ascent + descent : metrics.vAscent - metrics.vDescent;

    double startX = 0.0;
    double startY = 0.0;
    double along = kUnbounded;
    double across = kUnbounded;
    if (box) {
        along = vert ? mTextBoxHeight : mTextBoxWidth;
        across = vert ? mTextBoxWidth : mTextBoxHeight;
        if (along == 0.0 || across == 0.0) {
            JWLogWarn("TextBuilder(gpu): Box size is zero");
            return -1;
        }
        if (vert) {
            // The box's top-right corner turned a quarter turn counter-clockwise.
            startX = mTextBoxStartY;
            startY = static_cast<double>(static_cast<int64_t>(-(static_cast<int64_t>(mTextBoxStartX) + mTextBoxWidth)));
        } else {
            startX = mTextBoxStartX;
            startY = mTextBoxStartY;
        }
    } else {
        if (mCanvasWidth != 0) {
            along = vert ? mCanvasHeight : mCanvasWidth;
        }
        if (mCanvasHeight != 0) {
            across = vert ? mCanvasWidth : mCanvasHeight;
        }
    }

    double penX = startX;
    double penY = box ? startY + 0.7 * fontSize : 0.0;
    int line = 0;
    bool lineStart = true;
    // Point text tests the next baseline plus the ascent against the limit;
    // box text tests the baseline against the box bottom.
    auto fits = [&]() {
        return box ? !(startY + across < penY) : !(across < penY + ascent);
    };
    auto newLine = [&]() {
        ++line;
        penX = startX;
        penY += lineHeight;
        lineStart = true;
    };

    std::vector<Cell> cells;
    int result = 1;
    for (size_t i = 0; i < characters.size(); ++i) {
        const CharacterData& c = characters[i];
        const bool upright = vert && c.mByteLength > 1;
        const double cellW = c.mCellSize[0];
        const double cellH = c.mCellSize[1];
        double offsetY = 0.0;
        double testWidth = cellW;
        if (box) {
            offsetY = upright ? -0.8 * fontSize : -ascent;
            testWidth = upright ? ascent : cellW;
            if (lineStart && !fits()) {
                result = mAdaptive ? 0 : 1;
                break;
            }
        } else if (upright) {
            const double h = metrics.vAscent > 0.1 ? metrics.vAscent - metrics.vDescent : cellH;
            offsetY = -h / 2.0;
        } else {
            offsetY = vert ? -(ascent + descent) / 2.0 : -ascent;
        }
        if (isLineFeed(c)) {
            newLine();
            if (!box && !fits()) {
                result = mAdaptive ? 0 : 1;
                break;
            }
            continue;
        }
        lineStart = false;
        if (startX + along < penX + testWidth) {
            newLine();
            lineStart = false;
            if (!fits()) {
                result = mAdaptive ? 0 : 1;
                break;
            }
        }
        LayoutData record(c);
        record.mLayoutRect = Rect(static_cast<float>(penX), static_cast<float>(penY + offsetY),
                                  static_cast<float>(cellW), static_cast<float>(cellH));
        record.mGlyphRect = Rect(static_cast<float>(c.mInkBox.x0), static_cast<float>(c.mInkBox.y0),
                                 static_cast<float>(c.mInkBox.x1 - c.mInkBox.x0),
                                 static_cast<float>(c.mInkBox.y1 - c.mInkBox.y0));
        record.mLine = static_cast<int16_t>(std::min(line, static_cast<int>(std::numeric_limits<int16_t>::max())));
        records.push_back(record);
        const double advance = (upright ? verticalAdvance : cellW) + c.mSpacing;
        cells.push_back(Cell{advance, c.mBidiLevel, c.mParagraphLevel, isSpace(c)});
        penX += advance;
    }
    placeInVisualOrder(records, cells);
    return result;
}

std::vector<TextBuilder::linData> TextBuilder::lines(const std::vector<LayoutData>& records) const {
    std::vector<linData> result;
    for (size_t i = 0; i < records.size(); ++i) {
        if (result.empty() || records[i].mLine != records[result.back().start].mLine) {
            result.push_back({i, 0});
        }
        ++result.back().count;
    }
    return result;
}

void TextBuilder::alignLines(std::vector<LayoutData>& records, const std::vector<linData>& lineList,
                             bool animated) const {
    const bool box = mTextType == BoxText;
    const double along = vertical() ? mTextBoxHeight : mTextBoxWidth;
    for (const linData& l : lineList) {
        double left = kUnbounded;
        double right = -kUnbounded;
        for (size_t i = l.start; i < l.start + l.count; ++i) {
            const Rect& r = animated ? records[i].mAnimatedRect : records[i].mLayoutRect;
            left = std::min(left, static_cast<double>(r.getLeft()));
            right = std::max(right, static_cast<double>(r.getRight()));
        }
        const LayoutData* lastDrawn = &records[l.start];
        for (size_t i = l.start; i < l.start + l.count; ++i) {
            if (records[i].mVisualIndex > lastDrawn->mVisualIndex) {
                lastDrawn = &records[i];
            }
        }
        const LayoutData& last = *lastDrawn;
        if (vertical() && last.mByteLength > 1) {
            // An upright cell is wider than the glyph stands; trim to its ink.
            right -= std::max(last.mCellSize[0] - (last.mAscent + last.mDescent), 0.0);
        }
        double shift = 0.0;
        if (mTextAlignment == AlignRight) {
            shift = box ? along - (right - left) : left - right;
        } else if (mTextAlignment == AlignCenter) {
            shift = (box ? along - (right - left) : left - right) / 2.0;
        }
        for (size_t i = l.start; i < l.start + l.count; ++i) {
            Rect& r = animated ? records[i].mAnimatedRect : records[i].mLayoutRect;
            r.x += static_cast<float>(shift);
        }
    }
}

int TextBuilder::shrinkToFit(const std::function<int(float, float, float, float)>& layoutOnce) const {
    float size = mFontSize;
    float characterSpace = static_cast<float>(mCharacterSpace);
    float lineSpace = static_cast<float>(mLineSpace);
    float strokeWidth = mStrokeWidth;
    if (!(mAdaptive && mTextType == BoxText)) {
        return layoutOnce(size, characterSpace, lineSpace, strokeWidth);
    }
    const float cross = static_cast<float>(vertical() ? mTextBoxWidth : mTextBoxHeight);
    if (mAdaptiveFromBox || size > cross) {
        size = cross;
    }
    while (true) {
        const int result = layoutOnce(size, characterSpace, lineSpace, strokeWidth);
        if (result != 0) {
            return result;
        }
        const float step = std::max(0.1f * size, 1.0f);
        const float ratio = (size - step) / size;
        size *= ratio;
        characterSpace *= ratio;
        lineSpace *= ratio;
        strokeWidth *= ratio;
        if (size <= 1.0f) {
            return 0;
        }
    }
}

namespace {

// Room around a cell in its tile for miter spikes (limit 4: up to 2 s
// beyond the outline) and the pixels anti-aliasing touches.
int tilePad(double s) {
    return static_cast<int>(std::ceil(2.0 * s)) + 2;
}

// Draws one character into a tile of its own, as the atlas holds it: the
// fill coverage over bits 24 to 31 (unless withFill is false, where the
// atlas has the fill already), the stroke coverage ORed into bits 16 to 23.
// The cell starts at (fx, fy) within the tile's pixel (pad, pad).
// FreeType's rasteriser draws what it can take (several times faster than
// Cairo's for glyphs, the same coverage within a few levels); Cairo draws an
// outline it cannot take and a stroke of more points than FreeType takes.
// Moving a shape by whole pixels leaves its coverage as it was, so the tile
// is the same pixels the character would give drawn straight into the atlas
// at that place.
bool drawTile(const TextBuilder::CharacterData& c, TextGlyphCache::Outlines& outlines, double s, double fx,
              double fy, bool withFill, std::vector<uint32_t>& scratch, TextImage& strokeScratch,
              TextGlyphCache::Tile& tile) {
    const int pad = tilePad(s);
    const int width = static_cast<int>(std::ceil(c.mCellSize[0] + 2.0 * s)) + 2 * pad + 1;
    const int height = static_cast<int>(std::ceil(c.mCellSize[1] + 2.0 * s)) + 2 * pad + 1;
    const double x = fx + pad + s;
    const double y = fy + pad + s;
    if (!(width > 0 && height > 0 && width <= kMaxTemplateTextureSize && height <= kMaxTemplateTextureSize)) {
        JWLogError("TextBuilder(gpu): glyph %dx%d larger than %d", width, height, kMaxTemplateTextureSize);
        return false;
    }
    // The scratch pixels are all 0 between tiles: each tile clears what it
    // drew.
    const size_t count = static_cast<size_t>(width) * height;
    if (scratch.size() < count) {
        scratch.assign(count, 0u);
    }
    uint32_t* pixels = scratch.data();
    TextCoverage coverage(pixels, width, height);
    // Where ink may lie: what FreeType touched, or all of the tile once
    // Cairo has drawn.
    bool byCairo = false;
    if (withFill && (!outlines.fillable || !coverage.fill(outlines.fill, x, y))) {
        TextImage image;
        if (!image.wrap(reinterpret_cast<unsigned char*>(pixels), width, height)) {
            return false;
        }
        {
            TextPainter painter(image);
            painter.setFillColor(0xFF000000u);
            painter.translate(x, y);
            painter.fillPath(c.mPath);
        }
        image.data();
        byCairo = true;
    }
    if (s >= 0.1 && (!outlines.strokable || !coverage.stroke(outlines.stroke, x, y))) {
        // One image for the strokes of a build, made larger when a tile
        // needs it; what lies beyond this tile's part is cleared, not read.
        if (strokeScratch.width() < width || strokeScratch.height() < height) {
            if (!strokeScratch.create(std::max(width, strokeScratch.width()),
                                      std::max(height, strokeScratch.height()))) {
                return false;
            }
        }
        {
            TextPainter painter(strokeScratch);
            painter.fillAll(0);
            painter.setStroke(0xFF000000u, s);
            painter.translate(x, y);
            painter.strokePath(c.mPath);
        }
        const uint32_t* stroked = strokeScratch.data();
        if (!stroked) {
            return false;
        }
        const size_t rowWords = static_cast<size_t>(strokeScratch.stride()) / 4;
        for (int row = 0; row < height; ++row) {
            uint32_t* to = pixels + static_cast<size_t>(row) * width;
            const uint32_t* from = stroked + static_cast<size_t>(row) * rowWords;
            for (int col = 0; col < width; ++col) {
                to[col] |= from[col] >> 8;
            }
        }
        byCairo = true;
    }
    // Only the inked part is kept: what FreeType touched, or the ink found
    // once Cairo has drawn.
    int left = coverage.touchedLeft();
    int right = coverage.touchedRight() - 1;
    int top = coverage.touchedTop();
    int bottom = coverage.touchedBottom() - 1;
    if (byCairo) {
        left = width;
        right = -1;
        top = height;
        bottom = -1;
        for (int row = 0; row < height; ++row) {
            const uint32_t* line = pixels + static_cast<size_t>(row) * width;
            for (int col = 0; col < width; ++col) {
                if (line[col] != 0) {
                    left = std::min(left, col);
                    right = std::max(right, col);
                    top = std::min(top, row);
                    bottom = row;
                }
            }
        }
    }
    tile = TextGlyphCache::Tile();
    if (right < left || bottom < top) {
        return true;
    }
    tile.left = left - pad;
    tile.top = top - pad;
    tile.width = right - left + 1;
    tile.height = bottom - top + 1;
    tile.pixels.resize(static_cast<size_t>(tile.width) * tile.height);
    for (int row = 0; row < tile.height; ++row) {
        uint32_t* line = pixels + static_cast<size_t>(top + row) * width + left;
        std::memcpy(&tile.pixels[static_cast<size_t>(row) * tile.width], line, tile.width * sizeof(uint32_t));
        std::memset(line, 0, tile.width * sizeof(uint32_t));
    }
    return true;
}

// Lays a tile into the atlas with its pixel (0, 0) at (x, y): the fill
// coverage as opaque ink over the fill already there, the stroke ORed.
void placeTile(const TextGlyphCache::Tile& tile, int x, int y, TextBuilder::ImageDataS& atlas) {
    uint32_t* atlasPixels = reinterpret_cast<uint32_t*>(atlas.mData);
    const int atlasWidth = static_cast<int>(atlas.mWidth);
    const int atlasHeight = static_cast<int>(atlas.mHeight);
    const int left = x + tile.left;
    const int top = y + tile.top;
    const int fromCol = std::max(0, -left);
    const int toCol = std::min(tile.width, atlasWidth - left);
    for (int row = std::max(0, -top); row < tile.height && top + row < atlasHeight; ++row) {
        uint32_t* to = atlasPixels + static_cast<size_t>(top + row) * atlasWidth + left;
        const uint32_t* from = tile.pixels.data() + static_cast<size_t>(row) * tile.width;
        for (int col = fromCol; col < toCol; ++col) {
            const uint32_t src = from[col];
            uint32_t& word = to[col];
            if (word == 0) {
                word = src;
                continue;
            }
            if (src == 0) {
                continue;
            }
            word = (TextCoverage::over(word >> 24, src >> 24) << 24) | ((word | src) & 0x00FFFFFFu);
        }
    }
}

} // namespace

int TextBuilder::cacheTextureAndLayout(TextFontFace* face, ImageDataS** atlas,
                                       std::vector<LayoutData>& records, float fontSize, float characterSpace,
                                       float lineSpace, double strokeWidth) {
    if (mContent.empty() || !(fontSize > 1e-6f) || !std::isfinite(fontSize) || !face || !atlas) {
        // No text lays out as nothing; its owner warns where it is read.
        if (mContent.empty()) {
            JWLogDebug("text: empty, nothing to lay out");
        } else {
            JWLogWarn("text:%s font_size:%f", mContent.c_str(), static_cast<double>(fontSize));
        }
        return -1;
    }
    records.clear();
    std::vector<CharacterData> characters;
    TextFontMetrics metrics;
    if (prepareCharacters(face, fontSize, characterSpace, characters, metrics, false) != 1) {
        return -1;
    }
    const int result = layoutCharacters(characters, metrics, fontSize, lineSpace, records);
    if (result != 1) {
        return result;
    }
    // The record of each cell comes from the character at the same position
    // among those that are not line feeds.
    std::vector<const CharacterData*> cellCharacters;
    for (const CharacterData& c : characters) {
        if (!isLineFeed(c)) {
            cellCharacters.push_back(&c);
        }
    }

    const double s = std::isfinite(strokeWidth) ? std::max(strokeWidth, 0.0) : 0.0;
    const size_t columns = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(characters.size()))));
    const double rowHeight = static_cast<double>(metrics.ascent) + metrics.yMax + 2.0 * s;
    double atlasWidth = 0.0;
    double atlasHeight = 0.0;
    double penX = 0.0;
    double penY = 0.0;
    std::vector<double> rowTops;
    std::vector<double> cellLefts;
    for (size_t i = 0; i < records.size(); ++i) {
        LayoutData& record = records[i];
        const CharacterData& c = *cellCharacters[i];
        if (i % columns == 0) {
            rowTops.push_back(penY);
        }
        record.mGlyphRect = Rect(static_cast<float>(c.mInkBox.x0), static_cast<float>(c.mInkBox.y0),
                                 static_cast<float>(c.mInkBox.x1 - c.mInkBox.x0),
                                 static_cast<float>(c.mInkBox.y1 - c.mInkBox.y0));
        record.mAtlasRect = Rect(static_cast<float>(penX), static_cast<float>(penY),
                                 static_cast<float>(c.mCellSize[0] + 2.0 * s),
                                 static_cast<float>(c.mCellSize[1] + 2.0 * s));
        cellLefts.push_back(penX);
        penX += c.mCellSize[0] + 2.0 * s + 1.0;
        if ((i + 1) % columns == 0 || i + 1 == records.size()) {
            atlasWidth = std::max(atlasWidth, std::ceil(penX));
            atlasHeight += std::ceil(rowHeight + 1.0);
            penX = 0.0;
            penY += rowHeight + 1.0;
        }
    }
    if (records.empty()) {
        *atlas = new ImageDataS(nullptr, 0, 0, 0, true);
        return 1;
    }
    // Both ways: a size below zero would wrap to a vast one as unsigned.
    if (!(atlasWidth >= 0.0 && atlasHeight >= 0.0 && atlasWidth <= kMaxTemplateTextureSize &&
          atlasHeight <= kMaxTemplateTextureSize)) {
        JWLogError("TextBuilder(gpu): atlas %.0fx%.0f larger than %d", atlasWidth, atlasHeight,
                   kMaxTemplateTextureSize);
        return -1;
    }
    const int width = static_cast<int>(atlasWidth);
    const int height = static_cast<int>(atlasHeight);

    // A character whose tile the font keeps is laid from it. Another one
    // FreeType can draw is drawn straight into the atlas, and its pixels
    // kept as a tile when nothing else had drawn where it did; the rest are
    // drawn into a tile first.
    std::unique_ptr<ImageDataS> image(new ImageDataS(nullptr, static_cast<uint32_t>(width),
                                                     static_cast<uint32_t>(height),
                                                     static_cast<uint32_t>(width) * 4, true));
    uint32_t* atlasPixels = reinterpret_cast<uint32_t*>(image->mData);
    TextGlyphCache& cache = face->glyphCache();
    TextCoverage stroker(nullptr, 0, 0);
    std::vector<uint32_t> scratch;
    TextImage strokeScratch;
    // [left, top, right, bottom) of the pixels each character so far may
    // have drawn.
    struct Drawn {
        int box[4];
    };
    std::vector<Drawn> drawn;
    drawn.reserve(records.size());
    auto overlapsDrawn = [&](const int box[4]) {
        for (const Drawn& d : drawn) {
            if (box[0] < d.box[2] && d.box[0] < box[2] && box[1] < d.box[3] && d.box[1] < box[3]) {
                return true;
            }
        }
        return false;
    };
    auto placeDrawnTile = [&](const TextGlyphCache::Tile& tile, int x, int y) {
        placeTile(tile, x, y, *image);
        if (!tile.pixels.empty()) {
            drawn.push_back(
                Drawn{{x + tile.left, y + tile.top, x + tile.left + tile.width, y + tile.top + tile.height}});
        }
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const CharacterData& c = *cellCharacters[i];
        const double cellX = cellLefts[i];
        const double cellY = rowTops[i / columns];
        const double pixelX = std::floor(cellX);
        const double pixelY = std::floor(cellY);
        const std::string drawnText =
            c.mMirror != 0 ? textUtf8(c.mMirror) : std::string(c.mText, c.mByteLength);
        const std::string outlinesKey =
            TextGlyphCache::outlinesKey(drawnText.data(), drawnText.size(), fontSize, vertical(), s);
        TextGlyphCache::Outlines* outlines = cache.findOutlines(outlinesKey);
        // Outlines made just now have no tile yet.
        const bool madeNow = !outlines;
        if (!outlines) {
            TextGlyphCache::Outlines made;
            made.fillable = TextCoverage::makeShape(c.mPath, made.fill);
            made.strokable = s >= 0.1 && made.fillable && stroker.makeStroke(made.fill, s, made.stroke);
            outlines = &cache.keepOutlines(outlinesKey, std::move(made));
        }
        const TextGlyphCache::TileKey tileKey{outlines->id, cellX - pixelX, cellY - pixelY};
        const TextGlyphCache::Tile* tile = madeNow ? nullptr : cache.findTile(tileKey);
        if (!tile && outlines->fillable && (s < 0.1 || outlines->strokable)) {
            TextCoverage coverage(atlasPixels, width, height);
            const double x = cellX + s;
            const double y = cellY + s;
            const bool filled = coverage.fill(outlines->fill, x, y);
            if (filled && (s < 0.1 || coverage.stroke(outlines->stroke, x, y))) {
                const Drawn box{{coverage.touchedLeft(), coverage.touchedTop(), coverage.touchedRight(),
                                 coverage.touchedBottom()}};
                if (box.box[0] >= box.box[2]) {
                    cache.keepTile(tileKey, TextGlyphCache::Tile());
                    continue;
                }
                // Kept only when these pixels are the character's alone and
                // none was cut off at the atlas's edges.
                if (box.box[0] > 0 && box.box[1] > 0 && box.box[2] < width && box.box[3] < height &&
                    !overlapsDrawn(box.box)) {
                    TextGlyphCache::Tile made;
                    made.left = box.box[0] - static_cast<int>(pixelX);
                    made.top = box.box[1] - static_cast<int>(pixelY);
                    made.width = box.box[2] - box.box[0];
                    made.height = box.box[3] - box.box[1];
                    made.pixels.resize(static_cast<size_t>(made.width) * made.height);
                    for (int row = 0; row < made.height; ++row) {
                        std::memcpy(&made.pixels[static_cast<size_t>(row) * made.width],
                                    atlasPixels + static_cast<size_t>(box.box[1] + row) * width + box.box[0],
                                    made.width * sizeof(uint32_t));
                    }
                    cache.keepTile(tileKey, std::move(made));
                }
                drawn.push_back(box);
                continue;
            }
            // FreeType refused the fill, or the stroke after the fill: what
            // is left is drawn as for a character it cannot take, and not
            // kept.
            drawn.push_back(Drawn{{coverage.touchedLeft(), coverage.touchedTop(), coverage.touchedRight(),
                                   coverage.touchedBottom()}});
            TextGlyphCache::Tile rest;
            if (!drawTile(c, *outlines, s, tileKey.fx, tileKey.fy, !filled, scratch, strokeScratch, rest)) {
                return -1;
            }
            placeDrawnTile(rest, static_cast<int>(pixelX), static_cast<int>(pixelY));
            continue;
        }
        if (!tile) {
            TextGlyphCache::Tile made;
            if (!drawTile(c, *outlines, s, tileKey.fx, tileKey.fy, true, scratch, strokeScratch, made)) {
                return -1;
            }
            tile = &cache.keepTile(tileKey, std::move(made));
        }
        placeDrawnTile(*tile, static_cast<int>(pixelX), static_cast<int>(pixelY));
    }
    *atlas = image.release();
    return 1;
}

TextBuilder::ImageDataS* TextBuilder::cacheTextureAndLayout(std::vector<LayoutData>& records) {
    std::unique_ptr<TextFontFace> loadedHere;
    TextFontFace* face = acquireFace(loadedHere);
    if (!face) {
        return nullptr;
    }
    std::unique_ptr<ImageDataS> atlas;
    const int result = shrinkToFit([&](float size, float characterSpace, float lineSpace, float strokeWidth) {
        atlas.reset();
        ImageDataS* made = nullptr;
        const int attempt =
            cacheTextureAndLayout(face, &made, records, size, characterSpace, lineSpace, strokeWidth);
        atlas.reset(made);
        return attempt;
    });
    loadedHere.reset();
    if (result != 1) {
        return nullptr;
    }
    return atlas.release();
}

bool TextBuilder::layoutWithAnim(std::vector<LayoutData>& records, const std::vector<AnimationData>& animation) {
    if (records.empty()) {
        JWLogWarn("layout_datas empty");
        return false;
    }
    const AnimationData none;
    auto animationOf = [&](size_t i) -> const AnimationData& {
        return i < animation.size() ? animation[i] : none;
    };
    const std::vector<linData> lineList = lines(records);
    double ax = 0.0;
    double ay = 0.0;
    for (size_t li = 0; li < lineList.size(); ++li) {
        const linData& l = lineList[li];
        if (li > 0) {
            double mx = 0.0;
            double my = 0.0;
            for (size_t i = l.start; i < l.start + l.count; ++i) {
                mx += animationOf(i).mLineSpacing.x;
                my += animationOf(i).mLineSpacing.y;
            }
            mx /= static_cast<double>(l.count);
            my /= static_cast<double>(l.count);
            if (vertical()) {
                std::swap(mx, my);
            }
            ax += mx;
            ay += my;
        }
        // Tracking moves cells from the left, in the order they are drawn;
        // the animators' own order is the records', as the text was typed.
        std::vector<size_t> visual(l.count);
        for (size_t k = 0; k < l.count; ++k) {
            visual[k] = l.start + k;
        }
        std::stable_sort(visual.begin(), visual.end(), [&records](size_t a, size_t b) {
            return records[a].mVisualIndex < records[b].mVisualIndex;
        });
        double pen = ax;
        for (size_t k = 0; k < l.count; ++k) {
            LayoutData& record = records[visual[k]];
            const Vec2& tracking = animationOf(visual[k]).mTracking;
            // Tracking x moves the character and all after it; y only those after.
            const double tx = k == 0 ? 0.0 : tracking.x;
            const double ty = tracking.y;
            record.mAnimatedRect = record.mLayoutRect;
            record.mAnimatedRect.x = static_cast<float>(record.mLayoutRect.x + pen + tx);
            record.mAnimatedRect.y = static_cast<float>(record.mLayoutRect.y + ay);
            pen += tx + ty;
        }
    }
    alignLines(records, lineList, true);
    return true;
}

} // namespace Core
} // namespace Orvane
