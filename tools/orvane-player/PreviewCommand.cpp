// "preview": a project document played in a window through an edit manager,
// as an editing host previews it, with keys to play, pause and step.

#include "Commands.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InterruptGuard.h"
#include "InputKind.h"
#include "PlayerCommon.h"
#include "ProjectCommands.h"
#include "edit/model/QZJWEditManager.h"
#include "host/QZEditManager.h"
#include "host/QZEditOptions.h"
#include "host/QZPlayerView.h"
#include "host/internal/QZEditManagerAccess.h"
#include "platform/MainQueue.h"
#include "platform/Sdl2Audio.h"
#include "platform/Sdl2WindowPresenter.h"
#include "template/TemplateJson.h"

namespace OrvanePlayer {

namespace {

using Orvane::Platform::WindowEvent;
using Orvane::Platform::WindowKey;

struct PreviewArgs {
    std::string document;
    double start = 0.0;
    bool paused = false;
};

// Answers 0 when parsed, else the exit code.
int parsePreviewArgs(int argc, char** argv, PreviewArgs& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paused") {
            args.paused = true;
        } else if (arg == "--start") {
            if (i + 1 >= argc) {
                return usageError("preview: --start needs a time in seconds");
            }
            char* end = nullptr;
            errno = 0;
            args.start = std::strtod(argv[++i], &end);
            if (errno != 0 || end == argv[i] || *end != '\0' || !std::isfinite(args.start) || args.start < 0.0) {
                return usageError(std::string("preview: --start wants seconds of 0 or more, not ") + argv[i]);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("preview: unknown option " + arg);
        } else if (args.document.empty()) {
            args.document = arg;
        } else {
            return usageError("preview: one document only");
        }
    }
    if (args.document.empty()) {
        return usageError("preview needs a project document");
    }
    return 0;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the frame the preview last reported.
class TitleDelegate : public QZEditManagerDelegate {
public:
    void playFrameIndex(int64_t frame) override { lastFrame = frame; }
    void previewFailed(const std::string& reason) override { failed = reason; }
    void renderStarted() override {}
    void renderProgress(float) override {}
    void renderFinished(const std::string&) override {}
    int64_t lastFrame = -1;
    // Why a frame could not be drawn; the preview ends with it.
    std::string failed;
};

class Preview {
public:
    Preview(std::shared_ptr<QZEditManager> manager, std::shared_ptr<Orvane::Platform::Sdl2WindowPresenter> window,
            std::string name)
        : mManager(std::move(manager)), mWindow(std::move(window)), mName(std::move(name)),
          mEngine(QZEditManagerAccess::getManager(*mManager)) {}

    int64_t frames() const { return mEngine->frames(); }
    int fps() const { return mEngine->fps(); }

    // The frame on the view: the last reported while playing, else the one
    // the engine stands at.
    int64_t shownFrame() const {
        int64_t frame = mManager->isPlay() && mDelegate->lastFrame >= 0 ? mDelegate->lastFrame
                                                                        : mEngine->currentFrame();
        return std::max<int64_t>(0, std::min<int64_t>(frame, frames() - 1));
    }

    void seekFrame(int64_t frame) {
        frame = std::max<int64_t>(0, std::min<int64_t>(frame, frames() - 1));
        mDelegate->lastFrame = -1;
        // A little into the frame, so that float seconds land on it.
        mManager->seek(static_cast<float>((static_cast<double>(frame) + 0.01) / fps()));
    }

    void showTitle() {
        const std::string title = "orvane-player: " + mName + " frame " + std::to_string(shownFrame()) + " of " +
                                  std::to_string(frames()) + (mManager->isPlay() ? ", playing" : ", paused");
        if (title != mTitle) {
            mTitle = title;
            mWindow->setTitle(title);
        }
    }

