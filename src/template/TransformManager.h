#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

class RenderLayer;

// One layer's transform over time: a table from frame index to anchor,
// position, scale, rotation and opacity, with the matrices in composition
// coordinates (origin top-left, y down: the AE matrix) and in the centred GL
// convention of a frame (the GL matrix). Frame f is stored under the key
// f - startIndex().
class TransformManager {
public:
    class TransformData {
    public:
        TransformData();
        // What reading one entry met, for the layer to tell.
        struct ReadNotes {
            // An opacity "t" outside 0..1, as written.
            std::optional<double> heldOpacity;
            // Each member of another form, ignored: its letter and value.
            std::vector<std::pair<char, std::string>> skipped;
        };
        // The defaults, then the members "a", "p", "s", "r" and "t" of the
        // object in their order (a later duplicate wins; malformed ones are
        // ignored). An opacity "t" outside 0..1 is held to it. Both are
        // written into *notes when that is given.
        explicit TransformData(const rapidjson::Value& object, ReadNotes* notes = nullptr);
        TransformData(const TransformData& other) = default;
        TransformData& operator=(const TransformData&) = delete;
        ~TransformData() = default;

        void setAnchor(const Vec3& anchor);
        void setPosition(const Vec3& position);
        void setScale(const Vec3& scale);
        // Degrees.
        void setRotation(const Vec3& degrees);
        void setAlpha(float alpha);

        const Vec3& anchor() const { return mAnchor; }
        const Vec3& position() const { return mPosition; }
        const Vec3& scale() const { return mScale; }
        // Degrees.
        Vec3 rotation() const;
        Quaternion quaternion() const;
        float alpha() const { return mAlpha; }

        // Marks the cached matrices out of date; with now, frees them at once.
        void resetTransformCache(bool now);
        // T(position)·R·S(scale)·T(-anchor); the 3D form is cached.
        Mat4 aeTransform(bool is2D);
        // The AE matrix re-expressed for a w x h frame; the 3D form is cached
        // together with the frame size it was made for.
        Mat4 transform(float w, float h, bool is2D);

    private:
        void setDirty();
        Mat4 compose2D() const;

        bool mCacheDirty = true;
        Vec3 mAnchor;
        Vec3 mPosition;
        Vec3 mScale;
        Vec3 mRotation; // radians
        float mAlpha = 1.0f;
        std::optional<Mat4> mGLTransform;
        std::optional<Mat4> mAETransform;
        float mGLWidth = 0.0f;
        float mGLHeight = 0.0f;
    };

    using TransformMap = std::map<long long, std::unique_ptr<TransformData>>;

    TransformManager();
    TransformManager(const TransformManager& other);
    TransformManager& operator=(const TransformManager&) = delete;
    virtual ~TransformManager();

    // C·m·C^-1 with C = Mat4::getAEToGLConversionMatrix(w, h).
    static Mat4 ConvertCoordinateFrom2DTo3D(const Mat4& m, float w, float h);
    // C^-1·m·C, the inverse conversion.
    static Mat4 ConvertCoordinateFrom3DTo2D(const Mat4& m, float w, float h);

    void clear();
    void unprepare();
    // Replaces the table: an object becomes the entry of key 0, an array one
    // entry per element; anything else leaves the table empty. The layer is
    // not used.
    void load(const rapidjson::Value& value, RenderLayer* layer);
    // Reads a data file through the file codec; the table changes only when
    // the file parses to an array.
    void load(const std::string& path, RenderLayer* layer);
    // The opacities the last load held to 0..1: how many entries, and the
    // first one as written (an opacity of 50 would blow colours out).
    struct HeldOpacity {
        size_t entries = 0;
        double first = 0.0;
    };
    const HeldOpacity& heldOpacity() const { return mHeldOpacity; }
    // The members the last load ignored, one record a letter in the order
    // met: how many entries had one, and the first value as written.
    struct SkippedKey {
        char key = 0;
        std::string first;
        size_t entries = 0;
    };
    const std::vector<SkippedKey>& skippedKeys() const { return mSkippedKeys; }
    // Replaces entries from frame on: array element i at frame + i, or an
    // object at frame.
    void loadNewData(const rapidjson::Value& value, long long frame);

    // The table may be changed through the reference: counts as a change.
    TransformMap& transforms() {
        changed();
        return mTransforms;
    }
    const TransformMap& transforms() const { return mTransforms; }
    long long startIndex() const { return mStartIndex; }
    void setStartIndex(long long index) {
        mStartIndex = index;
        changed();
    }
    // Raised by every change of any table's matrices (values, frames, start
    // index, anchor offset); world matrices kept elsewhere are made from them.
    static uint64_t revision();

    void setAnchorOffset(const Vec3& offset);
    void removeAnchorOffsetFrameData(const Vec3& offset);

    TransformData* createDataAtTime(long long frame);
    void setAnchorAtTime(const Vec3& anchor, long long frame);
    void setPositionAtTime(const Vec3& position, long long frame);
    void setScaleAtTime(const Vec3& scale, long long frame);
    void setRotationAtTime(const Vec3& degrees, long long frame);
    void setAlphaAtTime(float alpha, long long frame);

    Vec3 anchor(long long frame);
    Vec3 position(long long frame);
    Vec3 scale(long long frame);
    Vec3 rotation(long long frame); // degrees
    float alpha(long long frame);
    Mat4 aetransform(long long frame, bool is2D);
    Mat4 aetransformWithAnchorOffset(long long frame, bool is2D);
    Mat4 transform(long long frame, float w, float h, bool is2D);
    Mat4 transformWithAnchorOffset(long long frame, float w, float h, bool is2D);

    static const Mat4 mIdentity;

private:
    // Finds the entries around a frame: exact (or clamped) hit in first with
    // second null, or the two entries to interpolate with t.
    struct Lookup {
        TransformData* first = nullptr;
        TransformData* second = nullptr;
        float t = 0.0f;
    };
    bool lookup(long long frame, Lookup& out);
    static void changed();

    Mat4 mAnchorOffsetMatrix;
    long long mStartIndex = 0;
    TransformMap mTransforms;
    HeldOpacity mHeldOpacity;
    std::vector<SkippedKey> mSkippedKeys;
};

} // namespace Core
} // namespace Orvane
