// The checks of a project document, read with the engine's own readers:
// the template folders and clip sequences as their packages read them, the
// composites as the edit resolves them.

#include "edit/model/ProjectDocumentChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZConfigBasedPackage.h"
#include "edit/resources/QZMediaFilePackage.h"
#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "media/HostLog.h"
#include "template/Config.h"
#include "template/ConfigUtils.h"
#include "template/FileCodec.h"
#include "template/TemplateDataFiles.h"
#include "template/TemplateJson.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

bool contains(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void checkPath(const std::string& path, bool heard, DocumentFiles& files);

// A clip-sequence text: its clips' files (heard, for an audio track, which
// plays the clips' sound), or the text among the refused when it gives no
// clips to play (not a JSON object, nested past the reader's depth, no clip,
// no length). The engine would leave its track out.
void checkSequence(const std::string& text, bool heard, DocumentFiles& files) {
    std::unique_ptr<QZMediaFilePackage> sequence;
    VideoSequenceData* data = nullptr;
    {
        // The reader's own complaint would only repeat the command's line.
        const SilencedLog silenced;
        sequence = std::make_unique<QZMediaFilePackage>(text, nullptr);
        data = sequence->videoSequenceData();
    }
    if (data == nullptr || data->mVideos.empty() || !(data->duration() > 0.0)) {
        // Named by its start: the text may be megabytes long.
        size_t shown = std::min<size_t>(text.size(), 40);
        while (shown < text.size() && shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
            --shown;
        }
        const std::string name =
            "clip sequence " + text.substr(0, shown) + (shown < text.size() ? "..." : "");
        if (!contains(files.refused, name)) {
            files.refused.push_back(name);
        }
        return;
    }
    for (const auto& clip : data->mVideos) {
        checkPath(clip.mPath, heard, files);
    }
}

// A path as the document wrote it, once, among the missing when no readable
// regular file answers to it, else among the found (and the heard while
// only audio tracks name it). Sequence text names its clips instead of a
// file.
void checkPath(const std::string& path, bool heard, DocumentFiles& files) {
    if (path.empty()) {
        return;
    }
    if (QZMediaFilePackage::isSequenceText(path)) {
        checkSequence(path, heard, files);
        return;
    }
    if (contains(files.found, path)) {
        if (!heard) {
            files.heard.erase(std::remove(files.heard.begin(), files.heard.end(), path), files.heard.end());
        }
        return;
    }
    if (contains(files.missing, path)) {
        return;
    }
    const int fd = FileManager::openRegular(path);
    if (fd < 0) {
        files.missing.push_back(path);
    } else {
        files.found.push_back(path);
        if (heard) {
            files.heard.push_back(path);
        }
        ::close(fd);
    }
}

// The template folder kinds a "pack" names by its "type", with what holds
// each in a project; the "mod_type" each must declare is the package's.
struct TemplateKind {
    int type;
    // With its article: "a sticker", "an animation".
    const char* kind;
    const char* holder;
};
constexpr TemplateKind kTemplateKinds[] = {
    {QZJWResourceTypeSticker, "a sticker", "a sticker track"},
    {QZJWResourceTypeTextStyle, "a text style", "a text track's \"style_p\""},
    {QZJWResourceTypeTextBubble, "a text bubble", "a text track's \"bubble\""},
    {QZJWResourceTypeTextAnimation, "a text animation", "a text animation"},
    {QZJWResourceTypeFilter, "a filter", "a track filter"},
    {QZJWResourceTypeTransition, "a transition", "a transition"},
    {QZJWResourceTypeAnimation, "an animation", "an in or out animation"},
    {QZJWResourceTypeVideoEffect, "a video effect", "a video effect"},
    {QZJWResourceTypeTrackAnimation, "a track animation", "a track animation"},
};

int moduleTypeOf(int type) {
    return QZConfigBasedPackage::expectedModuleType(static_cast<QZJWResourceType>(type));
}

const TemplateKind* kindOfType(int type) {
    for (const TemplateKind& kind : kTemplateKinds) {
        if (kind.type == type) {
            return &kind;
        }
    }
    return nullptr;
}

const TemplateKind* kindOfModule(int moduleType) {
    for (const TemplateKind& kind : kTemplateKinds) {
        if (moduleTypeOf(kind.type) == moduleType) {
            return &kind;
        }
    }
    return nullptr;
}

// The pack type the "pack" under a member of this name must have (for
// "style_p" and "bubble", the member's own object); 0 where any may stand.
int expectedPackType(const std::string& key, bool inText) {
    if (key == "sticker") return QZJWResourceTypeSticker;
    if (key == "style_p") return QZJWResourceTypeTextStyle;
    if (key == "bubble") return QZJWResourceTypeTextBubble;
    if (key == "filter") return QZJWResourceTypeFilter;
    if (key == "tran") return QZJWResourceTypeTransition;
    if (key == "anim") return QZJWResourceTypeAnimation;
    if (key == "v_eff") return QZJWResourceTypeVideoEffect;
    // A text track's animations and a visual track's share the name.
    if (key == "t_anim") return inText ? QZJWResourceTypeTextAnimation : QZJWResourceTypeTrackAnimation;
    return 0;
}

void addFolderProblem(DocumentFiles& files, const std::string& path, const std::string& why) {
    const bool seen = std::any_of(files.folders.begin(), files.folders.end(),
                                  [&path](const DataFileProblem& each) { return each.file == path; });
    if (!seen) {
        files.folders.push_back({path, "", why});
    }
}

// A template folder as the document wrote it, once: among the missing when
// it has no config.json that can be read; among the unusable folders when
// its config.json is too large, not a JSON object or of another kind than
// `type` asks for; else the data files under its "datas/" that cannot be
// used. The engine would draw the track or effect without it.
void checkTemplateFolder(const std::string& path, int type, DocumentFiles& files, std::vector<std::string>& folders) {
    // Once for each kind it is named as: a folder may suit one holder and
    // not another.
    const std::string checked = path + '\n' + std::to_string(type);
    if (contains(folders, checked) || contains(files.missing, path)) {
        return;
    }
    folders.push_back(checked);
    const TemplateKind* kind = kindOfType(type);
    const std::string needs = std::string("; ") + kind->holder + " needs " + kind->kind + " template";
    // Its loading lines would only repeat the command's own.
    const SilencedLog silenced;
    const std::string file = path + "/config.json";
    FileCodec codec(FileCodec::getFileCodecVersion(file));
    const std::string unread = path.empty() ? "no such file" : decodeTemplateFile(codec, file, "config.json");
    if (unread.rfind("larger than", 0) == 0) {
        addFolderProblem(files, path, "config.json is " + unread);
        return;
    }
    if (!unread.empty()) {
        files.missing.push_back(path);
        return;
    }
    const size_t length = static_cast<size_t>(std::min<uint64_t>(codec.mLength, codec.mContent.size()));
    const std::string text(codec.mContent.data(), length);
    rapidjson::Document document;
    std::string problem;
    if (TemplateJson::parse(document, text.data(), text.size(), problem) != TemplateJson::kParsed) {
        addFolderProblem(files, path, "config.json is not JSON (" + problem + ")" + needs);
        return;
    }
    if (!document.IsObject()) {
        addFolderProblem(files, path,
                         std::string("config.json holds ") + jsonKindName(document) + ", not an object" + needs);
        return;
    }
    // Read as the package reads it.
    const ConfigUtils utils(text, std::vector<JwReplaceableAssetInfo>(), false);
    const int declared = utils.getModuleType();
    if (declared != moduleTypeOf(type)) {
        const TemplateKind* other = kindOfModule(declared);
        const std::string what = other != nullptr ? std::string(" is ") + other->kind : " is no template kind";
        addFolderProblem(files, path,
                         (Json::member(document, "mod_type") == nullptr
                              ? std::string("its config.json declares no \"mod_type\"")
                              : "its \"mod_type\" " + TemplateJson::toString(*Json::member(document, "mod_type")) +
                                    what) +
                             needs + " (\"mod_type\" " + std::to_string(moduleTypeOf(type)) + ")");
        return;
    }
    const Config config(path);
    for (DataFileProblem& data : dataFileProblems(config)) {
        const bool seen = std::any_of(files.data.begin(), files.data.end(),
                                      [&data](const DataFileProblem& each) { return each.file == data.file; });
        if (!seen) {
            files.data.push_back(std::move(data));
        }
    }
}

// One "pack" object found under a member named `key`: a template folder of
// the kind that member holds, or of the kind its "type" names where any
// may stand.
void checkPack(const rapidjson::Value& pack, const std::string& key, bool inText, DocumentFiles& files,
               std::vector<std::string>& folders) {
    int type = 0;
    const bool typed = Json::wholeMember(pack, "type", type);
    std::string path;
    const bool named = Json::stringMember(pack, "path", path);
    const int expected = expectedPackType(key, inText);
    if (expected != 0 && (!typed || type != expected)) {
        const TemplateKind* wanted = kindOfType(expected);
        const TemplateKind* given = typed ? kindOfType(type) : nullptr;
        const rapidjson::Value* typeValue = Json::member(pack, "type");
        const std::string name = named ? path : "a \"" + key + "\" \"pack\" without a \"path\"";
        addFolderProblem(files, name,
                         (typeValue == nullptr ? std::string("its \"pack\" has no \"type\"")
                                               : "its \"pack\" of \"type\" " + TemplateJson::toString(*typeValue) +
                                                     (given != nullptr ? std::string(" is ") + given->kind
                                                                       : std::string(" is no template folder"))) +
                             "; " + wanted->holder + " needs \"type\" " + std::to_string(expected) + ", " +
                             wanted->kind + " template");
        return;
    }
    if (typed && kindOfType(type) != nullptr && named) {
        checkTemplateFolder(path, type, files, folders);
    }
}

// The template folders named by the "pack" objects anywhere under a track
// (its sticker, text style and bubble, its effects), in document order.
void checkTemplatePacks(const rapidjson::Value& value, const std::string& key, bool inText, DocumentFiles& files,
                        std::vector<std::string>& folders) {
    if (value.IsArray()) {
        for (const auto& element : value.GetArray()) {
            checkTemplatePacks(element, key, inText, files, folders);
        }
        return;
    }
    if (!value.IsObject()) {
        return;
    }
    for (const auto& member : value.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& child = member.value;
        if (name == "pack" && child.IsObject()) {
            checkPack(child, key, inText, files, folders);
        } else if ((name == "style_p" || name == "bubble") && inText && child.IsObject()) {
            checkPack(child, name, inText, files, folders);
        } else {
            checkTemplatePacks(child, name, inText || name == "text_o", files, folders);
        }
    }
}

// The files named by one composite's media tracks ("media" / "pack" /
// "path") and audio tracks ("pack"), and the template folders of the
// tracks' effects, in document order.
void checkTracks(const rapidjson::Value& composite, DocumentFiles& files, std::vector<std::string>& folders) {
    if (!composite.IsObject()) {
        return;
    }
    const auto tracks = composite.FindMember("tracks");
    if (tracks == composite.MemberEnd() || !tracks->value.IsArray()) {
        return;
    }
    for (const auto& track : tracks->value.GetArray()) {
        int type = 0;
        if (!Json::wholeMember(track, "type", type)) {
            continue;
        }
        const rapidjson::Value* pack = nullptr;
        const bool heard = type == QZJWTrackTypeAudio;
        if (heard) {
            pack = Json::member(track, "pack");
            // The media tracks' form, {"type": 4, "path": ...}, is read too.
            if (pack != nullptr && pack->IsObject()) {
                int kind = 0;
                const rapidjson::Value* path = Json::member(*pack, "path");
                pack =
                    Json::wholeMember(*pack, "type", kind) && kind == QZJWResourceTypeMedia ? path : nullptr;
            }
            if (pack == nullptr || !pack->IsString()) {
                // Silent, the track would leave the movie without the sound it asks for.
                const std::string id = Json::stringOr(track, "id");
                addFolderProblem(files, "audio track " + (id.empty() ? std::string("without an id") : id),
                                 "its \"pack\" names no sound file (a path, a clip sequence or "
                                 "{\"type\": 4, \"path\": ...})");
            }
        } else if (type == QZJWTrackTypeMedia) {
            const auto media = track.FindMember("media");
            if (media != track.MemberEnd() && media->value.IsObject()) {
                const auto package = media->value.FindMember("pack");
                if (package != media->value.MemberEnd() && package->value.IsObject()) {
                    const auto path = package->value.FindMember("path");
                    pack = path != package->value.MemberEnd() ? &path->value : nullptr;
                    // Without a whole "type" the track would show a blank texture.
                    int kind = 0;
                    const rapidjson::Value* written = Json::member(package->value, "type");
                    const bool typed = Json::wholeMember(package->value, "type", kind);
                    // A file pack without its "path" would show a blank texture too.
                    const bool pathless = typed && kind == QZEdit::QZJWResourceTypeMedia &&
                                          (pack == nullptr || !pack->IsString());
                    if (!typed || pathless) {
                        const rapidjson::Value* base = Json::member(track, "base");
                        const std::string id = base != nullptr ? Json::stringOr(*base, "id") : std::string();
                        addFolderProblem(
                            files, "media track " + (id.empty() ? std::string("without an id") : id),
                            pathless ? std::string("its \"pack\" of \"type\" 4 has no \"path\" "
                                                   "(the file it shows)")
                                     : (written == nullptr ? std::string("its \"pack\" has no \"type\"")
                                                           : "its \"pack\" \"type\" is " +
                                                                 TemplateJson::shortText(*written) +
                                                                 ", not a whole number") +
                                           " (4 a file, 1 a texture, 2 a composite)");
                    }
                }
            }
        }
        if (pack != nullptr && pack->IsString()) {
            checkPath(std::string(pack->GetString(), pack->GetStringLength()), heard, files);
        }
        checkTemplatePacks(track, std::string(), false, files, folders);
    }
}

} // namespace