    // The keys of one pump, in order. A quit key (or the window's close)
    // wins over every key that came with it. Moves are merged: each starts
    // where the one before it left, and only the last position is sought,
    // once, so keys pressed faster than frames are drawn never queue seeks
    // that later keys make moot. Play and pause keys toggle what is wanted
    // at the end. Answers false when the preview is to end.
    bool handle(const std::vector<WindowEvent>& events) {
        for (const WindowEvent& event : events) {
            if (event.kind != WindowEvent::Kind::KeyDown || event.key == WindowKey::Q ||
                event.key == WindowKey::Escape) {
                return false;
            }
        }
        const bool playing = mManager->isPlay();
        bool play = playing;
        bool moved = false;
        int64_t target = shownFrame();
        auto moveTo = [this, &target, &moved](int64_t frame) {
            target = std::max<int64_t>(0, std::min<int64_t>(frame, frames() - 1));
            moved = true;
        };
        for (const WindowEvent& event : events) {
            switch (event.key) {
            case WindowKey::Space:
                play = !play;
                break;
            case WindowKey::Left:
                moveTo(target - fps());
                break;
            case WindowKey::Right:
                moveTo(target + fps());
                break;
            case WindowKey::Comma:
                moveTo(target - 1);
                break;
            case WindowKey::Period:
                moveTo(target + 1);
                break;
            case WindowKey::Home:
                moveTo(0);
                break;
            case WindowKey::End:
                moveTo(frames() - 1);
                break;
            default:
                break;
            }
        }
        // Paused before the seek, so that it lands where asked; started after
        // it, so that playing begins there.
        if (playing && !play) {
            mManager->pause();
        }
        if (moved) {
            seekFrame(target);
        }
        if (!playing && play) {
            mDelegate->lastFrame = -1;
            mManager->start();
        }
        return true;
    }

