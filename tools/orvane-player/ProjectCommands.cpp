// Project documents: the edit is read from the document with the sizes and
// rate it names (the options start at 0 × 0 and rate 0), audio on, no frame
// preloader; then described as JSON or drawn like a template, with the
// edit's mixed sound in an MP4. Relative paths in the document name files
// beside it, so the command works in the document's folder.

#include "ProjectCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FrameOutput.h"
#include "GpuWarmUp.h"
#include "InterruptGuard.h"
#include "MediaCheck.h"
#include "InputKind.h"
#include "PlayerCommon.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/EditFrameSource.h"
#include "edit/model/QZEditManagerInternal.h"
#include "foundation/Log.h"
#include "gpu/GLContextPool.h"

using namespace Orvane::Core;
using QZEdit::QZEditManagerInternal;

namespace OrvanePlayer {

std::string jsonStrings(const std::vector<std::string>& texts) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const std::string& text : texts) {
        writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {

size_t mixerTracks(QZEditManagerInternal& edit) {
    QZEdit::QZAudioManagerImpl* audio = edit.audioManager();
    return audio != nullptr ? audio->tracks().size() : 0;
}

// The tracks no "groups" entry names, in the base and every sub-composite:
// the edit neither draws nor plays them.
size_t ungroupedTracks(QZEditManagerInternal& edit) {
    size_t count = 0;
    auto countIn = [&count](QZEdit::QZCompositeImpl& composite) {
        for (const auto& entry : composite.tracks()) {
            count += entry.second != nullptr && entry.second->groupId().empty() ? 1 : 0;
        }
    };
    countIn(edit);
    for (const auto& entry : edit.composites()) {
        countIn(*entry.second);
    }
    return count;
}

int describe(QZEditManagerInternal& edit, const std::vector<std::string>& missing) {
    if (InterruptGuard::interrupted()) {
        return cancelled();
    }
    // What render and export would refuse; the document itself was checked
    // as they check it.
    const bool valid = missing.empty() && edit.frames() > 0;
    std::fprintf(
        gData,
        "{\"valid\": %s, \"project\": true, \"width\": %d, \"height\": %d, \"fps\": %d, \"duration\": %s, "
        "\"frames\": %lld, \"content\": %s, \"composites\": %zu, \"tracks\": %zu, \"audio\": %zu, "
        "\"ungrouped\": %zu, \"missing\": %s}\n",
        valid ? "true" : "false", edit.width(), edit.height(), edit.fps(),
        numberText(edit.duration()).c_str(), static_cast<long long>(edit.frames()),
        numberText(edit.contentMaxTime(false)).c_str(), edit.composites().size(), edit.tracks().size(),
        mixerTracks(edit), ungroupedTracks(edit), jsonStrings(missing).c_str());
    flushData();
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
    QZEdit::EditFrameSource source(edit);
    // The edit's mix, with each track mapped onto the edit's timeline once:
    // nothing changes the edit while it is written.
    TemplateAudioFeeder audio;
    bool sound = false;
    QZEdit::QZAudioManagerImpl* mix = edit.audioManager();
    if (mix != nullptr && endsWith(options.output, ".mp4")) {
        mix->updateTrackData();
        sound = audio.prepare(mix->mixer(), static_cast<double>(edit.fps()), edit.duration());
    }
    return writeFrames(source, options, first, last, edit.width(), edit.height(), sound ? &audio : nullptr);
}

} // namespace

std::string absoluteOutput(const std::string& output) {
    if (output.empty() || output.front() == '/') {
        return output;
    }
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) {
            return output;
        }
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + output;
}

bool isProjectDocument(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int runProjectCommand(const Options& options) {
    if (options.templateOnly) {
        return usageError("--media, --replace, --scale, --filter, --sticker and --camera-template apply to "
                          "templates only, not to project documents");
    }
    std::string text;
    const std::string unreadable = readDocument(options.folder, text);
    if (!unreadable.empty()) {
        return failure("cannot read " + options.folder + ": " + unreadable);
    }
    // Refused before the edit is built: the load's lines about its tracks
    // would only bury the reason.
    const std::string settings = documentSettingsReason(text);
    if (!settings.empty()) {
        return failure("not a usable project document (" + settings + "): " + options.folder);
    }
    Options local = options;
    local.output = absoluteOutput(options.output);
    local.shownOutput = options.output;
    local.inputs = {absoluteOutput(options.folder)};
    const std::string folder = folderOf(options.folder);
    if (::chdir(folder.c_str()) != 0) {
        return failure("cannot work in " + folder + ": " + std::strerror(errno));
    }
    const DocumentFiles files = documentFiles(text);
    std::vector<std::string> missing = files.missing;
    local.inputs.insert(local.inputs.end(), files.found.begin(), files.found.end());
    const std::vector<std::string> unknown = unknownComposites(text);
    if (options.command == "info") {
        for (const DataFileProblem& problem : files.folders) {
            missing.push_back(problem.file);
        }
        for (const DataFileProblem& problem : files.data) {
            missing.push_back(problem.file);
        }
        const std::vector<std::string> undecodable = undecodableFiles(files);
        missing.insert(missing.end(), undecodable.begin(), undecodable.end());
        missing.insert(missing.end(), unknown.begin(), unknown.end());
    } else {
        // Drawn without them, the project would be black or silent where
        // they belong. The probes leave the videos open for the engine.
        const std::string reason = unusableFilesReason(files);
        if (!reason.empty()) {
            return failure(reason);
        }
        if (!unknown.empty()) {
            return failure(unknownCompositesReason(unknown));
        }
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
            const std::string why = documentSettingsReason(text);
            result = failure("not a usable project document (" + (why.empty() ? "no size or frame rate" : why) +
                             "): " + options.folder);
        } else if (options.command == "info") {
            result = describe(edit, missing);
        } else {
            result = render(edit, local);
        }
    }
    GLContextDoneUse(glContext);
    return result;
}

} // namespace OrvanePlayer