// Sub-composites and the base as they come.
DocumentFiles documentFiles(const std::string& text) {
    DocumentFiles files;
    rapidjson::Document document;
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed ||
        !document.IsObject()) {
        return files;
    }
    // The template folders read, each checked once.
    std::vector<std::string> folders;
    for (const auto& member : document.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        if (key == "composite" && member.value.IsArray()) {
            for (const auto& composite : member.value.GetArray()) {
                checkTracks(composite, files, folders);
            }
        } else if (key == "base") {
            checkTracks(member.value, files, folders);
        }
    }
    return files;
}

std::vector<std::string> missingFiles(const std::string& text) {
    return documentFiles(text).missing;
}

std::vector<std::string> undecodableFiles(const DocumentFiles& files) {
    std::vector<std::string> undecodable;
    {
        // The command's one line says it all; the probes' would repeat it.
        const SilencedLog silenced;
        for (const std::string& path : files.found) {
            const std::string problem = contains(files.heard, path) ? soundProblem(path) : mediaProblem(path);
            if (!problem.empty()) {
                undecodable.push_back(path);
            }
        }
    }
    undecodable.insert(undecodable.end(), files.refused.begin(), files.refused.end());
    return undecodable;
}

std::string unusableFilesReason(const DocumentFiles& files) {
    const std::string missing = missingFilesReason(files.missing);
    if (!missing.empty()) {
        return missing;
    }
    std::string folders;
    for (const DataFileProblem& problem : files.folders) {
        folders += (folders.empty() ? "" : "; ") + problem.file + ": " + problem.why;
    }
    if (!folders.empty()) {
        return "the project names what its tracks cannot use: " + folders;
    }
    const std::string data = dataFilesReason(files.data);
    if (!data.empty()) {
        return data;
    }
    // A file that audio tracks alone name is only listened to: a picture or
    // a broken file there has no sound, whatever else it holds.
    std::vector<std::string> undecodable;
    std::vector<std::string> soundless;
    for (const std::string& path : undecodableFiles(files)) {
        (contains(files.heard, path) ? soundless : undecodable).push_back(path);
    }
    std::string reason;
    if (!undecodable.empty()) {
        reason = "the project names files that cannot be decoded: " + namesText(undecodable);
    }
    if (!soundless.empty()) {
        reason += (reason.empty() ? "" : "; ") +
                  std::string(soundless.size() == 1 ? "an audio track's file has no sound: "
                                                    : "audio tracks' files have no sound: ") +
                  namesText(soundless);
    }
    return reason;
}

