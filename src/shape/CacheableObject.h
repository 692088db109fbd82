#pragma once

namespace Orvane {
namespace Core {

// Base of every geometry object: a dirty flag guarding lazily rebuilt data.
// Writers call markDirty(); readers call updateCache() before touching the
// derived data.
class CacheableObject {
public:
    CacheableObject() = default;
    virtual ~CacheableObject() = default;

    // Rebuilds the derived data; nothing to rebuild in the base.
    virtual void cache() {}

    void markDirty() { mDirty = true; }
    void markDirty(bool dirty) { mDirty = dirty; }
    bool isDirty() const { return mDirty; }

    // Runs cache() when dirty and clears the flag; true when it rebuilt.
    bool updateCache();

protected:
    bool mDirty = true;
};

} // namespace Core
} // namespace Orvane
