#pragma once

namespace Orvane {
namespace Core {

// Integer interval [start, start + size).
class Range {
public:
    int start;
    int size;

    // Unbounded: start 0 and the largest int as size; otherwise empty at 0.
    explicit Range(bool unbounded = false);
    explicit Range(int vstart) : start(vstart), size(0) {}
    Range(int vstart, int vsize) : start(vstart), size(vsize) {}
    Range(const Range& other) = default;
    Range& operator=(const Range& other) = default;

    int getStart() const { return start; }
    void setStart(int v) { start = v; }
    int getSize() const { return size; }
    void setSize(int v) { size = v; }
    int getEnd() const { return start + size; }
};

} // namespace Core
} // namespace Orvane
