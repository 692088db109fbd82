/*
 * Keeps the dynamic sources found inside a segment in two parallel lists, where mSourceLayers[i]
 * is the layer belonging to mSourceComps[i]. loadSourceComps fills both, and the file lookups and
 * setReplaceableFiles work on what its last call collected.
 */
#include "composition/dynamic/DynamicSegmentComp.h"

#include <utility>

#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/sources/AVSource.h"

namespace Orvane {
namespace Core {

DynamicSegmentComp::DynamicSegmentComp(RenderComp* parent, std::string name)
    : DynamicComp(parent, std::move(name), kDynamicElementSegment) {}

// The lists hold plain pointers, so they are collected anew once the base is built instead of
// being copied from the other segment.
DynamicSegmentComp::DynamicSegmentComp(const DynamicSegmentComp& other) : DynamicComp(other) {
    loadSourceComps();
}

DynamicSegmentComp::DynamicSegmentComp(DynamicSegmentComp* other, std::map<std::string, std::string>& idMap)
    : DynamicComp(other, idMap) {
    loadSourceComps();
}

DynamicSegmentComp::~DynamicSegmentComp() = default;

void DynamicSegmentComp::contentLoaded() {
    DynamicComp::contentLoaded();
}

void DynamicSegmentComp::loadFromJson(const rapidjson::Value& value, Config* config) {
    DynamicComp::loadFromJson(value, config);
}

void DynamicSegmentComp::loadSourceComps() {
    mSourceComps.clear();
    mSourceLayers.clear();
    digCompForDynamicSources(mSourceComps, mSourceLayers);
}

// The first match wins. An empty name is turned away at once, as it would otherwise match a source
// that has no file.
DynamicSourceComp* DynamicSegmentComp::getSourceForFile(const std::string& file) const {
    if (file.empty()) {
        return nullptr;
    }
    for (DynamicSourceComp* source : mSourceComps) {
        if (source->sourceFile() == file) {
            return source;
        }
    }
    return nullptr;
}

// Appends every match and leaves what out already holds.
void DynamicSegmentComp::getSourcesForFile(const std::string& file, std::vector<DynamicSourceComp*>& out) const {
    if (file.empty()) {
        return;
    }
    for (DynamicSourceComp* source : mSourceComps) {
        if (source->sourceFile() == file) {
            out.push_back(source);
        }
    }
}

RenderAVLayer* DynamicSegmentComp::getLayerForFile(const std::string& file) const {
    if (file.empty()) {
        return nullptr;
    }
    for (size_t i = 0; i < mSourceComps.size(); ++i) {
        if (mSourceComps[i]->sourceFile() == file) {
            return mSourceLayers[i];
        }
    }
    return nullptr;
}

// Goes further than the single lookup: it appends all layers that use the matched layer's source,
// not just the collected layer. Duplicates are not filtered.
void DynamicSegmentComp::getLayerForFile(const std::string& file, std::vector<RenderAVLayer*>& out) const {
    if (file.empty()) {
        return;
    }
    for (size_t i = 0; i < mSourceComps.size(); ++i) {
        if (mSourceComps[i]->sourceFile() != file) {
            continue;
        }
        AVSource* source = mSourceLayers[i]->layerSource();
        if (source == nullptr) {
            continue;
        }
        for (RenderAVLayer* user : source->passesUseThisSource()) {
            out.push_back(user);
        }
    }
}

// Files go to sources by position. With 3 files and 2 sources the third layer stays null; with 2
// files and 3 sources nothing is replaced and both entries are null, since the list is sized
// before the early return.
void DynamicSegmentComp::setReplaceableFiles(const std::vector<JwReplaceableAssetInfo>& files,
                                             std::vector<RenderAVLayer*>* layers) {
    if (layers != nullptr) {
        layers->assign(files.size(), nullptr);
    }
    if (files.size() < mSourceComps.size()) {
        return;
    }
    for (size_t i = 0; i < mSourceComps.size(); ++i) {
        mSourceComps[i]->setNewSourceFile(files[i], TimeUnit());
        if (layers != nullptr) {
            (*layers)[i] = mSourceLayers[i];
        }
    }
}

} // namespace Core
} // namespace Orvane
