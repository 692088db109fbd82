// A composite shown by several tracks, by host calls, read back from
// exports: each showing that is drawn is heard at its own time, whatever
// other showings come and go, and only drawn showings count towards the
// nesting limit.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "host/QZAudioTrack.h"
#include "host/QZComposite.h"
#include "host/QZMediaTrack.h"
#include "host/QZTrackGroup.h"

namespace Orvane {
namespace Test {
namespace {

constexpr int kSide = 32;
constexpr int kFps = 20;
// Picture luma of the white still and of the black background (limited
// range), and the RMS of the tone (a 0.5 sine) against silence.
constexpr double kWhiteLuma = 235.0;
constexpr double kBlackLuma = 16.0;
constexpr double kToneRms = 0.5 / M_SQRT2;

// What one second of the export shows and plays.
struct Second {
    bool drawn;
    bool heard;
};

class QZCompositeShowingsTest : public ExportFixture {
protected:
    // A new edit of `seconds` with nothing in it but the composite c0 of
    // one second: a white still and a grouped 1 kHz tone.
    void openEdit(double seconds) {
        const std::string white = dir.file("white.png");
        ASSERT_TRUE(writeTestImage(white, TestImageFormat::PNG32, kSide, kSide,
                                   [](int, int) { return Rgba8(255, 255, 255, 255); }));
        const std::string tone = dir.file("tone.wav");
        std::vector<int16_t> pcm(static_cast<size_t>(44100) * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[i * 2] = pcm[i * 2 + 1] = static_cast<int16_t>(
                std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
        }
        ASSERT_TRUE(writePcmWav(tone, pcm, 2, 44100));
        // A fresh edit and export record for each case.
        manager.reset();
        delegate = std::make_shared<ExportDelegate>();
        const std::string frames = std::to_string(std::lround(seconds * kFps));
        ASSERT_NO_FATAL_FAILURE(
            openDocument(kSide, kSide, kFps,
                         "{\"options\": {\"width\": 32, \"height\": 32, \"fps\": 20, \"audio\": true}, "
                         "\"composite\": [], \"base\": {\"dur_f\": " +
                             frames + ", \"tracks\": [], \"groups\": []}}"));
        inner = manager->createCompositeFrame(kFps);
        ASSERT_NE(inner, nullptr);
        std::shared_ptr<QZTrackGroup> lane = inner->addNewGroup();
        std::shared_ptr<QZMediaTrack> still = inner->createMediaTrack(white);
        ASSERT_NE(still, nullptr);
        ASSERT_TRUE(lane->addTrack(still, 0.0));
        std::shared_ptr<QZAudioTrack> sound = inner->createAudioTrack(tone);
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(lane->addTrack(sound, 0.0));
        base = manager->addNewGroup();
        ASSERT_NE(base, nullptr);
    }

    // A track of `into` in `lane` showing `shown` from `seconds`.
    template <typename Into>
    std::shared_ptr<QZMediaTrack> show(Into& into, QZTrackGroup& lane,
                                       const std::shared_ptr<QZComposite>& shown, double seconds) {
        std::shared_ptr<QZMediaTrack> track = into.createMediaTrackWithComposite(shown);
        EXPECT_NE(track, nullptr);
        if (track != nullptr) {
            EXPECT_TRUE(lane.addTrack(track, seconds));
        }
        return track;
    }

    // Exports the edit and measures each whole second: the mean luma of the
    // picture half a second in, the tone's RMS over its middle 0.6 s.
    void expectSeconds(const std::vector<Second>& expected) {
        ASSERT_TRUE(manager->startRender());
        ASSERT_TRUE(waitForEnd());
        settle();
        ASSERT_EQ(delegate->count("finished"), 1u);
        const std::string path = delegate->paths().front();
        const DecodedVideo video = decodeVideo(path);
        const std::vector<float> sound = decodeWithFfmpeg(path);
        ASSERT_EQ(video.pictures.size(), expected.size() * kFps);
        ASSERT_GE(sound.size(), static_cast<size_t>(expected.size() - 0.2) * 44100 * 2);
        for (size_t s = 0; s < expected.size(); ++s) {
            SCOPED_TRACE("second " + std::to_string(s));
            const double luma = video.pictures[s * kFps + kFps / 2].meanY();
            EXPECT_NEAR(luma, expected[s].drawn ? kWhiteLuma : kBlackLuma, 8.0);
            double squares = 0.0;
            const size_t from = static_cast<size_t>((s + 0.2) * 44100);
            const size_t to = static_cast<size_t>((s + 0.8) * 44100);
            for (size_t i = from; i < to; ++i) {
                squares += static_cast<double>(sound[i * 2]) * sound[i * 2];
            }
            const double rms = std::sqrt(squares / static_cast<double>(to - from));
            EXPECT_NEAR(rms, expected[s].heard ? kToneRms : 0.0, 0.1 * kToneRms);
        }
    }

    std::shared_ptr<QZComposite> inner;
    std::shared_ptr<QZTrackGroup> base;
};

TEST_F(QZCompositeShowingsTest, EveryShowingLeftIsHeardAfterAnotherGoes) {
    // c0 shown from the base at 0 s (directly or through a wrapper
    // composite) and directly at 1 s; then a step may take one showing away.
    struct Case {
        const char* name;
        bool wrapped;
        // Takes the showing at 0 s away: the base's track there (in
        // `lane`) or the wrapper it shows.
        std::function<void(QZEditManager& edit, QZTrackGroup& lane, QZMediaTrack& first,
                           QZComposite* wrapper)>
            step;
        Second first;
    };
    const Case cases[] = {
        {"both kept", false, [](QZEditManager&, QZTrackGroup&, QZMediaTrack&, QZComposite*) {}, {true, true}},
        {"the first deleted",
         false,
         [](QZEditManager& edit, QZTrackGroup&, QZMediaTrack& first, QZComposite*) {
             edit.deleteTrack(first.trackId());
         },
         {false, false}},
        {"the first out of its group",
         false,
         [](QZEditManager&, QZTrackGroup& lane, QZMediaTrack& first, QZComposite*) {
             lane.removeTrack(first.trackId());
         },
         {false, false}},
        {"the first disabled",
         false,
         [](QZEditManager&, QZTrackGroup&, QZMediaTrack& first, QZComposite*) { first.setEnabled(false); },
         {false, false}},
        {"the wrapper shown first deleted",
         true,
         [](QZEditManager& edit, QZTrackGroup&, QZMediaTrack&, QZComposite* wrapper) {
             edit.deleteComposite(wrapper->compositeId());
         },
         {false, false}},
        {"the wrapper's track deleted",
         true,
         [](QZEditManager& edit, QZTrackGroup&, QZMediaTrack& first, QZComposite*) {
             edit.deleteTrack(first.trackId());
         },
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openEdit(2.0));
        std::shared_ptr<QZComposite> wrapper;
        std::shared_ptr<QZMediaTrack> first;
        if (c.wrapped) {
            wrapper = manager->createCompositeFrame(kFps);
            ASSERT_NE(wrapper, nullptr);
            std::shared_ptr<QZTrackGroup> lane = wrapper->addNewGroup();
            ASSERT_NE(show(*wrapper, *lane, inner, 0.0), nullptr);
            first = show(*manager, *base, wrapper, 0.0);
        } else {
            first = show(*manager, *base, inner, 0.0);
        }
        std::shared_ptr<QZMediaTrack> second = show(*manager, *base, inner, 1.0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        c.step(*manager, *base, *first, wrapper.get());
        expectSeconds({c.first, {true, true}});
    }
}

TEST_F(QZCompositeShowingsTest, EveryShowingOneAfterAnotherIsHeardWhateverTheTracksIds) {
    // A jingle repeated: a composite of 0.2 s holding a 440 Hz clip, shown
    // by 17 or 20 tracks placed 0.25 s apart. No two sound at once, so each
    // is heard in its own window, in every run (the tracks' ids, which
    // order the tracks, are new each time).
    const std::string jingle = dir.file("jingle.wav");
    std::vector<int16_t> pcm(static_cast<size_t>(0.2 * 44100) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[i * 2] = pcm[i * 2 + 1] =
            static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
    }
    ASSERT_TRUE(writePcmWav(jingle, pcm, 2, 44100));
    for (const int count : {17, 20}) {
        std::vector<double> first;
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(std::to_string(count) + " showings, run " + std::to_string(run));
            manager.reset();
            delegate = std::make_shared<ExportDelegate>();
            ASSERT_NO_FATAL_FAILURE(openDocument(
                kSide, kSide, kFps,
                "{\"options\": {\"width\": 32, \"height\": 32, \"fps\": 20, \"audio\": true}, "
                "\"composite\": [], \"base\": {\"dur_f\": " +
                    std::to_string(count * 5) + ", \"tracks\": [], \"groups\": []}}"));
            std::shared_ptr<QZComposite> shown = manager->createCompositeFrame(4);
            ASSERT_NE(shown, nullptr);
            std::shared_ptr<QZAudioTrack> sound = shown->createAudioTrack(jingle);
            ASSERT_NE(sound, nullptr);
            ASSERT_TRUE(shown->addNewGroup()->addTrack(sound, 0.0));
            std::shared_ptr<QZTrackGroup> lane = manager->addNewGroup();
            ASSERT_NE(lane, nullptr);
            for (int k = 0; k < count; ++k) {
                ASSERT_NE(show(*manager, *lane, shown, 0.25 * k), nullptr);
            }
            ASSERT_TRUE(manager->startRender());
            ASSERT_TRUE(waitForEnd());
            settle();
            ASSERT_EQ(delegate->count("finished"), 1u);
            const std::vector<float> sound2 = decodeWithFfmpeg(delegate->paths().front());
            ASSERT_GE(sound2.size(), static_cast<size_t>((0.25 * count - 0.05) * 44100) * 2);
            // Each showing's middle 0.14 s.
            std::vector<double> levels;
            for (int k = 0; k < count; ++k) {
                const size_t from = static_cast<size_t>((0.25 * k + 0.03) * 44100);
                const size_t to = static_cast<size_t>((0.25 * k + 0.17) * 44100);
                double squares = 0.0;
                for (size_t i = from; i < to; ++i) {
                    squares += static_cast<double>(sound2[i * 2]) * sound2[i * 2];
                }
                const double rms = std::sqrt(squares / static_cast<double>(to - from));
                EXPECT_NEAR(rms, kToneRms, 0.1 * kToneRms) << "showing " << k;
                levels.push_back(std::round(rms / kToneRms * 10.0));
            }
            if (run == 0) {
                first = levels;
            }
            EXPECT_EQ(levels, first);
        }
    }
}

TEST_F(QZCompositeShowingsTest, OnlyDrawnShowingsCountTowardsTheNestingLimit) {
    // c0 inside a chain of 70 composites; the base shows c5 (c0 drawn 7
    // deep) and c69 (71 deep, past the limit) until that showing stops
    // being drawn.
    struct Case {
        const char* name;
        std::function<void(QZTrackGroup& lane, QZMediaTrack& deep)> step;
        Second shown;
    };
    const Case cases[] = {
        {"both drawn", [](QZTrackGroup&, QZMediaTrack&) {}, {false, false}},
        {"the deep one disabled",
         [](QZTrackGroup&, QZMediaTrack& deep) { deep.setEnabled(false); },
         {true, true}},
        {"the deep one out of its group",
         [](QZTrackGroup& lane, QZMediaTrack& deep) { lane.removeTrack(deep.trackId()); },
         {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openEdit(1.0));
        std::vector<std::shared_ptr<QZComposite>> chain{inner};
        while (chain.size() < 70) {
            std::shared_ptr<QZComposite> outer = manager->createCompositeFrame(kFps);
            ASSERT_NE(outer, nullptr);
            ASSERT_NE(show(*outer, *outer->addNewGroup(), chain.back(), 0.0), nullptr);
            chain.push_back(outer);
        }
        ASSERT_NE(show(*manager, *base, chain[5], 0.0), nullptr);
        std::shared_ptr<QZTrackGroup> lane = manager->addNewGroup();
        ASSERT_NE(lane, nullptr);
        std::shared_ptr<QZMediaTrack> deep = show(*manager, *lane, chain[69], 0.0);
        ASSERT_NE(deep, nullptr);
        c.step(*lane, *deep);
        expectSeconds({c.shown});
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
