/*
 * Converts between three forms of a resource: the QZJWResource handle, the loaded package that a
 * track or effect holds, and the "pack" object of a project document. Saving writes a package's
 * record with toJson. Loading goes back in two steps: createResourceFromJson gives a resource, and
 * createPackageFromResource picks the package class by the resource's type. Custom fields travel
 * along in both directions. Template effects take a stricter route, which also checks the type and
 * the loaded package and reports an error code.
 */
#include "edit/resources/QZPackage.h"

#include <memory>

#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZAudioFilePackage.h"
#include "edit/resources/QZCompositePackage.h"
#include "edit/resources/QZMediaFilePackage.h"
#include "edit/resources/QZTemplateKindPackage.h"
#include "edit/resources/QZTextAnimationPackage.h"
#include "edit/resources/QZTextStylePackage.h"
#include "edit/resources/QZTexturePackage.h"
#include "edit/resources/QZTrackAnimationPackage.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "template/TemplateJson.h"

namespace QZEdit {

namespace Json = Orvane::Core::Json;

// data() dereferences mData at once, so a default-made QZJWResource must already have a record.
QZPackage::QZPackage(QZJWResourceType type) { data().resourceType = type; }

QZJWResource& QZPackage::resource() {
    // isValid() is virtual, so the flag is taken anew on each call; in the constructor the derived
    // class's answer could not be reached yet.
    mResource.mValid = isValid();
    return mResource;
}

void QZPackage::refuseTemplate(const char* errorText, QZJW_ERROR_CODE* error) {
    Orvane::Core::JWLogError("%s", errorText);
    if (error != nullptr) {
        *error = QZJW_ERROR_INVALID_RESOURCE;
    }
}

std::unique_ptr<QZPackage> QZPackage::createValidPackage(const QZJWResource& resource, QZJWResourceType type,
                                                         const char* errorText, QZJW_ERROR_CODE* error) {
    // The type is checked before anything is loaded. A valid sticker passed where a filter is
    // wanted gives QZJW_ERROR_WRONG_RESOURCE_TYPE, an invalid resource gives
    // QZJW_ERROR_INVALID_RESOURCE whatever its type, and neither case logs errorText.
    if (!resource.isValid() || resource.resourceType() != type) {
        if (error != nullptr) {
            *error = resource.isValid() ? QZJW_ERROR_WRONG_RESOURCE_TYPE : QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    // No manager is passed, as the template kinds load from their path alone; a composite could
    // not be looked up here.
    std::unique_ptr<QZPackage> made(createPackageFromResource(resource, nullptr));
    if (made == nullptr || !made->isValid()) {
        refuseTemplate(errorText, error);
        return nullptr;
    }
    return made;
}

// The caller owns the returned pointer; createValidPackage puts it into a unique_ptr at once.
QZPackage* QZPackage::createPackageFromResource(const QZJWResource& resource, QZEditManagerInternal* manager) {
    if (!resource.isValid()) {
        return nullptr;
    }
    QZPackage* package = nullptr;
    switch (resource.resourceType()) {
    case QZJWResourceTypeTexture:
        package = new QZTexturePackage(resource.textureId(), resource.width(), resource.height(), resource.flip());
        break;
    // The composite is found by its id through the manager; without a manager the package gets
    // null.
    case QZJWResourceTypeComposite:
        package = new QZCompositePackage(manager != nullptr ? manager->composite(resource.compositeId()) : nullptr);
        break;
    case QZJWResourceTypeAudio:
        package = new QZAudioFilePackage(resource.resourcePath());
        break;
    case QZJWResourceTypeMedia:
        // A valid media resource was probed when it was made.
        package = new QZMediaFilePackage(*resource.mData);
        break;
    case QZJWResourceTypeSticker:
        package = new QZStickerPackage(resource.resourcePath());
        break;
    case QZJWResourceTypeTextStyle:
        package = new QZTextStylePackage(resource.resourcePath());
        break;
    case QZJWResourceTypeTextBubble:
        package = new QZTextBubblePackage(resource.resourcePath());
        break;
    case QZJWResourceTypeTextAnimation:
        package = new QZTextAnimationPackage(resource.resourcePath());
        break;
    case QZJWResourceTypeFilter:
        package = new QZFilterPackage(resource.resourcePath());
        break;
    case QZJWResourceTypeTransition:
        package = new QZTransitionPackage(resource.resourcePath());
        break;
    case QZJWResourceTypeAnimation:
        package = new QZAnimationPackage(resource.resourcePath());
        break;
    case QZJWResourceTypeVideoEffect:
        package = new QZVideoEffectPackage(resource.resourcePath());
        break;
    case QZJWResourceTypeTrackAnimation:
        package = new QZTrackAnimationPackage(resource.resourcePath());
        break;
    // Leaves at once, as package is still null and could not take the fields below.
    default:
        return nullptr;
    }
    // Otherwise a load and save of a document would drop the host's fields.
    package->data().fields = resource.mData->fields;
    return package;
}

// createResourceFromJson reads these same keys back, so the two must change together. Type, size
// and "ext" are written for every kind and the middle part depends on the type: texture 5 of 640
// by 360 gives "w":640, "h":360, "tex":5 and "flip", with no "path".
void QZPackage::toJson(QZJsonWriter& writer) const {
    const QZResourceData& record = resourceData();
    writer.StartObject();
    writer.Key("type");
    writer.Int(record.resourceType);
    writer.Key("w");
    writer.Int(record.width);
    writer.Key("h");
    writer.Int(record.height);
    if (record.resourceType == QZJWResourceTypeComposite) {
        writer.Key("comp");
        writer.String(record.compositeId.c_str());
    } else if (record.resourceType == QZJWResourceTypeTexture) {
        writer.Key("tex");
        writer.Uint(record.textureId);
        writer.Key("flip");
        writer.Bool(record.flip);
    } else {
        // The size is passed, so a path with a NUL inside is written whole.
        writer.Key("path");
        writer.String(record.resourcePath.c_str(), static_cast<rapidjson::SizeType>(record.resourcePath.size()));
    }
    writer.Key("ext");
    writer.StartObject();
    // Each value is turned into JSON text and stored as a string, so the document holds JSON
    // inside a string; the reader skips members of "ext" that are not strings.
    for (const auto& field : record.fields) {
        writer.Key(field.first.c_str(), static_cast<rapidjson::SizeType>(field.first.size()));
        const std::string text = field.second.toJsonString();
        writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    }
    writer.EndObject();
    writer.EndObject();
}

QZJWResource QZPackage::createResourceFromJson(const rapidjson::Value& value, QZEditManagerInternal* manager,
                                               const std::string& owner) {
    QZJWResource resource;
    const bool isObject = value.IsObject();
    const int type = isObject ? Json::exactIntOr(value, "type", 0) : 0;
    const int w = isObject ? Json::exactIntOr(value, "w", 0) : 0;
    const int h = isObject ? Json::exactIntOr(value, "h", 0) : 0;
    if (type == QZJWResourceTypeComposite) {
        auto it = value.FindMember("comp");
        if (it != value.MemberEnd() && it->value.IsString() && manager != nullptr) {
            // An id for which the manager returns no composite leaves the resource invalid, and
            // the replacement below takes over.
            if (QZCompositeImpl* composite = manager->composite(it->value.GetString())) {
                resource = QZJWResource(composite);
            }
        }
    } else if (type == QZJWResourceTypeTexture) {
        auto tex = value.FindMember("tex");
        auto flip = value.FindMember("flip");
        unsigned int textureId = 0;
        // A missing "tex" leaves the name at 0, and a missing or non-boolean "flip" counts as
        // false; a texture is made either way.
        if (tex != value.MemberEnd()) {
            Json::whole(tex->value, textureId);
        }
        const bool flipped = flip != value.MemberEnd() && flip->value.IsBool() && flip->value.GetBool();
        resource = QZJWResource(textureId, w, h, flipped);
    } else if (isObject) {
        auto it = value.FindMember("path");
        if (it != value.MemberEnd() && it->value.IsString()) {
            const auto kind = static_cast<QZJWResourceType>(type);
            const std::string path(it->value.GetString(), it->value.GetStringLength());
            resource = manager != nullptr ? manager->loadFileResource(kind, path) : QZJWResource(kind, path);
        }
    }
    // The tests in this block only build the tail of the warning. The one for "type" comes last,
    // so its text replaces what the earlier ones may have put into which.
    if (!resource.isValid()) {
        // A sub-composite's id is named too: the edit has none of it.
        std::string which;
        if (isObject && type == QZJWResourceTypeComposite) {
            auto comp = value.FindMember("comp");
            if (comp != value.MemberEnd() && comp->value.IsString()) {
                which = "; no composite \"" + std::string(comp->value.GetString(), comp->value.GetStringLength()) +
                        "\"";
            }
        }
        // A "pack" without a whole "type" is no resource of any kind, a file
        // pack without its "path" no file: the key is named.
        const rapidjson::Value* kind = isObject ? Json::member(value, "type") : nullptr;
        int64_t whole = 0;
        const rapidjson::Value* path = isObject ? Json::member(value, "path") : nullptr;
        if (isObject && type == QZJWResourceTypeMedia && (path == nullptr || !path->IsString())) {
            which = path == nullptr ? std::string("; the \"pack\" has no \"path\"")
                                    : "; the \"pack\" \"path\" is " +
                                          Orvane::Core::TemplateJson::shortText(*path) + ", not a string";
        }
        // Json::whole serves as a test here; the number it stores in whole is not used.
        if (isObject && (kind == nullptr || !Json::whole(*kind, whole))) {
            which = kind == nullptr
                        ? std::string("; the \"pack\" has no \"type\"")
                        : "; the \"pack\" \"type\" is " + Orvane::Core::TemplateJson::shortText(*kind) +
                              ", not a whole number";
        }
        if (owner.empty()) {
            Orvane::Core::JWLogWarn("Resource unavailable: type:%d, will replace with texture 0%s", type,
                                    which.c_str());
        } else {
            Orvane::Core::JWLogWarn("%s: resource unavailable: type:%d, will replace with texture 0%s", owner.c_str(),
                                    type, which.c_str());
        }
        resource = QZJWResource(0, w, h, false);
    }
    // Fields are read after the replacement, so an entry that became texture 0 still keeps its
    // custom fields for the next save.
    if (isObject) {
        auto ext = value.FindMember("ext");
        if (ext != value.MemberEnd() && ext->value.IsObject()) {
            for (const auto& member : ext->value.GetObject()) {
                if (!member.value.IsString()) {
                    continue;
                }
                QZJWVariant variant;
                variant.setFromJsonString(member.value.GetString(), member.value.GetStringLength());
                resource.setField(std::string(member.name.GetString(), member.name.GetStringLength()), variant);
            }
        }
    }
    return resource;
}

} // namespace QZEdit
