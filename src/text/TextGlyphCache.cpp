/*
 * Keeps shaped characters, rasteriser outlines and finished tiles in three separate maps, each
 * bounded by being emptied whole. The first two are looked up by byte-string keys; tiles hang on
 * the id that keepOutlines() gives an outline, so outlines must be kept before their tiles. A keep
 * call may empty its map, which ends the life of pointers and references got from that map
 * earlier.
 */
#include "text/TextGlyphCache.h"

#include <cstring>
#include <utility>

namespace Orvane {
namespace Core {

namespace {

// Bounds past which a part starts afresh: a thousand characters' outlines
// (a few MiB), and tiles of up to 4 MiB (about four atlases of 200 stroked
// 40-pixel characters, each at its own place within a pixel).
constexpr size_t kMaxShaped = 1024;
constexpr size_t kMaxOutlines = 1024;
constexpr size_t kMaxTileBytes = 4u << 20;

template <typename T> void appendBytes(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

} // namespace

std::string TextGlyphCache::shapedKey(const char* text, size_t length, float size) {
    std::string key;
    appendBytes(key, size);
    key.append(text, length);
    return key;
}

// The values of fixed size come first and the text last, so two different sets of inputs cannot
// run together into the same key.
std::string TextGlyphCache::outlinesKey(const char* text, size_t length, float size, bool vertical,
                                        double stroke) {
    std::string key;
    appendBytes(key, size);
    appendBytes(key, stroke);
    key.push_back(vertical ? 'v' : 'h');
    key.append(text, length);
    return key;
}

// Multiplying between the XORs makes the order of fx and fy count; the final shift folds high bits
// into the low ones.
size_t TextGlyphCache::TileKeyHash::operator()(const TileKey& key) const {
    uint64_t fx = 0;
    uint64_t fy = 0;
    std::memcpy(&fx, &key.fx, sizeof fx);
    std::memcpy(&fy, &key.fy, sizeof fy);
    uint64_t h = key.outlines * 0x9E3779B97F4A7C15ull;
    h = (h ^ fx) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ fy) * 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 31));
}

const TextGlyphCache::Shaped* TextGlyphCache::findShaped(const std::string& key) const {
    const auto found = mShaped.find(key);
    return found == mShaped.end() ? nullptr : &found->second;
}

const TextGlyphCache::Shaped& TextGlyphCache::keepShaped(const std::string& key, Shaped shaped) {
    if (mShaped.size() >= kMaxShaped) {
        mShaped.clear();
    }
    return mShaped[key] = std::move(shaped);
}

TextGlyphCache::Outlines* TextGlyphCache::findOutlines(const std::string& key) {
    const auto found = mOutlines.find(key);
    return found == mOutlines.end() ? nullptr : &found->second;
}

TextGlyphCache::Outlines& TextGlyphCache::keepOutlines(const std::string& key, Outlines outlines) {
    if (mOutlines.size() >= kMaxOutlines) {
        mOutlines.clear();
    }
    // Ids go on counting after the map is emptied, so tiles of dropped outlines cannot match new
    // ones.
    outlines.id = mNextOutlinesId++;
    return mOutlines[key] = std::move(outlines);
}

const TextGlyphCache::Tile* TextGlyphCache::findTile(const TileKey& key) const {
    const auto found = mTiles.find(key);
    return found == mTiles.end() ? nullptr : &found->second;
}

const TextGlyphCache::Tile& TextGlyphCache::keepTile(const TileKey& key, Tile tile) {
    const auto found = mTiles.find(key);
    // Returning the held tile keeps its bytes from being counted twice.
    if (found != mTiles.end()) {
        return found->second;
    }
    // The fixed part is counted too, so tiles without ink also use up the bound.
    const size_t bytes = tile.pixels.size() * sizeof(uint32_t) + sizeof(TileKey) + sizeof(Tile);
    // A tile larger than the whole bound is still kept, alone, until the next new one empties the
    // map.
    if (mTileBytes + bytes > kMaxTileBytes) {
        mTiles.clear();
        mTileBytes = 0;
    }
    mTileBytes += bytes;
    return mTiles.emplace(key, std::move(tile)).first->second;
}

} // namespace Core
} // namespace Orvane
