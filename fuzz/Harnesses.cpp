// The table both drivers run from.

#include "FuzzSupport.h"

namespace OrvaneFuzz {

// FuzzSupport.h does not declare these entry points, so each line has to agree with its definition
// in name, parameters and namespace. A differing parameter list would declare another overload and
// fail at link time.
int fuzzTemplate(const uint8_t* data, size_t size);
int fuzzTemplateInfo(const uint8_t* data, size_t size);
int fuzzEffectData(const uint8_t* data, size_t size);
int fuzzEffectDataInfo(const uint8_t* data, size_t size);
int fuzzMask(const uint8_t* data, size_t size);
int fuzzMaskInfo(const uint8_t* data, size_t size);
int fuzzPack(const uint8_t* data, size_t size);
int fuzzPackAes(const uint8_t* data, size_t size);
int fuzzReplace(const uint8_t* data, size_t size);
int fuzzReplaceDynamic(const uint8_t* data, size_t size);
int fuzzReplaceInfo(const uint8_t* data, size_t size);
int fuzzReplaceDynamicInfo(const uint8_t* data, size_t size);
int fuzzOverlay(const uint8_t* data, size_t size);
int fuzzOverlayInfo(const uint8_t* data, size_t size);
int fuzzProject(const uint8_t* data, size_t size);
int fuzzProjectInfo(const uint8_t* data, size_t size);
// From here to fuzzJatm the definitions are in MediaHarnesses.cpp.
int fuzzImage(const uint8_t* data, size_t size);
int fuzzGif(const uint8_t* data, size_t size);
int fuzzVideo(const uint8_t* data, size_t size);
int fuzzAudio(const uint8_t* data, size_t size);
int fuzzFont(const uint8_t* data, size_t size);
int fuzzJatm(const uint8_t* data, size_t size);

// A new harness needs a declaration above and a row here, placed before the closing null row. Its
// name is what findHarness compares, so renaming a row changes what ORVANE_FUZZ_HARNESS and the
// replay command line accept. The third column is printed only by the replay tool's usage text.
const Harness* harnesses() {
    // Static storage keeps the rows alive for the whole process, which lets the drivers hold on to
    // a row's pointer.
    static const Harness kHarnesses[] = {
        {"template", fuzzTemplate, "a template folder: config.json, then \"%%% datas/NAME\" files"},
        {"template_info", fuzzTemplateInfo, "a template folder read as \"info\" reads it, without drawing"},
        {"effect_data", fuzzEffectData, "an effect's data file, after a line naming the effect"},
        {"effect_data_info", fuzzEffectDataInfo, "the same read by the effect, without drawing"},
        {"mask", fuzzMask, "a layer's mask file"},
        {"mask_info", fuzzMaskInfo, "a layer's mask file read by the mask, without drawing"},
        {"pack", fuzzPack, "a scrambled pack given as config.json"},
        {"pack_aes", fuzzPackAes, "an AES pack, and a file of the keyed format"},
        {"replace", fuzzReplace, "a replace description of an ordinary template"},
        {"replace_dynamic", fuzzReplaceDynamic, "a replace description of a dynamic template"},
        {"replace_info", fuzzReplaceInfo, "a replace description read as \"info --replace\" reads it"},
        {"replace_dynamic_info", fuzzReplaceDynamicInfo, "the same of a dynamic template"},
        {"overlay", fuzzOverlay, "a filter, sticker or camera template folder laid over a template"},
        {"overlay_info", fuzzOverlayInfo, "the same folder loaded as the player loads it, without drawing"},
        {"project", fuzzProject, "a project document, built and its first frame drawn"},
        {"project_info", fuzzProjectInfo, "a project document read as \"info\" reads it, without drawing"},
        {"image", fuzzImage, "a still picture"},
        {"gif", fuzzGif, "a GIF"},
        {"video", fuzzVideo, "a video file"},
        {"audio", fuzzAudio, "a sound file"},
        {"font", fuzzFont, "a font file"},
        {"jatm", fuzzJatm, "a cached waveform thumbnail"},
        {nullptr, nullptr, nullptr},
    };
    // The caller gets a bare pointer with no length, so loops rely on the null name to stop.
    // Looking up "gif" steps over 17 rows, from "template" to "image", and returns the next; an
    // unknown name runs on to the null row.
    return kHarnesses;
}

} // namespace OrvaneFuzz
