/*
 * Turns the style of a brush into a feature bit set and the bit set into GLSL source text.
 * getBrushShaderFeatures picks the bits, and the constructor assembles both texts from them and
 * hands them to GLShader. The vertex text is the same for all feature sets, while the fragment
 * text declares the uniforms its bits call for, computes a colour from one paint branch and ends
 * with the alpha. The declarations and the code in main() test the same bits, so a change to one
 * has to be matched in the other.
 */
#include "shape/BrushShader.h"

#include "shape/Brush.h"

namespace Orvane {
namespace Core {

BrushShader* BrushShader::create(int features) {
    return new BrushShader(features);
}

BrushShader::BrushShader(int features)
    : GLShader(std::string(), std::string()),
      mFeatures(features),
      mVertexString(formVertexString(features)),
      mFragmentString(formFragmentString(features)) {
    setSource(mVertexString, mFragmentString);
    // Attribute locations take effect when a program is linked, so the bindings are registered
    // here, ahead of the first use.
    addAttributeBinding("avertex", 0);
    addAttributeBinding("atcoord", 1);
}

int BrushShader::getBrushShaderFeatures(Brush* brush, bool antiAlias) {
    int features = antiAlias ? kAntiAlias : 0;
    // Without a brush no paint bit is set, so the generated text leaves its colour at zero.
    if (brush == nullptr) {
        return features;
    }
    switch (brush->getStyle()) {
    case Brush::kSolid:
        return features | 0x300;
    case Brush::kLinear:
        return features | 0x602;
    case Brush::kRadial:
        return features | 0x604;
    case Brush::kSweep:
        return features | 0x608;
    case Brush::kComplexLinear:
        return features | 0xA20;
    case Brush::kComplexRadial:
        return features | 0xA40;
    case Brush::kComplexSweep:
        return features | 0xA80;
    case Brush::kImagePattern:
        return features | 0x1000;
    default:
        return features;
    }
}

// With a 800 x 600 viewPort, the corner (0, 0) becomes (-400, 300); if umvp maps that to (-1, 1),
// vpos comes back as (0, 0). position is not divided by w, so vpos relies on umvp keeping w at 1.
std::string BrushShader::formVertexString(int) {
    // Shape units are window pixels with y down; the vertex is moved to a
    // centred, y-up frame before the transform. vpos is the window pixel
    // position of the fragment (y down), the space the paints are given in.
    return "attribute vec3 avertex;\n"
           "attribute vec3 atcoord;\n"
           "uniform vec2 viewPort;\n"
           "uniform mat4 umvp;\n"
           "varying vec2 vtcoord;\n"
           "varying vec2 vpos;\n"
           "void main() {\n"
           "    vec2 vertex = vec2(avertex.x - viewPort.x * 0.5, viewPort.y * 0.5 - avertex.y);\n"
           "    vtcoord = atcoord.xy;\n"
           "    vec4 position = umvp * vec4(vertex, 0.0, 1.0);\n"
           "    gl_Position = position;\n"
           "    vpos = vec2((position.x + 1.0) * viewPort.x * 0.5, viewPort.y * 0.5 * (1.0 - position.y));\n"
           "}\n";
}

std::string BrushShader::formFragmentString(int features) {
    // Stencil takes precedence over anti-aliasing, since its main() writes constant white and
    // reads no coverage.
    const bool stencilOnly = (features & kStencil) != 0;
    const bool antiAlias = (features & kAntiAlias) != 0 && !stencilOnly;
    const bool paintPosition = (features & (kPaintMatrix | kColorStops | kImage)) != 0;
    std::string s;
    s += "uniform lowp float flip_tex;\n";
    s += "varying vec2 vtcoord;\n";
    s += "varying vec2 vpos;\n";
    if (!stencilOnly) {
        s += "uniform vec3 ufrag[3];\n";
    }
    if ((features & kColors) != 0) {
        s += "uniform vec4 ucolors[21];\n";
    }
    if ((features & kImage) != 0) {
        s += "uniform sampler2D tex;\n";
    }
    if (paintPosition) {
        s += "uniform mat4 paintMat;\n";
    }
    if ((features & kColorStops) != 0) {
        s += "uniform float ucolorStops[21];\n";
    }
    if (antiAlias) {
        // Coverage is 0 at vtcoord.x = 0 and 1 and rises towards the middle: x = 0.05 with
        // strokeMult 5 gives 0.1 * 5 = 0.5.
        s += "float stroke_mask(float strokeMult) {\n"
             "    return min(1.0, (1.0 - abs(vtcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, vtcoord.y);\n"
             "}\n";
    }
    s += "void main() {\n";
    if (stencilOnly) {
        s += "    gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);\n}\n";
        return s;
    }
    s += "    vec2 extent = ufrag[0].xy;\n"
         "    float strokeMult = ufrag[0].z;\n"
         "    float tex_type = ufrag[1].x;\n"
         "    vec2 complexPoint = ufrag[1].yz;\n"
         "    float radius = ufrag[2].x;\n"
         "    int numColors = int(ufrag[2].y);\n"
         "    float alpha = ufrag[2].z;\n";
    if (paintPosition) {
        s += "    vec2 pt = (paintMat * vec4(vpos, 0.0, 1.0)).xy;\n";
    }
    s += "    vec4 color = vec4(0.0);\n";
    const bool stopLoop = (features & (kComplexLinear | kComplexRadial | kComplexSweep)) != 0;
    if ((features & kLinear) != 0) {
        // t is the projection of pt on the gradient axis as a fraction of its length: from (0, 0)
        // to (100, 0), the point (25, 7) gives 2500 / 100 / 100 = 0.25.
        s += "    vec2 r = complexPoint - extent;\n"
             "    float t = abs(dot(complexPoint - pt, r) / length(r)) / length(r);\n"
             "    color = mix(ucolors[0], ucolors[1], smoothstep(0.0, 1.0, t));\n";
    } else if ((features & kRadial) != 0) {
        s += "    color = mix(ucolors[0], ucolors[1], smoothstep(0.0, 1.0, distance(vpos, complexPoint) / radius));\n";
    } else if ((features & kSweep) != 0) {
        // The factor is 1 / (2 pi), so the angle becomes a fraction of a turn, and subtracting the
        // floor wraps negative ones: -90 degrees gives -0.25, then 0.75.
        s += "    vec2 sv = pt - complexPoint;\n"
             "    float a = atan(sv.y, sv.x) * 0.15915494309;\n"
             "    color = mix(ucolors[0], ucolors[1], clamp(a - floor(a), 0.0, 1.0));\n";
    } else if ((features & kComplexLinear) != 0) {
        s += "    vec2 r = complexPoint - extent;\n"
             "    float value = dot(complexPoint - pt, r) / length(r) / length(r);\n";
    } else if ((features & kComplexRadial) != 0) {
        // extent holds the focal point. L is the distance from it through pt to the circle: centre
        // (0, 0), focus (4, 0), radius 10 and pt (7, 0) give h = 0, q = -4, L = 6 and value 3 / 6
        // = 0.5. The focus must lie inside the circle to keep the square root's argument from
        // going negative.
        s += "    vec2 fd = extent - complexPoint;\n"
             "    vec2 d = extent - pt;\n"
             "    vec2 dn = normalize(vec2(-d.y, d.x));\n"
             "    float h = dot(fd, dn) / length(dn);\n"
             "    float q = dot(fd, d) / length(d);\n"
             "    float L = sqrt(radius * radius - h * h) + q;\n"
             "    float value = min(1.0, length(d) / L);\n";
    } else if ((features & kComplexSweep) != 0) {
        s += "    vec2 sv = pt - complexPoint;\n"
             "    float a = atan(sv.y, sv.x) * 0.15915494309;\n"
             "    float value = clamp(a - floor(a), 0.0, 1.0);\n";
    } else if ((features & kSolid) != 0) {
        s += "    color = ucolors[0];\n";
    } else if ((features & kImage) != 0) {
        // mod repeats the tile, also for negative coordinates. A flip_tex of 1 samples at 1 - t.y,
        // and -1 samples at t.y.
        s += "    vec2 t = mod(pt, extent) / extent;\n"
             "    color = texture2D(tex, vec2(t.x, (1.0 - t.y) * sign(flip_tex) + step(flip_tex, 0.0)));\n";
    }
    // Each pass blends towards the next stop, so stops must strictly ascend; smoothstep is
    // undefined for equal edges. With stops 0, 0.5, 1 and value 0.75, the first pass reaches
    // colour 1 fully and the second goes halfway to colour 2.
    if (stopLoop) {
        // GLSL ES 1.00 loops need constant bounds.
        s += "    color = ucolors[0];\n"
             "    for (int i = 1; i < 21; ++i) {\n"
             "        if (i >= numColors) {\n"
             "            break;\n"
             "        }\n"
             "        color = mix(color, ucolors[i], smoothstep(ucolorStops[i - 1], ucolorStops[i], value));\n"
             "    }\n";
    }
    if (antiAlias) {
        s += "    gl_FragColor = vec4(color.rgb, color.a * stroke_mask(strokeMult) * alpha);\n";
    } else {
        s += "    gl_FragColor = vec4(color.rgb, alpha);\n";
    }
    s += "}\n";
    return s;
}

} // namespace Core
} // namespace Orvane
