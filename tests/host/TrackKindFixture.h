#pragma once

// An edit for the track kinds' wrapper tests: the colour document open on a
// manual clock, tracks made on the engine and handed to the host as their
// kind's wrapper, and the two ways a track goes away under a wrapper.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EditManagerFixture.h"
#include "edit/model/QZJWComposite.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZTrack.h"

namespace Orvane {
namespace Test {

class TrackKindFixture : public EditManagerFixture {
protected:
    void SetUp() override {
        EditManagerFixture::SetUp();
        openRgb();
        link = QZEditManagerAccess::link(*manager);
        ASSERT_NE(link, nullptr);
    }

    // The host's wrapper of an engine track, as the kind T; null for a null
    // track or another kind.
    template <class T> std::shared_ptr<T> wrap(QZEdit::QZJWTrack* track) {
        QZEditLink::Use use = QZEditLink::use(link);
        return std::dynamic_pointer_cast<T>(QZTrack::trackWith(link, track));
    }

    // The edit's first media track on the engine; null when it has none.
    QZEdit::QZJWRenderTrack* firstMediaEngineTrack() {
        for (const auto& entry : engine()->tracks()) {
            if (entry.second->trackType() == QZEdit::QZJWTrackTypeMedia) {
                return dynamic_cast<QZEdit::QZJWRenderTrack*>(entry.second);
            }
        }
        return nullptr;
    }

    // How a wrapper's track can go: deleted (the engine drops it at the next
    // draw) or the whole edit stopped.
    enum class Gone { Deleted, Stopped };
    void makeGone(const QZTrack& track, Gone how) {
        if (how == Gone::Deleted) {
            engine()->deleteTrack(track.trackId());
            ASSERT_TRUE(manager->seek(0.0f));
        } else {
            ASSERT_TRUE(manager->stop());
        }
    }

    std::shared_ptr<QZEditLink> link;
};

} // namespace Test
} // namespace Orvane
