#pragma once

// The shared steps of a track's effect lists: an effect added from a
// template folder, and a list of engine effects handed back as wrappers.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/resources/QZJWResource.h"
#include "edit/values/QZJWTypes.h"
#include "host/internal/QZEditLink.h"

// The effects that `keep` accepts (all without it), each in the wrapper of
// its kind.
template <class Wrapper, class Engine>
std::vector<std::shared_ptr<Wrapper>> wrapAll(const std::shared_ptr<QZEditLink>& link,
                                              const std::vector<Engine*>& effects,
                                              const std::function<bool(Engine*)>& keep = nullptr) {
    std::vector<std::shared_ptr<Wrapper>> wrappers;
    wrappers.reserve(effects.size());
    for (Engine* effect : effects) {
        if (keep && !keep(effect)) {
            continue;
        }
        if (std::shared_ptr<Wrapper> wrapper = Wrapper::effectWith(link, effect)) {
            wrappers.push_back(std::move(wrapper));
        }
    }
    return wrappers;
}

// Reads the template folder as the kind's resource and adds it, as long as
// the template says; null for no track or a folder that is no such template.
template <class Wrapper, class Engine, class Track>
std::shared_ptr<Wrapper> addFromFolder(const std::shared_ptr<QZEditLink>& link, Track* track,
                                       QZEdit::QZJWResourceType type, const std::string& path, int index,
                                       Engine* (Track::*add)(const QZEdit::QZJWResource&, double, int,
                                                             QZEdit::QZJW_ERROR_CODE*)) {
    if (track == nullptr) {
        return nullptr;
    }
    const QZEdit::QZJWResource resource(type, path);
    if (!resource.isValid()) {
        return nullptr;
    }
    return Wrapper::effectWith(link, (track->*add)(resource, resource.duration(), index, nullptr));
}
