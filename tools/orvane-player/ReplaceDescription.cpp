/*
 * Checks a replace description, collects the media files, font files and clip windows it names,
 * and writes one from plain paths. Each reader parses the text anew and shares no state with the
 * others. Only the check says why a text fails; the collectors answer the same failure with an
 * empty result, so a caller that needs the reason has to ask the check. The class at the end
 * stands apart: it makes a temporary folder, hands out numbered image paths in it and deletes the
 * folder when it is destroyed.
 */
#include "ReplaceDescription.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/TempFolder.h"
#include "template/TemplateJson.h"

namespace OrvanePlayer {

std::string replaceDescriptionProblem(const std::string& json) {
    using Orvane::Core::TemplateJson;
    rapidjson::Document document;
    std::string problem;
    const TemplateJson::ParseResult parsed = TemplateJson::parse(document, json.data(), json.size(), problem);
    if (parsed != TemplateJson::kParsed) {
        // The parser's problem text comes without a verb, so the one that fits is put before it
        // here.
        return (parsed == TemplateJson::kSyntaxError ? "has " : "is ") + problem;
    }
    // Only the outer array is required: an empty one passes, and so does one holding other things
    // than objects, which the collectors skip.
    return document.IsArray() ? std::string() : "is not a JSON array";
}

namespace {

// What an entry or element shows, by its "type".
constexpr int kMediaKind = 1;
constexpr int kTextImageKind = 2;
constexpr int kPowerTextKind = 3;

// A non-empty string member, once, into `list`.
void addNamed(const rapidjson::Value& object, const char* key, std::vector<std::string>& list) {
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString() || member->value.GetStringLength() == 0) {
        return;
    }
    std::string name(member->value.GetString(), member->value.GetStringLength());
    // A linear search in a vector keeps the names in document order, which a sorted set would
    // lose.
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.push_back(std::move(name));
    }
}

// The font file of an object's text attributes.
void addFont(const rapidjson::Value& object, const char* key, std::vector<std::string>& fonts) {
    const auto member = object.FindMember(key);
    if (member != object.MemberEnd() && member->value.IsObject()) {
        addNamed(member->value, "font_file", fonts);
    }
}

// True only for a non-empty string member, so a caller may then read that member without checking
// it again.
bool hasName(const rapidjson::Value& object, const char* key) {
    const auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsString() && member->value.GetStringLength() > 0;
}

// An entry without a "type" counts as media, while an element without one gets 0, which matches no
// kind and so adds no files.
int kindOf(const rapidjson::Value& object, int fallback) {
    int kind = fallback;
    const auto member = object.FindMember("type");
    if (member != object.MemberEnd()) {
        Orvane::Core::TemplateJson::getInt(member->value, kind);
    }
    return kind;
}

// A precise or segment element: it changes something only with a key; a
// file makes a text image a media element.
void addElementFiles(const rapidjson::Value& element, DescriptionFiles& files) {
    if (!element.IsObject() || (!hasName(element, "d_key") && !hasName(element, "d_key_prefix"))) {
        return;
    }
    const int kind = kindOf(element, 0);
    // The two tests overlap on purpose: a keyed element of type 2 with "file" a.png and
    // "font_file" b.ttf adds a.png to the media and b.ttf to the fonts.
    if (kind == kMediaKind || kind == kTextImageKind) {
        addNamed(element, "file", files.media);
    }
    if (kind == kTextImageKind || kind == kPowerTextKind) {
        addNamed(element, "font_file", files.fonts);
        addFont(element, "attr", files.fonts);
    }
}

} // namespace