namespace {

// The string a member of that name last holds, as the edit reads it; empty
// when there is none.
std::string lastString(const rapidjson::Value& object, const char* name) {
    std::string text;
    if (object.IsObject()) {
        for (const auto& member : object.GetObject()) {
            if (std::strcmp(member.name.GetString(), name) == 0 && member.value.IsString()) {
                text.assign(member.value.GetString(), member.value.GetStringLength());
            }
        }
    }
    return text;
}

// The media tracks of one composite (named `self`; empty for the base)
// whose "pack" shows a sub-composite (type 2) by a "comp" that is none of
// `known`; one that the list has later (`listed`) is named with the order
// rule it breaks.
void checkCompositeIds(const rapidjson::Value& composite, const std::string& self,
                       const std::vector<std::string>& known, const std::vector<std::string>& listed,
                       std::vector<std::string>& unknown) {
    const rapidjson::Value* tracks = composite.IsObject() ? Json::member(composite, "tracks") : nullptr;
    if (tracks == nullptr || !tracks->IsArray()) {
        return;
    }
    for (const auto& track : tracks->GetArray()) {
        int type = -1;
        int kind = -1;
        const rapidjson::Value* media = Json::wholeMember(track, "type", type) && type == QZJWTrackTypeMedia
                                            ? Json::member(track, "media")
                                            : nullptr;
        const rapidjson::Value* pack = media != nullptr && media->IsObject() ? Json::member(*media, "pack") : nullptr;
        if (pack == nullptr || !pack->IsObject() || !Json::wholeMember(*pack, "type", kind) ||
            kind != QZJWResourceTypeComposite) {
            continue;
        }
        const rapidjson::Value* comp = Json::member(*pack, "comp");
        const std::string id = comp != nullptr && comp->IsString()
                                   ? std::string(comp->GetString(), comp->GetStringLength())
                                   : (comp == nullptr ? std::string("(none)") : TemplateJson::toString(*comp));
        if (comp == nullptr || !comp->IsString() || !contains(known, id)) {
            const rapidjson::Value* base = Json::member(track, "base");
            const std::string trackId = base != nullptr ? lastString(*base, "id") : std::string();
            std::string entry = "composite " + id + " (track " + (trackId.empty() ? "without an id" : trackId) + ")";
            if (comp != nullptr && comp->IsString() && id == self) {
                entry += ": a composite cannot show itself";
            } else if (comp != nullptr && comp->IsString() && contains(listed, id)) {
                entry += ": " + id + " is listed after " + self +
                         ", which shows it; a sub-composite must come before every composite whose tracks show it";
            }
            unknown.push_back(entry);
        }
    }
}

} // namespace

