#pragma once

#include <vector>

#include "composition/layers/RenderNullLayer.h"
#include "foundation/Mat4.h"

namespace Orvane {
namespace Core {

// A null layer that gives a composition's 3D layers their projection and,
// through its world transform, their view. The film is the composition's
// size; angles are degrees.
class RenderCameraLayer : public RenderNullLayer {
public:
    explicit RenderCameraLayer(RenderComp* comp);
    RenderCameraLayer(const RenderCameraLayer& other);
    ~RenderCameraLayer() override;

    // Layer part, then the film size of the composition and the focal length
    // of the frame.
    void prepareForFrame(const TimeUnit& time) override;
    // Layer keys, then "focal" (a number or the name of a data file).
    void loadFromJson(const rapidjson::Value& value, Config* config) override;

    void setFilmSize(int width, int height, bool update);
    int getFilmWidth() const { return mFilmWidth; }
    int getFilmHeight() const { return mFilmHeight; }
    float getAspect() const { return mAspect; }
    void setAspect(float aspect, bool update);
    float getFov() const { return mFov; }
    void setFov(float degrees, bool update);
    float getNear() const { return mNear; }
    float getFar() const { return mFar; }
    void setNearFar(float zNear, float zFar, bool update);
    void setFocalLength(float focal, bool update);
    float getFocalLength() const;
    const std::vector<float>& focalValues() const { return mFocalValues; }
    const Mat4& getProjectionMatrix() const { return mProjection; }
    void updateProjectionMatrix();

private:
    Mat4 mProjection;
    float mFov = 45.0f;
    float mNear = 1.0f;
    float mFar = 200000.0f;
    float mAspect = 1.7777778f;
    int mFilmWidth = 1920;
    int mFilmHeight = 1080;
    std::vector<float> mFocalValues;
    float mFocalLength = 0.0f;
};

} // namespace Core
} // namespace Orvane
