/*
 * Walks a parsed replace description and logs a warning for members that match no table entry or
 * hold a value of the wrong type; it changes nothing and returns no result. The key tables pair
 * each accepted name with the type its value must have, and checkMembers compares an object's
 * members against one table. warnSkipped goes from entries down to their "replaces" elements,
 * working out for each whether its attributes are checked as media, text or either. The owner
 * string grows on the way down, so that a message names the exact place. No state is kept between
 * calls.
 */
#include "template/ReplaceDescriptionCheck.h"

#include <cstring>
#include <string>

#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/TemplateJson.h"

namespace Orvane {
namespace Core {

namespace {

// What a member's value must be.
enum class Want { Integer, Number, String, Boolean, Object, Array, Point, MediaSize, Transform };

// One row of a key table. A key can appear in two tables with different types: "size" is a pair of
// whole numbers for media but a single number for text.
struct KnownKey {
    const char* name;
    Want want;
};

// Members of an entry (the i-th replaceable asset).
constexpr KnownKey kEntryKeys[] = {
    {"type", Want::Integer},       {"main_file", Want::String}, {"volume", Want::Number}, {"loop", Want::Integer},
    {"attr", Want::Object},        {"power_text", Want::Object}, {"replaces", Want::Array},
};
// Members of a precise or segment element ("replaces").
constexpr KnownKey kElementKeys[] = {
    {"type", Want::Integer}, {"d_key", Want::String}, {"d_key_prefix", Want::String}, {"key_mode", Want::Integer},
    {"file", Want::String},  {"attr", Want::Object},  {"text", Want::String},
};
// Media attributes.
constexpr KnownKey kMediaKeys[] = {
    {"adapt_type", Want::Integer}, {"size", Want::MediaSize},       {"transform", Want::Transform},
    {"position", Want::Point},     {"position_ali", Want::Point},   {"volume", Want::Number},
    {"loop", Want::Integer},       {"clip_start", Want::Number},    {"clip_end", Want::Number},
};
// Text attributes.
constexpr KnownKey kTextKeys[] = {
    {"text", Want::String},          {"fill", Want::String},        {"stroke", Want::String},
    {"stroke_width", Want::Number},  {"stroke_over_fill", Want::Boolean}, {"size", Want::Number},
    {"font_file", Want::String},     {"font_family", Want::String}, {"adapt", Want::Boolean},
    {"position", Want::Point},       {"position_ali", Want::Point},
};

// Which attribute table applies. Either is for an element whose type does not settle it, so a name
// found in one of the two tables is enough.
enum class Attributes { Media, Text, Either };

// Completes the "is ..., not ..." warning in checkMembers. A new Want needs a case here and in
// fits: without one it would get an empty description here and no value would ever fit it there.
const char* wantName(Want want) {
    switch (want) {
    case Want::Integer: return "a whole number";
    case Want::Number: return "a number";
    case Want::String: return "a string";
    case Want::Boolean: return "true or false";
    case Want::Object: return "an object";
    case Want::Array: return "an array";
    case Want::Point: return "[x, y] numbers";
    case Want::MediaSize: return "[w, h] whole numbers";
    case Want::Transform: return "an array of 6 numbers";
    }
    return "";
}

// The length must match exactly, so [1, 2, 3] fails as a Point and an empty array fails too. With
// `whole` set, each element must also be accepted by TemplateJson::getInt.
bool numbersArray(const rapidjson::Value& v, rapidjson::SizeType size, bool whole) {
    if (!v.IsArray() || v.Size() != size) {
        return false;
    }
    for (const rapidjson::Value& element : v.GetArray()) {
        int n = 0;
        if (whole ? !TemplateJson::getInt(element, n) : !element.IsNumber()) {
            return false;
        }
    }
    return true;
}

// Checks the kind of value only, not its range; the range of "adapt_type" is checked separately in
// checkAttributes.
bool fits(const rapidjson::Value& v, Want want) {
    int n = 0;
    switch (want) {
    case Want::Integer: return TemplateJson::getInt(v, n);
    case Want::Number: return v.IsNumber();
    case Want::String: return v.IsString();
    case Want::Boolean: return v.IsBool();
    case Want::Object: return v.IsObject();
    case Want::Array: return v.IsArray();
    case Want::Point: return numbersArray(v, 2, false);
    case Want::MediaSize: return numbersArray(v, 2, true);
    case Want::Transform: return numbersArray(v, 6, false);
    }
    return false;
}

// N is deduced from the array, so a table can gain rows without a count to update. The match is
// exact and case-sensitive, and the pointer returned refers to the constant table itself.
template <size_t N> const KnownKey* find(const KnownKey (&keys)[N], const char* name) {
    for (const KnownKey& key : keys) {
        if (std::strcmp(key.name, name) == 0) {
            return &key;
        }
    }
    return nullptr;
}

// One line for each member of `object` (owned by `owner`) that no reader
// takes or that is of the wrong type.
template <size_t N> void checkMembers(const rapidjson::Value& object, const KnownKey (&keys)[N], const std::string& owner) {
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        const std::string name = Json::stringOf(m->name);
        // strcmp stops at the first NUL, so a name such as "type\0x" would pass for "type"; a name
        // holding a NUL is therefore treated as unknown.
        const KnownKey* key = name.find('\0') == std::string::npos ? find(keys, name.c_str()) : nullptr;
        if (key == nullptr) {
            JWLogWarn("Replace: %s: unknown key \"%s\" skipped", owner.c_str(), name.c_str());
        } else if (!fits(m->value, key->want)) {
            JWLogWarn("Replace: %s: \"%s\" is %s, not %s; skipped", owner.c_str(), name.c_str(),
                      TemplateJson::shortText(m->value).c_str(), wantName(key->want));
        }
    }
}

// Checks the names and types by `kind` first, then the range of "adapt_type", which the tables
// cannot express.
void checkAttributes(const rapidjson::Value& attr, Attributes kind, const std::string& owner) {
    if (!attr.IsObject()) {
        return; // told as the owner's member
    }
    switch (kind) {
    case Attributes::Media: checkMembers(attr, kMediaKeys, owner); break;
    case Attributes::Text: checkMembers(attr, kTextKeys, owner); break;
    case Attributes::Either:
        // Only names are compared here, because the wanted type can depend on the table: "size"
        // may be a pair or a single number, and the kind is not known.
        for (auto m = attr.MemberBegin(); m != attr.MemberEnd(); ++m) {
            const std::string name = Json::stringOf(m->name);
            if (find(kMediaKeys, name.c_str()) == nullptr && find(kTextKeys, name.c_str()) == nullptr) {
                JWLogWarn("Replace: %s: unknown key \"%s\" skipped", owner.c_str(), name.c_str());
            }
        }
        break;
    }
    const rapidjson::Value* adapt = Json::member(attr, "adapt_type");
    int adaptType = 0;
    // Text attributes are left out since "adapt_type" is already an unknown key there. A value
    // getInt refuses is not reported here; for media, checkMembers has done so. A value of 7
    // passes as an integer in the table and is caught only by this test.
    if (kind != Attributes::Text && adapt != nullptr && TemplateJson::getInt(*adapt, adaptType) &&
        !ReplaceDescriptionCheck::adaptTypeKnown(adaptType)) {
        JWLogWarn("Replace: %s: \"adapt_type\" %d refused, not 0 to 4; the file is shown at its own size",
                  owner.c_str(), adaptType);
    }
}

// The fallback applies when there is no "type" member. Entries pass 1 and elements pass 0, so an
// untyped element ends up as Attributes::Either.
int typeOf(const rapidjson::Value& object, int fallback) {
    int type = fallback;
    if (const rapidjson::Value* v = Json::member(object, "type")) {
        TemplateJson::getInt(*v, type);
    }
    return type;
}

} // namespace

void ReplaceDescriptionCheck::warnSkipped(const rapidjson::Value& description) {
    // Anything but an array ends the check without a message.
    if (!description.IsArray()) {
        return;
    }
    for (rapidjson::SizeType i = 0; i < description.Size(); ++i) {
        const rapidjson::Value& entry = description[i];
        // Counted from 1 for the reader of the log: i = 0 and j = 1 give entry 1 "replaces" 2.
        const std::string owner = "entry " + std::to_string(i + 1);
        if (!entry.IsObject()) {
            JWLogWarn("Replace: %s is not an object; skipped", owner.c_str());
            continue;
        }
        // Runs before the nested checks, so an "attr", "power_text" or "replaces" of the wrong
        // type is reported here and the code below can pass over it quietly.
        checkMembers(entry, kEntryKeys, owner);
        // A file makes any entry a media one, a "power_text" object a text.
        std::string file;
        Json::stringMember(entry, "main_file", file);
        const int type = typeOf(entry, 1);
        // Type 2 without a file is text, while type 2 with "main_file" set is media. A
        // "power_text" member decides for text even when a file is given.
        const bool text = Json::member(entry, "power_text") != nullptr || (file.empty() && (type == 2 || type == 3));
        if (const rapidjson::Value* attr = Json::member(entry, "attr")) {
            checkAttributes(*attr, text ? Attributes::Text : Attributes::Media, owner + " \"attr\"");
        }
        if (const rapidjson::Value* powerText = Json::member(entry, "power_text")) {
            checkAttributes(*powerText, Attributes::Text, owner + " \"power_text\"");
        }
        const rapidjson::Value* replaces = Json::member(entry, "replaces");
        // A missing "replaces" is normal and needs no message.
        if (replaces == nullptr || !replaces->IsArray()) {
            continue;
        }
        for (rapidjson::SizeType j = 0; j < replaces->Size(); ++j) {
            const rapidjson::Value& element = (*replaces)[j];
            const std::string elementOwner = owner + " \"replaces\" " + std::to_string(j + 1);
            if (!element.IsObject()) {
                JWLogWarn("Replace: %s is not an object; skipped", elementOwner.c_str());
                continue;
            }
            checkMembers(element, kElementKeys, elementOwner);
            const int elementType = typeOf(element, 0);
            // Unlike for an entry, "file" and "text" play no part here; the type alone decides.
            // Type 1 is media, 2 and 3 are text, and any other number leaves both tables open.
            const Attributes kind = elementType == 1 ? Attributes::Media
                                    : elementType == 2 || elementType == 3 ? Attributes::Text
                                                                            : Attributes::Either;
            if (const rapidjson::Value* attr = Json::member(element, "attr")) {
                checkAttributes(*attr, kind, elementOwner + " \"attr\"");
            }
        }
    }
}

} // namespace Core
} // namespace Orvane