std::vector<std::string> unknownComposites(const std::string& text) {
    std::vector<std::string> unknown;
    rapidjson::Document document;
    if (TemplateJson::parse(document, text.data(), text.size()) != TemplateJson::kParsed ||
        !document.IsObject()) {
        return unknown;
    }
    // Sub-composites are read in order, each showing only those before it;
    // the base, read last, shows any. A taken id (the base's too) is not
    // given to a second composite. The list must be an array of composite
    // objects: the engine skips another form and tracks put into it.
    std::vector<std::string> known;
    std::vector<std::string> listed;
    const rapidjson::Value* composites = Json::member(document, "composite");
    if (composites != nullptr && !composites->IsArray()) {
        unknown.push_back(std::string("\"composite\" is ") + jsonKindName(*composites) +
                          ", not an array of composite objects");
    }
    if (composites != nullptr && composites->IsArray()) {
        rapidjson::SizeType index = 0;
        for (const auto& composite : composites->GetArray()) {
            if (QZEditManagerInternal::looksLikeTrack(composite)) {
                unknown.push_back("\"composite\" entry " + std::to_string(index) +
                                  " is a track (it has a \"type\" and no \"tracks\"), not a composite; a track "
                                  "belongs in a composite's \"tracks\"");
            } else {
                listed.push_back(lastString(composite, "name"));
            }
            ++index;
        }
        for (const auto& composite : composites->GetArray()) {
            if (QZEditManagerInternal::looksLikeTrack(composite)) {
                continue;
            }
            const std::string id = lastString(composite, "name");
            checkCompositeIds(composite, id, known, listed, unknown);
            if (!id.empty() && id != QZEditManagerInternal::kEditCompName && !contains(known, id)) {
                known.push_back(id);
            }
        }
    }
    const rapidjson::Value* base = Json::member(document, "base");
    if (base != nullptr) {
        checkCompositeIds(*base, std::string(), known, std::vector<std::string>(), unknown);
    }
    return unknown;
}

