// Project documents: the edit is read from the document with the sizes and
// rate it names (the options start at 0 × 0 and rate 0), audio on, no frame
// preloader; then described as JSON or drawn like a template.

#include "ProjectCommands.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "FrameOutput.h"
#include "PlayerCommon.h"
#include "edit/model/QZEditManagerInternal.h"
#include "foundation/FileManager.h"
#include "gpu/GLContextPool.h"

using namespace Orvane::Core;
using QZEdit::QZEditManagerInternal;

namespace OrvanePlayer {

namespace {

// An edit as a frame source.
class EditFrameSource : public ExportFrameSource {
public:
    explicit EditFrameSource(QZEditManagerInternal& edit) : mEdit(edit) {}
    double frameRate() override { return static_cast<double>(mEdit.fps()); }
    void seekFrame(long long frame) override { mEdit.setCurrentFrame(frame); }
    void drawFrame() override { mEdit.draw(); }
    void beginRead() override { mEdit.beginReadContent(); }
    void endRead() override { mEdit.endReadContent(); }
    void stepForward() override { mEdit.stepForward(); }

private:
    QZEditManagerInternal& mEdit;
};

bool readText(const std::string& path, std::string& text) {
    char* data = nullptr;
    size_t length = 0;
    if (!FileManager::readFile(path, &data, &length)) {
        return false;
    }
    text.assign(data != nullptr ? data : "", length);
    std::free(data);
    return true;
}

int describe(QZEditManagerInternal& edit) {
    std::fprintf(gData,
                 "{\"valid\": true, \"project\": true, \"width\": %d, \"height\": %d, \"fps\": %d, \"duration\": %s, "
                 "\"frames\": %lld, \"content\": %s, \"composites\": %zu, \"tracks\": %zu}\n",
                 edit.width(), edit.height(), edit.fps(), numberText(edit.duration()).c_str(),
                 static_cast<long long>(edit.frames()), numberText(edit.contentMaxTime(false)).c_str(),
                 edit.composites().size(), edit.tracks().size());
    std::fflush(gData);
    return 0;
}

int render(QZEditManagerInternal& edit, const Options& options) {
    const long long frames = static_cast<long long>(edit.frames());
    if (frames <= 0) {
        return failure("the project has no frames");
    }
    long long first = 0;
    long long last = frames - 1;
    if (options.frame >= 0) {
        first = last = options.frame;
    } else if (options.hasFrames) {
        first = options.firstFrame;
        last = options.lastFrame;
    }
    if (last >= frames) {
        return failure("frames " + std::to_string(first) + "-" + std::to_string(last) +
                       " lie outside the project's frames 0-" + std::to_string(frames - 1));
    }
    EditFrameSource source(edit);
    return writeFrames(source, options, first, last, edit.width(), edit.height());
}

} // namespace

bool isProjectDocument(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int runProjectCommand(const Options& options) {
    if (options.templateOnly) {
        return usageError("--media and --scale apply to templates only, not to project documents");
    }
    std::string text;
    if (!readText(options.folder, text)) {
        return failure("cannot read " + options.folder);
    }
    void* glContext = GLContextGet(16, 16, nullptr);
    if (glContext == nullptr) {
        return failure("no OpenGL ES context could be made");
    }
    GLContextMakeCurrent(glContext);
    int result = 0;
    {
        QZEdit::QZJWOptions editOptions(0, 0, 0);
        editOptions.setEnableAudio(true);
        QZEditManagerInternal edit(editOptions, text, false, 0u, -1);
        if (edit.width() <= 0 || edit.height() <= 0 || edit.fps() <= 0) {
            result = failure("not a usable project document (no size or frame rate): " + options.folder);
        } else if (options.command == "info") {
            result = describe(edit);
        } else {
            result = render(edit, options);
        }
    }
    GLContextDoneUse(glContext);
    return result;
}

} // namespace OrvanePlayer
