// The files a template's media asset (an "assets" entry of type 1) is drawn
// from, found as the render manager finds them when it makes the asset's
// source, so that a caller can check them before a render.
#pragma once

#include <string>
#include <vector>

namespace Orvane {
namespace Core {

class AssetConfig;
class Config;

struct AssetFile {
    // As the template wrote it (a numbered file of a sequence with its number).
    std::string name;
    // Where it is read; empty when the name is refused (outside the folder).
    std::string path;
};

// An image sequence ("num" of 2 or more): its "preset" entries, else the
// numbered files "<base>_0<ext>" .. "<base>_<num-1><ext>" of its "name" under
// "assets/". A single file: the first "preset" entry, else the file a host
// put into the entry (a full path), else its "name" under "assets/".
std::vector<AssetFile> mediaAssetFiles(const Config& config, const AssetConfig& asset);

} // namespace Core
} // namespace Orvane
