#pragma once

#include <map>
#include <string>
#include <vector>

#include "composition/dynamic/DynamicComp.h"
#include "template/JwReplaceableAssetInfo.h"

namespace Orvane {
namespace Core {

class DynamicSourceComp;

// A piece of a dynamic template that shows one or more user files, each in a
// source composition reached from its layers. The construction repeats
// copies of it; a copy finds the copied source compositions of its own
// layers.
class DynamicSegmentComp : public DynamicComp {
public:
    DynamicSegmentComp(RenderComp* parent, std::string name);
    DynamicSegmentComp(const DynamicSegmentComp& other);
    DynamicSegmentComp(DynamicSegmentComp* other, std::map<std::string, std::string>& idMap);
    ~DynamicSegmentComp() override;

    void contentLoaded() override;
    void loadFromJson(const rapidjson::Value& value, Config* config) override;

    // Finds the source compositions again (after loading or copying).
    void loadSourceComps();
    // How many user files the segment holds.
    size_t replaceableSourceCount() const { return mSourceComps.size(); }
    std::vector<DynamicSourceComp*> getSources() const { return mSourceComps; }
    // Look-ups by the file a source composition shows; null / nothing for an
    // empty name or no match.
    DynamicSourceComp* getSourceForFile(const std::string& file) const;
    void getSourcesForFile(const std::string& file, std::vector<DynamicSourceComp*>& out) const;
    RenderAVLayer* getLayerForFile(const std::string& file) const;
    // Every layer that uses the source of a matching source layer.
    void getLayerForFile(const std::string& file, std::vector<RenderAVLayer*>& out) const;
    // Source composition i shows file i. With fewer files than source
    // compositions nothing changes. `layers`, when given, gets one entry per
    // file: the layer showing it, or null.
    void setReplaceableFiles(const std::vector<JwReplaceableAssetInfo>& files, std::vector<RenderAVLayer*>* layers);

protected:
    std::vector<DynamicSourceComp*> mSourceComps;
    std::vector<RenderAVLayer*> mSourceLayers;
};

} // namespace Core
} // namespace Orvane
