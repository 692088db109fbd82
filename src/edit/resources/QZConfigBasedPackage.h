// A template folder (sticker, text style, bubble, text animation, filter,
// transition, animation, video effect, track animation): its config.json is
// read once for the module type, size, length and identity; the template's
// full configuration is built only when an effect loads its compositions.
#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "edit/resources/QZPackage.h"

namespace Orvane {
namespace Core {
class Config;
}
} // namespace Orvane

namespace QZEdit {

class QZConfigBasedPackage : public QZPackage {
public:
    QZConfigBasedPackage(QZJWResourceType type, const std::string& folder);
    ~QZConfigBasedPackage() override;

    // config.json was read, whatever kind it declares.
    bool isValid() const override { return resourceData().fileType != QZJWFileTypeNone; }
    int moduleType() const { return mModuleType; }
    // Built from the folder on the first call, then kept.
    Orvane::Core::Config* configObject();

    // The module type a template folder must declare to make a resource of
    // `type`; 0 for the types that are no template folder.
    static int expectedModuleType(QZJWResourceType type);
    // The folder's config.json text, plain or packed; false when it cannot
    // be read.
    static bool readConfigText(const std::string& folder, std::string& text);

protected:
    // As above, with config.json also parsed into `config` when it is valid,
    // for a kind that reads keys of its own: the file is read once. `config`
    // stays null when the file cannot be read or parsed.
    QZConfigBasedPackage(QZJWResourceType type, const std::string& folder, rapidjson::Document* config);
    // config.json was read and declares the module type of this kind.
    bool isKindValid() const;

private:
    std::unique_ptr<Orvane::Core::Config> mConfig;
    int mModuleType = 0;
};

} // namespace QZEdit
