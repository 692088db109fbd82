#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvane {
namespace Core {

class GLShader;

// What selects a mosaic program: the cell shape, the transition kind and
// whether the transition edge is feathered.
struct MosaicRenderParam {
    int32_t shapeType = 1;
    int32_t transitionType = 1;
    bool feathered = false;

    bool operator==(const MosaicRenderParam& other) const {
        return shapeType == other.shapeType && transitionType == other.transitionType &&
               feathered == other.feathered;
    }
};

// Assembles the mosaic's fragment shader from pieces for a key and keeps
// one program per key seen, so switching back and forth does not relink.
class MosaicShaderManager {
public:
    MosaicShaderManager() = default;
    MosaicShaderManager(const MosaicShaderManager&) = delete;
    MosaicShaderManager& operator=(const MosaicShaderManager&) = delete;
    ~MosaicShaderManager();

    // The cached program of the key, built and cached on first use.
    GLShader* getShader(const MosaicRenderParam& key);
    std::unique_ptr<GLShader> createShader(const MosaicRenderParam& key) const;
    void purgeAllShaders();
    size_t size() const { return mShaders.size(); }

    static std::string fragmentSource(const MosaicRenderParam& key);

private:
    std::vector<std::pair<MosaicRenderParam, std::unique_ptr<GLShader>>> mShaders;
};

} // namespace Core
} // namespace Orvane
