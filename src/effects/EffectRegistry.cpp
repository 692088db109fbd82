// The one table of effects and layer styles known by match name. Each row
// defines a registration helper and its single static instance, which
// registers the row during static initialisation, in table order. Nothing
// refers to these objects, so programs link this library as a whole archive.

#include "effects/EffectRegistry.h"

#include "effects/BezierWarpEffect.h"
#include "effects/CornerPinEffect.h"
#include "effects/DirectionalBlurEffect.h"
#include "effects/DisplacementMap.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/MotionTileEffect.h"
#include "effects/Reflect.h"
#include "effects/SimpleBox.h"
#include "effects/SimpleCylinder.h"
#include "effects/SuperFrame.h"
#include "effects/TransitionKit.h"

namespace Orvane {
namespace Core {

namespace {

#define ORVANE_EFFECT_ROW(Helper, matchName, Effect)                                                         \
    class Helper : public EffectRegistration<Effect> {                                                       \
    public:                                                                                                  \
        Helper() : EffectRegistration<Effect>(matchName) {}                                                  \
    };                                                                                                       \
    const Helper s##Helper;

#define ORVANE_LAYER_STYLE_ROW(Helper, matchName, Style)                                                     \
    class Helper : public LayerStyleRegistration<Style> {                                                    \
    public:                                                                                                  \
        Helper() : LayerStyleRegistration<Style>(matchName) {}                                               \
    };                                                                                                       \
    const Helper s##Helper;

// Effects.
ORVANE_EFFECT_ROW(GaussianBlurEffectHelper, "JW_Gaussian_Blur", GaussianBlurEffect)
ORVANE_EFFECT_ROW(FastBlurEffect, "ADBE Fast Blur", GaussianBlurEffect)
ORVANE_EFFECT_ROW(FastBoxBlurEffect, "ADBE Box Blur2", GaussianBlurEffect)
ORVANE_EFFECT_ROW(AEGaussianBlurEffect, "ADBE Gaussian Blur 2", GaussianBlurEffect)
ORVANE_EFFECT_ROW(AEGaussianBlurEffectOld, "ADBE Gaussian Blur", GaussianBlurEffect)

// Effects that warp or enlarge the layer.
ORVANE_EFFECT_ROW(AECornerPinEffect, "ADBE Corner Pin", CornerPinEffect)
ORVANE_EFFECT_ROW(CCPowerPinEffect, "CC Power Pin", CornerPinEffect)
ORVANE_EFFECT_ROW(CornerPinEffectHelper, "JW_Corner_Pin", CornerPinEffect)
ORVANE_EFFECT_ROW(AEBezierWarpEffect, "ADBE BEZMESH", BezierWarpEffect)
ORVANE_EFFECT_ROW(BezierWarpEffectHelper, "JW_Bezier_Warp", BezierWarpEffect)
ORVANE_EFFECT_ROW(MotionTileEffectHelper, "ADBE Tile", MotionTileEffect)
ORVANE_EFFECT_ROW(ReflectHelper, "VIDEOCOPILOT VCReflect", Reflect)
ORVANE_EFFECT_ROW(DirectionalBlurEffectHelper, "ADBE Motion Blur", DirectionalBlurEffect)

// Effects that draw other layers or 3D shapes.
ORVANE_EFFECT_ROW(SuperFrameHelper, "JW_Super_Frame", SuperFrame)
ORVANE_EFFECT_ROW(TransitionKitHelper, "JW_Transition_Kit", TransitionKit)
ORVANE_EFFECT_ROW(DisplacementMapHelper, "JW_Displacement_Map", DisplacementMap)
ORVANE_EFFECT_ROW(SimpleBoxHelper, "JW_Simple_Box", SimpleBox)
ORVANE_EFFECT_ROW(SimpleCylinderHelper, "JW_Simple_Cylinder", SimpleCylinder)

// Layer styles: none yet.

#undef ORVANE_EFFECT_ROW
#undef ORVANE_LAYER_STYLE_ROW

} // namespace

} // namespace Core
} // namespace Orvane
