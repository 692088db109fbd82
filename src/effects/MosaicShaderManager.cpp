/*
 * Assembles mosaic fragment shaders from blocks of GLSL text and keeps one built program per key.
 * getShader is the way in: it returns the stored program for an equal key or has createShader
 * compile the text from fragmentSource. The key selects the feathered or plain transitions, the
 * transition called and the cell shape. The blocks are joined in a fixed order because GLSL needs
 * a function declared before its use: transitions, dissolve, mosaicColor, cells, shape, then main.
 */
#include "effects/MosaicShaderManager.h"

#include "effects/EffectVertexShaders.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Shared declarations and helpers for every variant. fastPercentFilter gives 1 when value is
// strictly below percent, so (0.3, 0.5) gives 1 and (0.5, 0.5) gives 0. projectLength is the
// distance of P from the line through P0 and P1, which must differ or the division is by zero.
// rand and rand2 use separate seeds, so changing the dissolve seed leaves the choice of cell sizes
// alone.
const char* const kMosaicHeader =
    "uniform sampler2D videoTexture;\n"
    "uniform float fadePercent;\n"
    "uniform float sizeRandomSeed;\n"
    "uniform float dissolveRandomSeed;\n"
    "uniform float dissolveTransitionPercent;\n"
    "uniform float linearTransitionAngle;\n"
    "uniform vec2 linearTransitionStartPoint;\n"
    "uniform vec4 linearTransitionCorner;\n"
    "uniform float maxSideLength;\n"
    "uniform float sizeLevel;\n"
    "uniform float sizeRandomLimit;\n"
    "uniform float dissolveFeather;\n"
    "uniform float useAlpha;\n"
    "uniform vec2 normalBlockSize;\n"
    "uniform vec2 maxBlockSize;\n"
    "uniform vec2 texSize;\n"
    "uniform float affectPercent;\n"
    "uniform float invertAffect;\n"
    "uniform vec4 customColor1;\n"
    "uniform vec4 customColor2;\n"
    "uniform vec4 customColor3;\n"
    "varying vec2 uv;\n"
    "struct MosicSample {\n"
    "    vec2 texCoord;\n"
    "    vec2 colorCoord;\n"
    "    vec2 gridId;\n"
    "    vec4 color;\n"
    "    vec2 center;\n"
    "    vec2 size;\n"
    "};\n"
    "float nrand(vec2 n) {\n"
    "    return fract(sin(dot(n, vec2(12.9898, 78.233))) * 43758.5453);\n"
    "}\n"
    "float rand(vec2 c) {\n"
    "    return nrand(c + 0.07 * fract(0.12 * sizeRandomSeed));\n"
    "}\n"
    "float rand2(vec2 c) {\n"
    "    return nrand(c + 0.07 * fract(0.34 * dissolveRandomSeed));\n"
    "}\n"
    "float fastPercentFilter(float value, float percent) {\n"
    "    return 1.0 - step(percent, value);\n"
    "}\n"
    "vec2 restrainPosition(vec2 p) {\n"
    "    return clamp(p, vec2(1.0), texSize - 1.0);\n"
    "}\n"
    "float projectLength(vec2 P, vec2 P0, vec2 P1) {\n"
    "    vec2 d = P1 - P0;\n"
    "    vec2 v = P - P0;\n"
    "    return abs(d.x * v.y - d.y * v.x) / length(d);\n"
    "}\n"
    "mat2 rotate(float a) {\n"
    "    return mat2(cos(a), -sin(a), sin(a), cos(a));\n"
    "}\n"
    "vec4 swapChannels(vec4 c) {\n"
    "    return c;\n"
    "}\n"
    "vec4 uniformColor(MosicSample m) {\n"
    "    return swapChannels(texture2D(videoTexture, m.colorCoord / texSize));\n"
    "}\n"
    "vec2 transitionDirection() {\n"
    "    return rotate(-linearTransitionAngle) * vec2(0.0, 1.0);\n"
    "}\n"
    "float linearMaxDistance(vec2 on) {\n"
    "    return projectLength(linearTransitionCorner.xy, vec2(0.0), on) +\n"
    "           projectLength(linearTransitionCorner.zw, vec2(0.0), on);\n"
    "}\n";

// Hard-edged variants that test each cell's centre, so a cell appears or vanishes whole. RadioOut
// keeps cells whose distance ratio is below the percent, so they spread from the middle; RadioIn
// keeps those at or above 1 - percent, so 0.3 shows only ratios from 0.7 outward. The function
// names must match those in kFeatheredTransitions, because dissolve calls them by name.
const char* const kPlainTransitions =
    "void dissolveTransitionLinear(inout MosicSample m) {\n"
    "    vec2 on = transitionDirection();\n"
    "    float d = projectLength(m.center, linearTransitionStartPoint, linearTransitionStartPoint + on) /\n"
    "              linearMaxDistance(on);\n"
    "    m.color.a *= fastPercentFilter(dissolveTransitionPercent, d);\n"
    "}\n"
    "void dissolveTransitionRadioOut(inout MosicSample m) {\n"
    "    float d = distance(m.center, texSize * 0.5) / maxSideLength;\n"
    "    m.color.a *= fastPercentFilter(dissolveTransitionPercent, d);\n"
    "}\n"
    "void dissolveTransitionRadioIn(inout MosicSample m) {\n"
    "    float d = distance(m.center, texSize * 0.5) / maxSideLength;\n"
    "    m.color.a *= 1.0 - fastPercentFilter(1.0 - dissolveTransitionPercent, d);\n"
    "}\n";