    std::shared_ptr<TitleDelegate> delegate() const { return mDelegate; }

private:
    std::shared_ptr<QZEditManager> mManager;
    std::shared_ptr<Orvane::Platform::Sdl2WindowPresenter> mWindow;
    std::string mName;
    QZEdit::QZJWEditManager* mEngine;
    std::shared_ptr<TitleDelegate> mDelegate = std::make_shared<TitleDelegate>();
    std::string mTitle;
};

// Plays until a quit key, the window's close or Ctrl-C.
int play(const std::shared_ptr<QZEditManager>& manager,
         const std::shared_ptr<Orvane::Platform::Sdl2WindowPresenter>& window, const std::string& name,
         const PreviewArgs& args, Orvane::Platform::ManualMainQueue& queue) {
    Preview preview(manager, window, name);
    manager->setDelegate(preview.delegate());
    int64_t startFrame = static_cast<int64_t>(std::floor(args.start * preview.fps() + 0.001));
    if (startFrame >= preview.frames()) {
        // Playing would begin again from the start anyway; say so.
        warning("--start " + numberText(args.start) + " lies past the end (" +
                numberText(static_cast<double>(preview.frames()) / preview.fps()) + " s); starting at 0");
        startFrame = 0;
    }
    preview.seekFrame(startFrame);
    if (!args.paused) {
        manager->start();
    }
    bool running = true;
    std::vector<WindowEvent> events;
    while (running && !InterruptGuard::interrupted() && preview.delegate()->failed.empty()) {
        events.clear();
        window->pump(events, std::chrono::milliseconds(10));
        queue.drain();
        // Titled after the pump that showed the frame: the title never runs
        // ahead of the picture.
        preview.showTitle();
        running = preview.handle(events);
    }
    manager->stop();
    queue.drain();
    if (!preview.delegate()->failed.empty()) {
        return failure(preview.delegate()->failed);
    }
    return InterruptGuard::interrupted() ? cancelled() : 0;
}

void silentSamples(void*, uint8_t* stream, int length) {
    std::memset(stream, 0, static_cast<size_t>(length));
}

// Why the default sound device cannot play the edit's mix (44100 Hz
// stereo), or empty when it can. Asked once, before the edit starts, so
// that a machine without sound hears of it in one warning instead of the
// audio player's error line.
std::string soundOutputProblem() {
    using Orvane::Platform::Sdl2Audio;
    std::string error;
    if (!Sdl2Audio::acquire(error)) {
        return error;
    }
    const uint32_t device = Sdl2Audio::openDevice(false, 44100, 2, &silentSamples, nullptr, error);
    if (device != 0) {
        Sdl2Audio::closeDevice(device);
    }
    Sdl2Audio::release();
    return device != 0 ? std::string() : error;
}

} // namespace

int runPreview(int argc, char** argv) {
    PreviewArgs args;
    if (const int code = parsePreviewArgs(argc, argv, args)) {
        return code;
    }
    struct stat info;
    if (::stat(args.document.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return usageError("preview plays project documents; " + folderInsteadOfProject(args.document));
    }
    std::string text;
    const std::string unreadable = readDocument(args.document, text);
    if (!unreadable.empty()) {
        return failure("cannot read " + args.document + ": " + unreadable);
    }
    int width = 0;
    int height = 0;
    int fps = 0;
    // Parsed once: the settings are read from it and the edit is made from it.
    rapidjson::Document document;
    std::string reason = "no size or frame rate";
    const bool parsed = Orvane::Core::TemplateJson::parse(document, text.data(), text.size(), reason) ==
                        Orvane::Core::TemplateJson::kParsed;
    if (parsed) {
        reason = "no size or frame rate";
    }
    if (!parsed || !documentSettings(document, width, height, fps, reason)) {
        return failure("not a usable project document (" + reason + "): " + args.document);
    }
    // Relative paths in the document name files beside it.
    const std::string folder = folderOf(args.document);
    if (::chdir(folder.c_str()) != 0) {
        return failure("cannot work in " + folder + ": " + std::strerror(errno));
    }
    // Played without them, the project would be black or silent where they
    // belong; render and export refuse it too.
    const std::string unusable = unusableFilesReason(documentFiles(text));
    if (!unusable.empty()) {
        return failure(unusable);
    }
    const std::string unknown = unknownCompositesReason(unknownComposites(text));
    if (!unknown.empty()) {
        return failure(unknown);
    }
    const std::string name = baseName(args.document);
    // Without a window system to name there is nothing to try (and the
    // probing would only add its own complaints).
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 != nullptr && *x11 != '\0';
    const bool hasWayland = wayland != nullptr && *wayland != '\0';
    if (!hasX11 && !hasWayland) {
        return failure("preview needs a display");
    }
    // SDL would go on to every window system it knows, and a failing one
    // may print its own complaint (Wayland's about XDG_RUNTIME_DIR) before
    // the line here: only those the environment names are tried.
    ::setenv("SDL_VIDEODRIVER", hasWayland ? (hasX11 ? "wayland,x11" : "wayland") : "x11", 0);
    std::string noWindow;
    auto window = Orvane::Platform::Sdl2WindowPresenter::create("orvane-player: " + name, width, height, &noWindow);
    if (window == nullptr) {
        return failure("preview needs a display (" + noWindow + ")");
    }

    const std::string soundless = soundOutputProblem();
    bool mixed = true;
    if (!soundless.empty()) {
        warning("no sound device (" + soundless + "); playing without sound");
        // The edit still reads its sound as render does (a group naming an
        // audio track finds it) and mixes it into SDL's device that plays
        // nothing; only were even that missing would the edit go without
        // its audio manager.
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        mixed = soundOutputProblem().empty();
    }

    auto queue = std::make_shared<Orvane::Platform::ManualMainQueue>();
    Orvane::Platform::MainQueue::install(queue);
    int result = 0;
    {
        std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
        options->setWidth(width);
        options->setHeight(height);
        options->setFps(fps);
        options->setEnableAudioManager(mixed);
        std::shared_ptr<QZEditManager> manager = QZEditManager::create(options);
        if (manager != nullptr) {
            manager->getPlayerView()->setPresenter(window);
        }
        if (manager == nullptr) {
            result = failure("cannot start the edit (no OpenGL ES context)");
        } else if (!QZEditManagerAccess::loadDocument(*manager, document)) {
            result = failure("not a usable project document: " + args.document);
        } else {
            result = play(manager, window, name, args, *queue);
        }
    }
    Orvane::Platform::MainQueue::install(nullptr);
    return result;
}

const char kPreviewUsage[] =
    "       orvane-player preview DOC.json [--start S] [--paused]\n"
    "                           plays a project document in a window: Space play/pause,\n"
    "                           Left/Right -/+1 s, comma/period -/+1 frame, Home/End,\n"
    "                           Q or Escape quits; a --start past the end warns and\n"
    "                           starts at 0\n";

} // namespace OrvanePlayer
