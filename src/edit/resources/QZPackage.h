// The loaded form of a resource, root of the package kinds. Every track and
// effect that shows a resource owns the package made from it and writes it
// into the project document as the "pack" object.
#pragma once

#include <memory>

#include <rapidjson/document.h>

#include "edit/resources/QZJWResource.h"
#include "edit/values/QZJsonWriter.h"

namespace QZEdit {

class QZEditManagerInternal;

class QZPackage {
public:
    virtual ~QZPackage() = default;
    QZPackage(const QZPackage&) = delete;
    QZPackage& operator=(const QZPackage&) = delete;

    virtual bool isValid() const { return false; }

    // The package's own resource, its flag refreshed from isValid(); fields
    // set on it stay with the package and are saved under "ext".
    QZJWResource& resource();
    const QZResourceData& resourceData() const { return *mResource.mData; }

    // Null for an invalid resource and for types without a package kind.
    // The new package carries the resource's custom fields.
    static QZPackage* createPackageFromResource(const QZJWResource& resource, QZEditManagerInternal* manager);
    // What a template effect's setResource takes: a valid package of kind
    // Package for a resource of `type`, or null with *error set (-202 for
    // another type, -201 for an unusable one, errorText logged when the
    // folder gives no valid package).
    template <class Package>
    static std::unique_ptr<Package> createTemplatePackage(const QZJWResource& resource, QZJWResourceType type,
                                                          const char* errorText, QZJW_ERROR_CODE* error) {
        std::unique_ptr<QZPackage> made = createValidPackage(resource, type, errorText, error);
        auto* kind = dynamic_cast<Package*>(made.get());
        if (kind != nullptr) {
            made.release();
        } else if (made != nullptr) {
            refuseTemplate(errorText, error);
        }
        return std::unique_ptr<Package>(kind);
    }
    void toJson(QZJsonWriter& writer) const;
    // Never invalid: an entry that cannot be used becomes texture 0 of the
    // recorded size, with a warning that names `owner` ("Track ID") when
    // one is given.
    static QZJWResource createResourceFromJson(const rapidjson::Value& value, QZEditManagerInternal* manager,
                                               const std::string& owner = std::string());

protected:
    explicit QZPackage(QZJWResourceType type);
    static std::unique_ptr<QZPackage> createValidPackage(const QZJWResource& resource, QZJWResourceType type,
                                                         const char* errorText, QZJW_ERROR_CODE* error);
    static void refuseTemplate(const char* errorText, QZJW_ERROR_CODE* error);
    QZResourceData& data() { return *mResource.mData; }

private:
    QZJWResource mResource;
};

} // namespace QZEdit
