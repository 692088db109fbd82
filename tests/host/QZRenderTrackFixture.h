#pragma once

// An edit of three coloured 64 × 64 picture tracks ("track_0" to "track_2")
// whose tracks the tests reach through render track wrappers.

#include <memory>
#include <string>

#include "TrackKindFixture.h"
#include "edit/model/QZJWComposite.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZRenderTrack.h"
#include "host/QZTrack.h"

namespace Orvane {
namespace Test {

class QZRenderTrackFixture : public TrackKindFixture {
protected:
    std::shared_ptr<QZRenderTrack> wrap(QZEdit::QZJWTrack* track) {
        return TrackKindFixture::wrap<QZRenderTrack>(track);
    }
    std::shared_ptr<QZRenderTrack> media(const std::string& id = "track_0") {
        return wrap(engine()->track(id));
    }
    std::shared_ptr<QZRenderTrack> text() { return wrap(engine()->createTextTrack(2.0, nullptr)); }
};

} // namespace Test
} // namespace Orvane
