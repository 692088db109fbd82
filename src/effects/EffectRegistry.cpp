// The one table of effects and layer styles known by match name. Each row
// defines a registration helper and its single static instance, which
// registers the row during static initialisation, in table order. Nothing
// refers to these objects, so programs link this library as a whole archive.

#include "effects/EffectRegistry.h"

#include "effects/BezierWarpEffect.h"
#include "effects/BilateralBlurEffect.h"
#include "effects/CCRadialBlur.h"
#include "effects/ChannelShift.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/ColorChannelAdjustment.h"
#include "effects/ColorOverlayLayerStyle.h"
#include "effects/ContrastEffect.h"
#include "effects/CornerPinEffect.h"
#include "effects/DirectionalBlurEffect.h"
#include "effects/DisplacementMap.h"
#include "effects/DropShadowLayerStyle.h"
#include "effects/EdgeChokerEffect.h"
#include "effects/FaceLandmarkDisplay.h"
#include "effects/FaceReshapeEffect.h"
#include "effects/FaceTouch.h"
#include "effects/GammaEffect.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/HalfTone.h"
#include "effects/HueAndSaturationEffect.h"
#include "effects/JWFill.h"
#include "effects/Lego.h"
#include "effects/LevelAdjustment.h"
#include "effects/LookUpImageEffect.h"
#include "effects/MoneyFilter.h"
#include "effects/MotionTileEffect.h"
#include "effects/MultiColorAdjustEffect.h"
#include "effects/Reflect.h"
#include "effects/RemoveColorMatteEffect.h"
#include "effects/ShapeEcho.h"
#include "effects/SimpleBox.h"
#include "effects/SimpleCylinder.h"
#include "effects/StrokeLayerStyle.h"
#include "effects/SuperFrame.h"
#include "effects/SuperGlitch.h"
#include "effects/SuperMosaic.h"
#include "effects/SuperPattern.h"
#include "effects/TintEffect.h"
#include "effects/TransitionKit.h"
#include "effects/TritoneEffect.h"
#include "effects/VenetianBlindsEffect.h"
#include "effects/VignetteEffect.h"