// Each cell switches at its own moment: o becomes 1 once the progress minus its distance exceeds a
// random share of g. Dividing by distance plus feather lets even the farthest cell finish: with a
// maximum of 900 and a feather of 100, g is 0.1 and the farthest d is 0.9, so at percent 1 the
// remaining 0.1 exceeds any random value below 1 times 0.1.
const char* const kFeatheredTransitions =
    "void dissolveTransitionLinear(inout MosicSample m) {\n"
    "    vec2 on = transitionDirection();\n"
    "    float maxDist = linearMaxDistance(on);\n"
    "    float g = dissolveFeather / (maxDist + dissolveFeather);\n"
    "    float d = projectLength(m.center, linearTransitionStartPoint, linearTransitionStartPoint + on) /\n"
    "              (maxDist + dissolveFeather);\n"
    "    float o = fastPercentFilter(rand2(m.center) * g, dissolveTransitionPercent - d);\n"
    "    m.color.a *= 1.0 - o;\n"
    "}\n"
    "void dissolveTransitionRadioOut(inout MosicSample m) {\n"
    "    float g = dissolveFeather / (maxSideLength + dissolveFeather);\n"
    "    float d = distance(m.center, texSize * 0.5) / (maxSideLength + dissolveFeather);\n"
    "    float o = fastPercentFilter(rand2(m.center) * g, dissolveTransitionPercent - d);\n"
    "    m.color.a *= 1.0 - o;\n"
    "}\n"
    "void dissolveTransitionRadioIn(inout MosicSample m) {\n"
    "    float g = dissolveFeather / (maxSideLength + dissolveFeather);\n"
    "    float d = distance(m.center, texSize * 0.5) / (maxSideLength + dissolveFeather);\n"
    "    float o = fastPercentFilter(rand2(m.center) * g, (1.0 - dissolveTransitionPercent) - d);\n"
    "    m.color.a *= o;\n"
    "}\n";

// The colour is sampled first because dissolve only scales the alpha already in m.color; in the
// other order the sample would overwrite the result.
const char* const kMosaicColor = "vec4 mosaicColor(MosicSample m) {\n"
                                 "    m.color = uniformColor(m);\n"
                                 "    dissolve(m);\n"
                                 "    return m.color;\n"
                                 "}\n";

// A cell of size s around p; the level keeps grid ids of sizes apart.
const char* const kCellFunction = "MosicSample cellOf(vec2 p, vec2 s, float level) {\n"
                                  "    MosicSample m;\n"
                                  "    vec2 offset = mod(p, s);\n"
                                  "    vec2 point = p - offset + s * 0.5;\n"
                                  "    m.texCoord = p;\n"
                                  "    m.colorCoord = point;\n"
                                  "    m.center = restrainPosition(point);\n"
                                  "    m.size = s;\n"
                                  "    m.gridId = floor(p / s) * pow(10.0, level);\n"
                                  "    m.color = vec4(0.0);\n"
                                  "    return m;\n"
                                  "}\n"
                                  "MosicSample chooseCell(vec2 p) {\n"
                                  "    MosicSample m = cellOf(p, normalBlockSize, sizeLevel);\n"
                                  "    float r = rand(floor(p / maxBlockSize) * pow(10.0, sizeLevel));\n"
                                  "    if (sizeRandomLimit > 0.0 && r < sizeRandomLimit) {\n"
                                  "        for (int k = 0; k < 5; ++k) {\n"
                                  "            if (float(k) >= sizeLevel) break;\n"
                                  "            MosicSample c = cellOf(p, maxBlockSize / pow(2.0, float(k)), "
                                  "sizeLevel - float(k));\n"
                                  "            if (rand(c.gridId) >= 0.5) {\n"
                                  "                m = c;\n"
                                  "                break;\n"
                                  "            }\n"
                                  "        }\n"
                                  "    }\n"
                                  "    return m;\n"
                                  "}\n";

// Every pixel of a square cell samples the same colorCoord, which gives the block its flat colour.
const char* const kSquareFunction = "vec4 getSquareColor(vec2 p) {\n"
                                    "    return mosaicColor(chooseCell(p));\n"
                                    "}\n";

