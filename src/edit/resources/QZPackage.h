// The loaded form of a resource, root of the package kinds. Every track and
// effect that shows a resource owns the package made from it and writes it
// into the project document as the "pack" object.
#pragma once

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
    void toJson(QZJsonWriter& writer) const;
    // Never invalid: an entry that cannot be used becomes texture 0 of the
    // recorded size.
    static QZJWResource createResourceFromJson(const rapidjson::Value& value, QZEditManagerInternal* manager);

protected:
    explicit QZPackage(QZJWResourceType type);
    QZResourceData& data() { return *mResource.mData; }

private:
    QZJWResource mResource;
};

} // namespace QZEdit
