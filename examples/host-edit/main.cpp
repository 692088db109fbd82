// host-edit OUT.mp4: builds the project of examples/edit-basic with the
// host classes only (no project document), exports it and copies the movie
// to OUT.mp4. Run it from examples/edit-basic, whose assets/ folder
// examples/make-assets.py makes.
//
// The project, 160x90 at 30 fps, 3.5 s: a clip played at double speed for
// its 1.5 s, then a photo that fades in over a second while it glides right
// and up; under both, music in a group of its own that fades out at its end.
//
// host-edit OUT.mp4 PROJECT.json TEXT SAVED.json: opens a project document
// of that size and rate instead (titled.json there is the same project with
// a title), gives its first text track the text TEXT, saves the edit as
// SAVED.json and exports it. A document the edit cannot draw is refused
// with the reason (the files it names that are missing, where its JSON
// breaks).
//
// Only the movie's name goes to standard output; the engine's log lines
// go to standard error.

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/QZAudioTrack.h"
#include "host/QZCommon.h"
#include "host/QZEditManager.h"
#include "host/QZEditManagerDelegate.h"
#include "host/QZEditOptions.h"
#include "host/QZMediaTrack.h"
#include "host/QZRenderTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrackGroup.h"

namespace {

// Keyframe properties and easings of the render track.
constexpr unsigned kOpacity = 0;
constexpr unsigned kPosition = 1;
constexpr unsigned kLinear = 1;
constexpr unsigned kQuadraticEaseOut = 3;

// Waits for the export's end; messages arrive on the library's main queue
// thread, since this program has no run loop of its own.
class ExportWatcher : public QZEditManagerDelegate {
public:
    void renderStarted() override { std::fprintf(stderr, "export started\n"); }
    void renderProgress(float progress) override {
        std::fprintf(stderr, "\rexport %3d%%", static_cast<int>(progress * 100.0f + 0.5f));
    }
    void renderFinished(const std::string& path) override { end(true, path); }
    void renderFailed(const Orvane::Core::JWError& error) override {
        end(false, "error " + std::to_string(error.code()) + ": " + error.message());
    }
    void renderCancelled() override { end(false, "cancelled"); }