DescriptionFiles replaceDescriptionFiles(const std::string& json, bool dynamic) {
    using Orvane::Core::TemplateJson;
    DescriptionFiles files;
    rapidjson::Document document;
    if (TemplateJson::parse(document, json.data(), json.size()) != TemplateJson::kParsed ||
        !document.IsArray()) {
        return files;
    }
    for (const rapidjson::Value& entry : document.GetArray()) {
        if (!entry.IsObject()) {
            continue;
        }
        // A file makes a text image a media entry, text attributes of a
        // power text make any entry one; a dynamic template's timeline takes
        // every entry's file.
        int kind = kindOf(entry, kMediaKind);
        // This must come before the power text test, which has the last word. A type 2 entry with
        // a "main_file" turns into media and its "attr" font is not listed; if it also has a
        // "power_text" object it ends as kind 3, so its font is listed and its "main_file" only
        // when dynamic.
        if (kind == kTextImageKind && hasName(entry, "main_file")) {
            kind = kMediaKind;
        }
        const auto powerText = entry.FindMember("power_text");
        const bool powerTextObject = powerText != entry.MemberEnd() && powerText->value.IsObject();
        if (powerTextObject) {
            kind = kPowerTextKind;
        }
        if (dynamic || kind == kMediaKind) {
            addNamed(entry, "main_file", files.media);
        }
        if (kind == kTextImageKind || kind == kPowerTextKind) {
            // An entry of type 3 without a "power_text" object falls back to the font in "attr".
            addFont(entry, powerTextObject ? "power_text" : "attr", files.fonts);
        }
        // Elements are read whatever kind the entry itself has.
        const auto replaces = entry.FindMember("replaces");
        if (replaces != entry.MemberEnd() && replaces->value.IsArray()) {
            for (const rapidjson::Value& element : replaces->value.GetArray()) {
                addElementFiles(element, files);
            }
        }
    }
    return files;
}

std::vector<ClipWindow> replaceDescriptionClipWindows(const std::string& json) {
    using Orvane::Core::TemplateJson;
    std::vector<ClipWindow> windows;
    rapidjson::Document document;
    if (TemplateJson::parse(document, json.data(), json.size()) != TemplateJson::kParsed ||
        !document.IsArray()) {
        return windows;
    }
    size_t index = 0;
    for (const rapidjson::Value& entry : document.GetArray()) {
        // Counted before any skip, so the index is the position in the array: in [{}, 5,
        // {"main_file": "a.mp4", "attr": {"clip_start": 2}}] the window gets entry 2, start 2 and
        // end -1.
        const size_t at = index++;
        if (!entry.IsObject() || !hasName(entry, "main_file")) {
            continue;
        }
        const auto attr = entry.FindMember("attr");
        if (attr == entry.MemberEnd() || !attr->value.IsObject()) {
            continue;
        }
        ClipWindow window;
        window.entry = at;
        window.file = entry.FindMember("main_file")->value.GetString();
        bool given = false;
        // The last of each number counts, as the template reads them.
        for (const auto& member : attr->value.GetObject()) {
            const std::string key(member.name.GetString(), member.name.GetStringLength());
            // A later duplicate that is not a number leaves the earlier number standing.
            // FindMember would stop at the first duplicate, hence the loop over all members.
            if ((key == "clip_start" || key == "clip_end") && member.value.IsNumber()) {
                (key == "clip_start" ? window.start : window.end) = member.value.GetDouble();
                given = true;
            }
        }
        if (given) {
            windows.push_back(window);
        }
    }
    return windows;
}

std::string fittedMediaDescription(const std::vector<std::string>& paths) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> json(text);
    json.StartArray();
    for (const std::string& path : paths) {
        // The object is written even for an empty path, so later files keep their slots: a.jpg,
        // "", b.jpg gives three entries with {} in the middle.
        json.StartObject();
        if (!path.empty()) {
            json.Key("main_file");
            json.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
            json.Key("attr");
            json.StartObject();
            json.Key("adapt_type");
            json.Int(1);
            json.EndObject();
        }
        json.EndObject();
    }
    json.EndArray();
    return std::string(text.GetString(), text.GetSize());
}

TextImageFolder::TextImageFolder() {
    // Inside the process's private folder, which goes with the program
    // even when it ends at once on a signal.
    const std::string& base = Orvane::Platform::TempFolder::path();
    // An empty mFolder marks failure here and after mkdtemp; the other methods test for it.
    if (base.empty()) {
        return;
    }
    std::string pattern = base + "/text-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder readable by its owner only.
    if (::mkdtemp(name.data()) != nullptr) {
        mFolder = name.data();
    }
}

TextImageFolder::~TextImageFolder() {
    // rmdir removes only an empty folder, so the files are unlinked first.
    if (mFolder.empty()) {
        return;
    }
    // Only files the engine wrote lie here; no subfolders.
    if (DIR* dir = ::opendir(mFolder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((mFolder + "/" + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(mFolder.c_str());
}

std::pair<std::string, bool> TextImageFolder::nextImage(const rapidjson::Value&) {
    if (mFolder.empty()) {
        return {std::string(), false};
    }
    // Only a path is made, not a file. The counter never goes back, so the names run text0.png,
    // text1.png and so on without repeating.
    return {mFolder + "/text" + std::to_string(mCount++) + ".png", false};
}

} // namespace OrvanePlayer