std::string unknownCompositesReason(const std::vector<std::string>& unknown) {
    if (unknown.empty()) {
        return std::string();
    }
    // A plain unknown id is named alone; a cause in the list's form or order
    // is said with it.
    const bool caused = std::any_of(unknown.begin(), unknown.end(), [](const std::string& entry) {
        return entry.find(':') != std::string::npos || entry.rfind("\"composite\"", 0) == 0;
    });
    if (!caused) {
        return "the project's tracks show composites it does not have: " + namesText(unknown);
    }
    std::string text;
    for (const std::string& entry : unknown) {
        text += (text.empty() ? "" : "; ") + entry;
    }
    return "the project's \"composite\" list cannot be read as written: " + text;
}

std::string namesText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

std::string missingFilesReason(const std::vector<std::string>& missing) {
    return missing.empty()
               ? std::string()
               : "the project names files or template folders that cannot be read: " + namesText(missing);
}

bool documentSettings(const rapidjson::Document& document, int& width, int& height, int& fps,
                      std::string& reason) {
    reason = "no size or frame rate";
    if (!document.IsObject()) {
        // A project put in an array (or any other value) is read as nothing.
        reason = std::string("the document is ") + jsonKindName(document) + ", not a project object" +
                 (document.IsArray() && !document.Empty() && document[0].IsObject()
                      ? "; write the project object itself, without the [ ] around it"
                      : "");
        return false;
    }
    const rapidjson::Value* options = Json::member(document, "options");
    if (options == nullptr || !options->IsObject()) {
        if (isTemplateConfig(document)) {
            reason = templateConfigInsteadOfProject();
        }
        return false;
    }
    // Whole numbers however written (25 or 25.0); a number that is none, or
    // lies outside what an edit can play, is named with its value.
    auto read = [options, &reason](const char* key, int high, int& value) {
        const rapidjson::Value* member = Json::member(*options, key);
        if (member == nullptr) {
            return false;
        }
        if (!Json::whole(*member, value) || value < 1 || value > high) {
            reason = std::string("\"") + key + "\" is " + TemplateJson::toString(*member) +
                     ", not a whole number from 1 to " + std::to_string(high);
            return false;
        }
        return true;
    };
    if (!read("width", 16384, width) || !read("height", 16384, height) || !read("fps", 1000, fps)) {
        return false;
    }
    // The edit's length is the base composite's: without one of a frame or
    // more there is nothing to draw, and without a "base" object the edit
    // would keep a length the document never gave it.
    const rapidjson::Value* base = Json::member(document, "base");
    if (base == nullptr || !base->IsObject()) {
        reason = "no \"base\" object, so no frames";
        return false;
    }
    // Read as the edit reads it: the last whole "dur_f" counts.
    const rapidjson::Value* length = nullptr;
    for (const auto& member : base->GetObject()) {
        int64_t frames = 0;
        if (std::strcmp(member.name.GetString(), "dur_f") == 0 &&
            (length == nullptr || Json::whole(member.value, frames))) {
            length = &member.value;
        }
    }
    int64_t frames = 0;
    if (length == nullptr || !Json::whole(*length, frames) || frames < 1) {
        reason = std::string("\"dur_f\" of \"base\" is ") +
                 (length == nullptr ? std::string("absent") : TemplateJson::toString(*length)) +
                 ", not a whole number of frames from 1, so no frames";
        return false;
    }
    return true;
}

std::string documentSettingsReason(const std::string& text) {
    rapidjson::Document document;
    std::string reason = "no size or frame rate";
    int width = 0;
    int height = 0;
    int fps = 0;
    std::string problem;
    if (TemplateJson::parse(document, text.data(), text.size(), problem) != TemplateJson::kParsed) {
        return problem;
    }
    if (documentSettings(document, width, height, fps, reason)) {
        return std::string();
    }
    return reason;
}

std::string projectDocumentProblem(const std::string& text) {
    const std::string settings = documentSettingsReason(text);
    if (!settings.empty()) {
        return "not a usable project document (" + settings + ")";
    }
    const std::string files = unusableFilesReason(documentFiles(text));
    if (!files.empty()) {
        return files;
    }
    return unknownCompositesReason(unknownComposites(text));
}

bool isTemplateConfig(const rapidjson::Value& document) {
    const rapidjson::Value* comps = Json::member(document, "comps");
    const rapidjson::Value* options = Json::member(document, "options");
    return comps != nullptr && comps->IsArray() && (options == nullptr || !options->IsObject());
}

std::string templateConfigInsteadOfProject() {
    return "this is a template's config.json, not a project document; give the template's folder to info or "
           "render";
}

} // namespace QZEdit
