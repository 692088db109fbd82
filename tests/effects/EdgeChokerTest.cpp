#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/EdgeChokerEffect.h"
#include "effects/StylizeEffectFixture.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

class EdgeChokerTest : public EffectTest::StylizeEffectFixture {
protected:
    // Made by the registry: templates load nothing into it.
    MakeEffect with(float width, float a = 0, float b = 0, float c = 0, float d = 0) {
        return [=](RenderLayer* l) {
            auto* choker = dynamic_cast<EdgeChokerEffect*>(made(l, "JW_EdgeChokerEffect", "[5, 5]"));
            choker->setEdgeWidth(width);
            choker->setClip(a, b, c, d);
            return choker;
        };
    }
};

// A white opaque disc of radius 30 about (32, 32) on transparent, 64 x 64.
std::vector<Rgba8> disc() {
    return EffectTest::makePixels(64, 64, [](int x, int y) {
        return std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0) <= 30.0 ? Rgba8(255, 255, 255, 255)
                                                                  : Rgba8(0, 0, 0, 0);
    });
}

// Alpha of a size x size picture (top row first) at texture point (u, v), v
// up, filtered bilinearly with clamped edges like the GPU.
double bilinearAlpha(const std::vector<Rgba8>& picture, int size, double u, double v) {
    const auto texel = [&](int i, int j) {
        i = std::clamp(i, 0, size - 1);
        j = std::clamp(j, 0, size - 1);
        return picture[static_cast<size_t>(size - 1 - j) * size + i].a / 255.0;
    };
    const double s = u * size - 0.5;
    const double t = v * size - 0.5;
    const int i = static_cast<int>(std::floor(s));
    const int j = static_cast<int>(std::floor(t));
    const double fs = s - i;
    const double ft = t - j;
    return (texel(i, j) * (1 - fs) + texel(i + 1, j) * fs) * (1 - ft) +
           (texel(i, j + 1) * (1 - fs) + texel(i + 1, j + 1) * fs) * ft;
}

// The choke of a size x size picture by `width` pixels: the alpha of pixel
// (x, y), top row 0.
double chokedAlpha(const std::vector<Rgba8>& picture, int size, double width, int x, int y) {
    const double u = (x + 0.5) / size;
    const double v = (size - 1 - y + 0.5) / size;
    const double own = bilinearAlpha(picture, size, u, v);
    double m = own;
    for (int k = 1; k <= 64; ++k) {
        const double angle = k * M_PI / 32.0;
        const double su = std::clamp(u + width * std::cos(angle) / size, 0.0, 1.0);
        const double sv = std::clamp(v + width * std::sin(angle) / size, 0.0, 1.0);
        m = std::min(m, bilinearAlpha(picture, size, su, sv));
    }
    return own * m;
}

void expectChoked(const Image& out, const std::vector<Rgba8>& picture, double width) {
    ASSERT_EQ(out.width(), 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_NEAR(out.at(x, y).a, 255.0 * chokedAlpha(picture, 64, width, x, y), 2.0) << x << "," << y;
        }
    }
}

} // namespace

// At the defaults only the alpha is squared; colours stay.
TEST_F(EdgeChokerTest, DefaultsSquareTheAlpha) {
    const std::vector<Rgba8> picture = EffectTest::makePixels(32, 16, [](int x, int y) {
        const int alphas[] = {0, 128, 255, 64};
        return Rgba8(x * 8, y * 16, 200, alphas[(x + y) % 4]);
    });
    const Image out = draw(with(0.0f), 32, 16, picture);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Rgba8& in = picture[static_cast<size_t>(y) * 32 + x];
            const Rgba8& p = out.at(x, y);
            ASSERT_EQ(p.r, in.r);
            ASSERT_EQ(p.g, in.g);
            ASSERT_EQ(p.b, in.b);
            ASSERT_NEAR(p.a, in.a * in.a / 255.0, 1.0) << x << "," << y;
        }
    }
    EdgeChokerEffect plain(static_cast<RenderLayer*>(nullptr));
    EXPECT_TRUE(plain.hasAnimation());
    EXPECT_EQ(plain.edgeWidth(), 0.0f);
}

TEST_F(EdgeChokerTest, ChokesByTheCircle) {
    expectChoked(draw(with(10.0f), 64, 64, disc()), disc(), 10.0);
}

// a, b cut from the low and high end of v (v = 0 the bottom of an upright
// texture), c, d from the low and high end of u.
TEST_F(EdgeChokerTest, ClipRectangle) {
    const std::vector<Rgba8> opaque(64 * 64, Rgba8(90, 160, 30, 255));
    const struct {
        float a, b, c, d;
        int left, right, top, bottom; // kept pixels, inclusive
    } cases[] = {{0.1f, 0.0f, 0.0f, 0.0f, 0, 63, 0, 57},
                 {0.0f, 0.25f, 0.0f, 0.0f, 0, 63, 16, 63},
                 {0.0f, 0.0f, 0.25f, 0.5f, 16, 31, 0, 63}};
    for (const auto& c : cases) {
        const Image out = draw(with(0.0f, c.a, c.b, c.c, c.d), 64, 64, opaque);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool kept = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                ASSERT_EQ(out.at(x, y), kept ? opaque[0] : Rgba8(90, 160, 30, 0))
                    << c.a << c.b << c.c << c.d << " at " << x << "," << y;
            }
        }
    }
}

// The clip belongs to the upright picture: an upside-down input loses the
// same bottom band as an upright one.
TEST_F(EdgeChokerTest, UpsideDownCloneAndNoInput) {
    expectFlipCloneAndEmpty(with(6.0f, 0.2f, 0.05f, 0.15f, 0.05f), 64, 64, disc(), 1);
}

TEST_F(EdgeChokerTest, WidthFollowsTheResolutionRatio) {
    manager(50);
    RenderLayer* l = layer(128, 128);
    l->addEffect(with(20.0f)(l));
    TestTexture input(64, 64, disc());
    expectChoked(run(l, input.glTexture()), disc(), 10.0);
}