// Shears the plane, picks a cell there and splits it along its diagonal into two triangles, each
// with its own sample point. With 40 x 40 blocks the shear is 0.5, so p (10, 20) becomes q (20,
// 20); it falls in the second half, whose point (27, 15) shears back to (19.5, 15). The way back
// uses the cell's own size, so normalBlockSize must have the proportions of maxBlockSize. The
// halves have different centres and so dissolve separately.
const char* const kTriangleFunction =
    "vec4 getTriangleColor(vec2 p) {\n"
    "    float shear = maxBlockSize.x * 0.5 / maxBlockSize.y;\n"
    "    vec2 q = vec2(p.x + shear * p.y, p.y);\n"
    "    MosicSample m = chooseCell(q);\n"
    "    vec2 s = m.size;\n"
    "    vec2 o = mod(q, s);\n"
    "    vec2 point = o.x / o.y < s.x / s.y ? vec2(0.32 * s.x, 0.625 * s.y) : vec2(0.675 * s.x, 0.375 * s.y);\n"
    "    vec2 c = q - o + point;\n"
    "    m.colorCoord = vec2(c.x - s.x * 0.5 / s.y * c.y, c.y);\n"
    "    m.center = restrainPosition(m.colorCoord);\n"
    "    return mosaicColor(m);\n"
    "}\n";

} // namespace

MosaicShaderManager::~MosaicShaderManager() = default;

std::string MosaicShaderManager::fragmentSource(const MosaicRenderParam& key) {
    std::string s = kMosaicHeader;
    // Exactly one of the two sets may be added, since both define the same functions.
    s += key.feathered ? kFeatheredTransitions : kPlainTransitions;
    s += "void dissolve(inout MosicSample m) {\n";
    // Drops a cell when its random value is below fadePercent, so 0.25 removes about a quarter of
    // them. The value depends on the centre and the seed, so a dropped cell stays dropped as the
    // percent rises.
    s += "    m.color.a *= 1.0 - fastPercentFilter(rand2(m.center), fadePercent);\n";
    switch (key.transitionType) {
    case 1:
        s += "    dissolveTransitionLinear(m);\n";
        break;
    case 2:
        s += "    dissolveTransitionRadioIn(m);\n";
        break;
    case 3:
        s += "    dissolveTransitionRadioOut(m);\n";
        break;
    // Other types add no transition, leaving the random fade alone to decide which cells show.
    default:
        break;
    }
    s += "}\n";
    s += kMosaicColor;
    // Other shapes get no cell code here and no mosaic step in main, so only the base colour is
    // output. Both checks must accept the same shapes, or main would call a function that was
    // never added.
    if (key.shapeType == 1 || key.shapeType == 2) {
        // chooseCell first draws one random value per largest block to decide whether its size
        // varies, then tries cells from maxBlockSize downward, halving each time and taking each
        // with a chance of about one half. At sizeLevel 3 it tries full, half and quarter size,
        // and falls back to normalBlockSize. In cellOf, x 37 with size 16 has offset 5, centre 40
        // and grid number 2. The loop has a constant bound with a break because GLSL ES 1.00 does
        // not allow a uniform as the limit.
        s += kCellFunction;
        s += key.shapeType == 1 ? kSquareFunction : kTriangleFunction;
    }
    s += "void main() {\n";
    s += "    vec4 texColor = texture2D(videoTexture, uv);\n";
    // useAlpha 0 puts the input behind the mosaic and 1 puts transparent black there; this is what
    // shows where a cell has dissolved.
    s += "    vec4 outColor = mix(texColor, vec4(0.0), useAlpha);\n";
    if (key.shapeType == 1 || key.shapeType == 2) {
        // Cells are computed in whole pixels of texSize, the unit of the block sizes, and not in 0
        // to 1 coordinates.
        s += "    vec2 p = floor(uv * texSize);\n";
        s += key.shapeType == 1 ? "    vec4 m = getSquareColor(p);\n" : "    vec4 m = getTriangleColor(p);\n";
        // The cell's alpha is the mix weight, so 0 leaves the base untouched and 1 replaces it.
        s += "    outColor = mix(outColor, m, m.a);\n";
    }
    s += "    gl_FragColor = outColor;\n";
    s += "}\n";
    return s;
}

// The two names must match the attributes of the shared vertex source, and the slots 0 and 1 must
// match those the drawing code fills. Nothing is stored here; the caller receives ownership.
std::unique_ptr<GLShader> MosaicShaderManager::createShader(const MosaicRenderParam& key) const {
    auto program = std::make_unique<GLShader>(kFlippableUvVertexSource, fragmentSource(key));
    program->addAttributeBinding("position", 0);
    program->addAttributeBinding("input_uv", 1);
    return program;
}

// The manager keeps ownership of the returned program. Later additions may move the list's entries
// but not the programs they point to, so the pointer holds until purgeAllShaders or the manager's
// destruction.
GLShader* MosaicShaderManager::getShader(const MosaicRenderParam& key) {
    for (const auto& entry : mShaders) {
        if (entry.first == key) {
            return entry.second.get();
        }
    }
    mShaders.emplace_back(key, createShader(key));
    return mShaders.back().second.get();
}

// Destroys every program, so pointers obtained from getShader must not be used afterwards; the
// next request for a key builds its program again.
void MosaicShaderManager::purgeAllShaders() {
    mShaders.clear();
}

} // namespace Core
} // namespace Orvane
