#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/TextCoverage.h"
#include "text/TextPath.h"

namespace Orvane {
namespace Core {

// What one font face has shaped and rasterised, kept for the next layout: a text
// rebuilt after a change mostly holds characters already drawn at the same
// size and stroke, often at the same place. Everything is keyed by exactly
// what decides it, so a hit gives the very pixels a fresh rendering would.
// Each part is emptied when it outgrows its bound. Used by one thread.
class TextGlyphCache {
public:
    // A character's outline and first advance at one size.
    struct Shaped {
        TextPath outline;
        double advance = 0.0;
    };
    // A character's outlines in FreeType's form at one size, direction and
    // stroke width; a flag is false where the rasteriser cannot take it.
    struct Outlines {
        TextCoverage::Shape fill;
        TextCoverage::Shape stroke;
        bool fillable = false;
        bool strokable = false;
        // Never the same for two kept outlines of a cache.
        uint64_t id = 0;
    };
    // A character's atlas pixels at one place within a pixel: words as the
    // atlas holds them, `width` x `height` from (left, top) relative to the
    // pixel the cell starts in. Empty for a character without ink.
    struct Tile {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
    };

    // Keys: the character's bytes and the exact values that decide the result.
    static std::string shapedKey(const char* text, size_t length, float size);
    static std::string outlinesKey(const char* text, size_t length, float size, bool vertical, double stroke);
    // A tile: the outlines drawn and where the cell starts within its
    // pixel (fx, fy in [0, 1)).
    struct TileKey {
        uint64_t outlines;
        double fx;
        double fy;
        bool operator==(const TileKey& other) const {
            return outlines == other.outlines && fx == other.fx && fy == other.fy;
        }
    };

    // Null when not held.
    const Shaped* findShaped(const std::string& key) const;
    const Shaped& keepShaped(const std::string& key, Shaped shaped);
    Outlines* findOutlines(const std::string& key);
    Outlines& keepOutlines(const std::string& key, Outlines outlines);
    const Tile* findTile(const TileKey& key) const;
    const Tile& keepTile(const TileKey& key, Tile tile);

private:
    struct TileKeyHash {
        size_t operator()(const TileKey& key) const;
    };

    std::unordered_map<std::string, Shaped> mShaped;
    std::unordered_map<std::string, Outlines> mOutlines;
    std::unordered_map<TileKey, Tile, TileKeyHash> mTiles;
    uint64_t mNextOutlinesId = 1;
    size_t mTileBytes = 0;
};

} // namespace Core
} // namespace Orvane