    // True with the movie's path, or false with what went wrong.
    bool wait(std::string& outcome) {
        std::unique_lock<std::mutex> lock(mMutex);
        mEnded.wait(lock, [this] { return mDone; });
        outcome = mOutcome;
        return mSucceeded;
    }

private:
    void end(bool succeeded, const std::string& outcome) {
        std::fprintf(stderr, "\n");
        std::lock_guard<std::mutex> lock(mMutex);
        mDone = true;
        mSucceeded = succeeded;
        mOutcome = outcome;
        mEnded.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mDone = false;
    bool mSucceeded = false;
    std::string mOutcome;
};

// Where a visual track sits: centre, scale, rotation and opacity.
void place(QZRenderTrack& track, QZPoint centre) {
    track.setPosition(centre);
    track.setScale(QZPoint{1.0, 1.0});
    track.setRotation(0.0);
    track.setOpacity(1.0f);
}

bool build(QZEditManager& edit) {
    edit.setDurationInFrame(105);

    // The pictures' lane: the clip, then the photo.
    std::shared_ptr<QZTrackGroup> pictures = edit.addNewGroup();
    std::shared_ptr<QZMediaTrack> clip = edit.createMediaTrack("assets/clip.y4m");
    std::shared_ptr<QZMediaTrack> photo = edit.createMediaTrack("assets/photo.png");
    if (pictures == nullptr || clip == nullptr || photo == nullptr) {
        std::fprintf(stderr, "host-edit: no assets/ here (run examples/make-assets.py, then this from "
                             "examples/edit-basic)\n");
        return false;
    }
    // Three seconds of the clip at double speed fill 1.5 s of the edit.
    clip->setStartTime(0.0);
    clip->setOffsetTime(0.0);
    clip->setDuration(3.0);
    place(*clip, QZPoint{80.0, 45.0});
    clip->setSpeed(2.0);
    pictures->addTrack(clip, clip->displayTime());

    photo->setStartTime(1.5);
    photo->setOffsetTime(0.0);
    photo->setDuration(2.0);
    place(*photo, QZPoint{80.0, 45.0});
    photo->setSpeed(1.0);
    // Keys in milliseconds from the track's start.
    photo->addKeyframeData(kOpacity, 0, QZValue(0.0f), kLinear);
    photo->addKeyframeData(kOpacity, 1000, QZValue(1.0f), kLinear);
    photo->addKeyframeData(kPosition, 0, QZValue(QZPoint{60.0, 55.0}), kQuadraticEaseOut);
    photo->addKeyframeData(kPosition, 2000, QZValue(QZPoint{100.0, 40.0}), kLinear);
    pictures->addTrack(photo, photo->displayTime());

    // The music's lane.
    std::shared_ptr<QZTrackGroup> sound = edit.addNewGroup();
    std::shared_ptr<QZAudioTrack> music = edit.createAudioTrack("assets/music.wav");
    if (sound == nullptr || music == nullptr) {
        std::fprintf(stderr, "host-edit: assets/music.wav cannot be played\n");
        return false;
    }
    music->setStartTime(0.0);
    music->setOffsetTime(0.0);
    music->setDuration(3.5);
    music->setVolume(0.8f);
    music->setFadeInDuration(0.0f);
    music->setFadeOutDuration(0.5f);
    music->setSpeed(1.0f);
    music->setPitch(1.0f);
    music->setLoop(false);
    sound->addTrack(music, music->displayTime());
    return true;
}

// The first text track of the edit's groups, or null.
std::shared_ptr<QZTextTrack> firstTextTrack(QZEditManager& edit) {
    for (const std::shared_ptr<QZTrackGroup>& group :
         edit.groups().value_or(std::vector<std::shared_ptr<QZTrackGroup>>())) {
        for (const std::shared_ptr<QZTrack>& track :
             group->tracks().value_or(std::vector<std::shared_ptr<QZTrack>>())) {
            if (auto text = std::dynamic_pointer_cast<QZTextTrack>(track)) {
                return text;
            }
        }
    }
    return nullptr;
}

// Opens the document, sets the text and saves the edit.
bool openEditSave(QZEditManager& edit, const char* project, const char* text, const char* saved) {
    std::ifstream in(project, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "host-edit: cannot read %s\n", project);
        return false;
    }
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    if (!edit.loadFromJson(document, &reason)) {
        std::fprintf(stderr, "host-edit: cannot open %s: %s\n", project, reason.c_str());
        return false;
    }
    std::shared_ptr<QZTextTrack> title = firstTextTrack(edit);
    if (title == nullptr) {
        std::fprintf(stderr, "host-edit: %s has no text track\n", project);
        return false;
    }
    title->setContent(text);
    std::ofstream out(saved, std::ios::binary | std::ios::trunc);
    out << edit.toJson();
    out.close();
    if (!out) {
        std::fprintf(stderr, "host-edit: cannot write %s\n", saved);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: host-edit OUT.mp4 [PROJECT.json TEXT SAVED.json] (run from "
                             "examples/edit-basic)\n");
        return 2;
    }
    // Information lines and above, all on standard error.
    QZCommon::setLogLevel(3);

    std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
    options->setWidth(160);
    options->setHeight(90);
    options->setFps(30);
    options->setEnableAudioManager(true);
    std::shared_ptr<QZEditManager> edit = QZEditManager::create(options);
    if (edit == nullptr) {
        std::fprintf(stderr, "host-edit: the engine did not start (no GL context?)\n");
        return 1;
    }
    if (argc == 5 ? !openEditSave(*edit, argv[2], argv[3], argv[4]) : !build(*edit)) {
        edit->stop();
        return 1;
    }

    auto watcher = std::make_shared<ExportWatcher>();
    edit->setDelegate(watcher);
    if (!edit->startRender()) {
        std::fprintf(stderr, "host-edit: the export did not start\n");
        edit->stop();
        return 1;
    }
    std::string outcome;
    const bool exported = watcher->wait(outcome);
    edit->stop();
    if (!exported) {
        std::fprintf(stderr, "host-edit: export failed (%s)\n", outcome.c_str());
        return 1;
    }

    std::error_code error;
    std::filesystem::copy_file(outcome, argv[1], std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "host-edit: cannot copy %s to %s: %s\n", outcome.c_str(), argv[1],
                     error.message().c_str());
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
