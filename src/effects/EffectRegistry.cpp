// The one table of effects and layer styles known by match name. Each row
// defines a registration helper and its single static instance, which
// registers the row during static initialisation, in table order. Nothing
// refers to these objects, so programs link this library as a whole archive.

#include "effects/EffectRegistry.h"

#include "effects/ChromaKeyEffect.h"
#include "effects/FaceLandmarkDisplay.h"
#include "effects/FaceReshapeEffect.h"
#include "effects/FaceTouch.h"
#include "effects/GaussianBlurEffect.h"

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

// Keying and face effects.
ORVANE_EFFECT_ROW(ChromaKeyEffectHelper, "JW_Chroma_Key", ChromaKeyEffect)
ORVANE_EFFECT_ROW(FaceLandmarkDisplayHelper, "JW_Face_Landmark_Display", FaceLandmarkDisplay)
ORVANE_EFFECT_ROW(FaceReshapeEffectHelper, "JW_Face_ReShape", FaceReshapeEffect)
ORVANE_EFFECT_ROW(FaceTouchHelper, "JW_Face_Touch", FaceTouch)

// Layer styles: none yet.

#undef ORVANE_EFFECT_ROW
#undef ORVANE_LAYER_STYLE_ROW

} // namespace

} // namespace Core
} // namespace Orvane
