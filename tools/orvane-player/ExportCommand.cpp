// "export": a project document written to an MP4 through an edit manager, as
// an editing host exports it: H.264 at a bit rate set by the size and rate,
// and the edit's mix as AAC.

#include "Commands.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GpuWarmUp.h"
#include "InterruptGuard.h"
#include "InputKind.h"
#include "PlayerCommon.h"
#include "ProjectCommands.h"
#include "host/QZEditManager.h"
#include "host/QZEditOptions.h"
#include "host/internal/QZEditManagerAccess.h"
#include "platform/MainQueue.h"
#include "postprocess/OutputFile.h"
#include "template/TemplateJson.h"

namespace OrvanePlayer {

namespace {

// Runs on this thread as the main queue is drained.
class ExportProgress : public QZEditManagerDelegate {
public:
    void renderStarted() override {}
    void renderProgress(float progress) override { show(static_cast<int>(std::floor(progress * 100.0f))); }
    void renderFinished(const std::string& path) override {
        show(100);
        file = path;
        ended = true;
    }
    void renderFailed(const Orvane::Core::JWError& error) override {
        message = error.message();
        ended = true;
    }
    void renderCancelled() override { ended = true; }

    // Ends the progress line, when there is one.
    void closeLine() {
        if (mShown >= 0) {
            std::fputc('\n', stderr);
            mShown = -1;
        }
    }

    bool ended = false;
    std::string file;
    std::string message;

private:
    void show(int percent) {
        if (percent != mShown && !quiet()) {
            mShown = percent;
            std::fprintf(stderr, "\rorvane-player: export %d%%", percent);
            std::fflush(stderr);
        }
    }
    int mShown = -1;
};

int parseArgs(int argc, char** argv, std::string& document, std::string& output) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc) {
                return usageError("export: " + arg + " needs a file name");
            }
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("export: unknown option " + arg);
        } else if (document.empty()) {
            document = arg;
        } else {
            return usageError("export: one document only");
        }
    }
    if (document.empty() || output.empty()) {
        return usageError("export needs a project document and -o OUT.mp4");
    }
    return 0;
}

// `shown`: the output's name as the user gave it, for messages.
int exportEdit(const rapidjson::Document& document, int width, int height, int fps, OutputFile& out,
               const std::string& shown) {
    auto queue = std::make_shared<Orvane::Platform::ManualMainQueue>();
    Orvane::Platform::MainQueue::install(queue);
    auto progress = std::make_shared<ExportProgress>();
    int result = 0;
    {
        std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
        options->setWidth(width);
        options->setHeight(height);
        options->setFps(fps);
        // From here the engine's warnings and errors show, as render and
        // info show them: what the document asks that the edit cannot do
        // (a text refused, a composite's sound cut) is said, not left out.
        applyLogLevel(4);
        std::shared_ptr<QZEditManager> manager = QZEditManager::create(options);
        bool cancelled = false;
        if (manager == nullptr) {
            result = failure("cannot start the edit (no OpenGL ES context)");
        } else if (!QZEditManagerAccess::loadDocument(*manager, document)) {
            result = failure("not a usable project document");
        } else {
            manager->setDelegate(progress);
            if (!manager->startRender()) {
                result = failure("the project cannot be exported (no frames)");
            }
            while (result == 0 && !progress->ended) {
                queue->runUntil([&progress] { return progress->ended; }, std::chrono::milliseconds(100));
                if (InterruptGuard::interrupted() && !cancelled) {
                    cancelled = true;
                    manager->cancelRender();
                }
            }
            queue->drain();
            cancelled = cancelled || InterruptGuard::interrupted();
        }
        progress->closeLine();
        if (result == 0 && cancelled) {
            if (!progress->file.empty()) {
                std::remove(progress->file.c_str());
            }
            result = OrvanePlayer::cancelled();
        } else if (result == 0 && progress->file.empty()) {
            result = failure("the export to " + shown + " failed: " + progress->message);
        } else if (result == 0) {
            std::string error;
            if (!out.moveFrom(progress->file, error)) {
                std::remove(progress->file.c_str());
                result = failure("cannot write " + shown + ": " + error);
            } else if (InterruptGuard::interrupted()) {
                // Came as the file was moved: the earlier one stays.
                result = OrvanePlayer::cancelled();
            } else if (!out.commit(error)) {
                result = failure("cannot write " + shown + ": " + error);
            }
        }
        if (manager != nullptr) {
            manager->stop();
        }
    }
    queue->drain();
    Orvane::Platform::MainQueue::install(nullptr);
    return result;
}

} // namespace

int runExport(int argc, char** argv) {
    std::string documentPath;
    std::string output;
    if (const int code = parseArgs(argc, argv, documentPath, output)) {
        return code;
    }
    if (const int code = checkOutput("export", output, "MP4", ".mp4 .m4v")) {
        return code;
    }
    struct stat info;
    if (::stat(documentPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return usageError("export writes project documents; " + folderInsteadOfProject(documentPath));
    }
    // Refusals before the edit is made are told in one line of this
    // command's own; the probes' lines would only repeat it.
    applyLogLevel(0);
    GpuWarmUp gpu;
    decodeForEncoding();
    std::string text;
    const std::string unreadable = readDocument(documentPath, text);
    if (!unreadable.empty()) {
        return failure("cannot read " + documentPath + ": " + unreadable);
    }
    rapidjson::Document document;
    int width = 0;
    int height = 0;
    int fps = 0;
    std::string reason = "no size or frame rate";
    const bool parsed = Orvane::Core::TemplateJson::parse(document, text.data(), text.size(), reason) ==
                        Orvane::Core::TemplateJson::kParsed;
    if (parsed) {
        reason = "no size or frame rate";
    }
    if (!parsed || !documentSettings(document, width, height, fps, reason)) {
        return failure("not a usable project document (" + reason + "): " + documentPath);
    }
    oddSizeWarning(width, height);
    OutputFile out(absoluteOutput(output));
    const std::string documentFile = absoluteOutput(documentPath);
    // Relative paths in the document name files beside it.
    const std::string folder = folderOf(documentPath);
    if (::chdir(folder.c_str()) != 0) {
        return failure("cannot work in " + folder + ": " + std::strerror(errno));
    }
    // The probes leave the videos open for the engine's own open.
    const DocumentFiles files = documentFiles(text);
    const std::string unusable = unusableFilesReason(files);
    if (!unusable.empty()) {
        return failure(unusable);
    }
    const std::string unknown = unknownCompositesReason(unknownComposites(text));
    if (!unknown.empty()) {
        return failure(unknown);
    }
    std::vector<std::string> inputs = files.found;
    inputs.push_back(documentFile);
    if (const int refused = refuseInputAsOutput(out.path(), inputs, output)) {
        return refused;
    }
    // The edit manager's export writes its file there first.
    if (const int refused = refuseWithoutTempFolder()) {
        return refused;
    }
    std::string error;
    if (!out.reserve(error)) {
        return failure("cannot write " + output + ": " + error);
    }
    return exportEdit(document, width, height, fps, out, output);
}

const char kExportUsage[] = "       orvane-player export DOC.json -o OUT.mp4\n"
                            "                           a project document through the edit manager's export:\n"
                            "                           H.264 at width x height x fps / 4 bit/s, AAC 64 kb/s\n";

} // namespace OrvanePlayer