namespace Orvane {
namespace Core {

namespace {

// Defines a class and one constant of it per row, the constant being named by pasting "s" before
// the helper name: GaussianBlurEffectHelper gives sGaussianBlurEffectHelper. Helper names must
// therefore be unique in this file and differ from the effect class, though several rows may share
// one effect, as the five blur names do. The base constructor hands the match name and the
// effect's create and clone functions to RenderEffectManager. Effect needs a constructor taking a
// RenderLayer*, a copy constructor and setParent. The macro ends in its own semicolon, so rows are
// written without one.
#define ORVANE_EFFECT_ROW(Helper, matchName, Effect)                                                         \
    class Helper : public EffectRegistration<Effect> {                                                       \
    public:                                                                                                  \
        Helper() : EffectRegistration<Effect>(matchName) {}                                                  \
    };                                                                                                       \
    const Helper s##Helper;

// The counterpart for layer styles: the row registers with RenderLayerStyleManager instead, and
// Style must be constructible from a RenderAVLayer* rather than a RenderLayer*. Using the effect
// macro for a style would put it in the wrong manager's table or fail to compile. The match name
// is a string literal, so the pointer passed on stays valid for the whole run. Static objects of
// different source files have no fixed order of construction, so nothing reached from these
// constructors may depend on another file's dynamically initialised object.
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

// Colour corrections, look-up image, colour-matte removal and the stroke, drop-shadow and colour-overlay styles.
ORVANE_EFFECT_ROW(ContrastEffectHelper, "JW_Contrast", ContrastEffect)
ORVANE_EFFECT_ROW(GammaEffectHelper, "JW_Gamma", GammaEffect)
ORVANE_EFFECT_ROW(HueAndSaturationEffectHelper, "JW_Hue_And_Saturation", HueAndSaturationEffect)
ORVANE_EFFECT_ROW(LookUpImageEffectHelper, "JW_Look_Up_Image", LookUpImageEffect)
ORVANE_EFFECT_ROW(ColorChannelAdjustmentHelper, "JW_Color_Channel_Adjustment", ColorChannelAdjustment)
ORVANE_EFFECT_ROW(LevelAdjustmentHelper, "JW_Level_Adjustment", LevelAdjustment)
ORVANE_EFFECT_ROW(RemoveColorMatteEffectHelper, "ADBE Remove Color Matting", RemoveColorMatteEffect)
ORVANE_EFFECT_ROW(TintEffectHelper, "ADBE Tint", TintEffect)
ORVANE_EFFECT_ROW(TritoneEffectHelper, "ADBE Tritone", TritoneEffect)
ORVANE_EFFECT_ROW(MultiColorAdjustEffectHelper, "JW_Multi_Color_Adjust", MultiColorAdjustEffect)
ORVANE_LAYER_STYLE_ROW(StrokeLayerStyleHelper, "frameFX/enabled", StrokeLayerStyle)
ORVANE_LAYER_STYLE_ROW(DropShadowLayerStyleHelper, "dropShadow/enabled", DropShadowLayerStyle)
ORVANE_LAYER_STYLE_ROW(ColorOverlayLayerStyleHelper, "solidFill/enabled", ColorOverlayLayerStyle)

// Keying and face effects.
ORVANE_EFFECT_ROW(ChromaKeyEffectHelper, "JW_Chroma_Key", ChromaKeyEffect)
ORVANE_EFFECT_ROW(FaceLandmarkDisplayHelper, "JW_Face_Landmark_Display", FaceLandmarkDisplay)
ORVANE_EFFECT_ROW(FaceReshapeEffectHelper, "JW_Face_ReShape", FaceReshapeEffect)
ORVANE_EFFECT_ROW(FaceTouchHelper, "JW_Face_Touch", FaceTouch)

// Effects that build their shaders from their settings.
ORVANE_EFFECT_ROW(BilateralBlurEffectHelper, "JW_Bilateral_Blur", BilateralBlurEffect)
ORVANE_EFFECT_ROW(SuperMosaicHelper, "JW_Super_Mosaic", SuperMosaic)
ORVANE_EFFECT_ROW(SuperGlitchHelper, "JW_Super_Glitch", SuperGlitch)
ORVANE_EFFECT_ROW(CCRadialBlurHelper, "CC Radial Blur", CCRadialBlur)
ORVANE_EFFECT_ROW(ShapeEchoHelper, "JW_Shape_Echo", ShapeEcho)
ORVANE_EFFECT_ROW(JWFillHelper, "JW_Fill", JWFill)
ORVANE_EFFECT_ROW(SuperPatternHelper, "JW_Super_Pattern", SuperPattern)

// Effects that draw other layers or 3D shapes.
ORVANE_EFFECT_ROW(SuperFrameHelper, "JW_Super_Frame", SuperFrame)
ORVANE_EFFECT_ROW(TransitionKitHelper, "JW_Transition_Kit", TransitionKit)
ORVANE_EFFECT_ROW(DisplacementMapHelper, "JW_Displacement_Map", DisplacementMap)
ORVANE_EFFECT_ROW(SimpleBoxHelper, "JW_Simple_Box", SimpleBox)
ORVANE_EFFECT_ROW(SimpleCylinderHelper, "JW_Simple_Cylinder", SimpleCylinder)

// Stylize effects.
ORVANE_EFFECT_ROW(VignetteEffectHelper, "JW_Vignette", VignetteEffect)
ORVANE_EFFECT_ROW(EdgeChokerEffectHelper, "JW_EdgeChokerEffect", EdgeChokerEffect)
ORVANE_EFFECT_ROW(ChannelShiftHelper, "JW_Channel_Shift", ChannelShift)
ORVANE_EFFECT_ROW(VenetianBlindsEffectHelper, "ADBE Venetian Blinds", VenetianBlindsEffect)
ORVANE_EFFECT_ROW(HalfToneHelper, "JW_Half_Tone", HalfTone)
ORVANE_EFFECT_ROW(LegoHelper, "JW_Lego", Lego)
ORVANE_EFFECT_ROW(MoneyFilterHelper, "JW_Money_Filter", MoneyFilter)

#undef ORVANE_EFFECT_ROW
#undef ORVANE_LAYER_STYLE_ROW

} // namespace

} // namespace Core
} // namespace Orvane
