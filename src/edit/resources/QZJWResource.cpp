/*
 * Describes a resource by building the package that fits the input, letting it probe, and copying
 * its record and validity. The package is a temporary and is gone when the constructor ends; only
 * the plain record stays. A failed probe still leaves a record, so callers have to ask isValid
 * before trusting its sizes. Each constructor allocates the record, and the accessors and field
 * methods rely on that by using mData without a null check.
 */
#include "edit/resources/QZJWResource.h"

#include <memory>

#include "edit/model/QZCompositeImpl.h"
#include "edit/resources/QZAudioFilePackage.h"
#include "edit/resources/QZCompositePackage.h"
#include "edit/resources/QZConfigBasedPackage.h"
#include "edit/resources/QZMediaFilePackage.h"
#include "edit/resources/QZTexturePackage.h"
#include "foundation/Log.h"

namespace QZEdit {

QZJWResource::QZJWResource() : mData(std::make_unique<QZResourceData>()) {}

// The type picks the package that probes the path. A composite type or a refused path builds none,
// which leaves the resource invalid with a default record, its resource type included.
QZJWResource::QZJWResource(QZJWResourceType type, const std::string& path) {
    std::unique_ptr<QZPackage> package;
    if (path.find('\0') != std::string::npos) {
        // The file system would open the part before the NUL while the
        // whole name is kept and saved: another file than the one named.
        Orvane::Core::JWLogWarn("Resource path \"%s...\" refused: it holds a NUL byte", path.c_str());
    } else if (type == QZJWResourceTypeMedia) {
        package = std::make_unique<QZMediaFilePackage>(path);
        mValid = package->isValid();
    } else if (type == QZJWResourceTypeAudio) {
        package = std::make_unique<QZAudioFilePackage>(path);
        mValid = package->isValid();
    } else if (type != QZJWResourceTypeComposite) {
        // A bare probe of the folder; only a folder that declares the module
        // type of the asked-for kind makes a usable resource.
        auto folder = std::make_unique<QZConfigBasedPackage>(type, path);
        const int expected = QZConfigBasedPackage::expectedModuleType(type);
        // The test against 0 is needed because a folder that could not be read also reports module
        // type 0. Without it, a type that has no template folder, such as a texture, would count
        // as valid.
        mValid = expected != 0 && folder->moduleType() == expected;
        package = std::move(folder);
    }
    mData = std::make_unique<QZResourceData>();
    if (package) {
        *mData = package->resourceData();
    }
}

// The cast yields null for a null composite or another implementation of the interface, and the
// package then reports itself invalid.
QZJWResource::QZJWResource(QZJWComposite* composite) {
    QZCompositePackage package(dynamic_cast<QZCompositeImpl*>(composite));
    mValid = package.isValid();
    mData = std::make_unique<QZResourceData>(package.resourceData());
}

QZJWResource::QZJWResource(unsigned int textureId, int width, int height, bool flip) {
    QZTexturePackage package(textureId, width, height, flip);
    mValid = package.isValid();
    mData = std::make_unique<QZResourceData>(package.resourceData());
}

QZJWResource::QZJWResource(const std::string& sequenceJson, QZJWVideoSequenceDelegate* delegate) {
    QZMediaFilePackage package(sequenceJson, delegate);
    mValid = package.isValid();
    mData = std::make_unique<QZResourceData>(package.resourceData());
}

// The copy gets a record of its own, so changing fields on one resource does not show in the
// other. The composite is known only by its id here, and the sequence delegate is shared as a bare
// pointer.
QZJWResource::QZJWResource(const QZJWResource& other)
    : mValid(other.mValid), mData(std::make_unique<QZResourceData>(*other.mData)) {}

QZJWResource& QZJWResource::operator=(const QZJWResource& other) {
    // The new record is built in full before the old one is released, which keeps assigning a
    // resource to itself correct.
    mData = std::make_unique<QZResourceData>(*other.mData);
    mValid = other.mValid;
    return *this;
}

QZJWResource::~QZJWResource() = default;

void QZJWResource::setField(const std::string& key, const QZJWVariant& value) { mData->fields[key] = value; }

// Looks the key up with find, because indexing the map would insert an empty entry for a missing
// key, and that entry would then show up in fields().
QZJWVariant QZJWResource::getField(const std::string& key) {
    auto it = mData->fields.find(key);
    return it == mData->fields.end() ? QZJWVariant() : it->second;
}

void QZJWResource::removeField(const std::string& key) { mData->fields.erase(key); }

void QZJWResource::clearFields() { mData->fields.clear(); }

} // namespace QZEdit
