/*
 * Loads the animator group from the folder's config.json, but only once the base package counts as
 * valid.
 */
#include "edit/resources/QZTextAnimationPackage.h"

namespace QZEdit {

QZTextAnimationPackage::QZTextAnimationPackage(const std::string& folder)
    : QZConfigBasedPackage(QZJWResourceTypeTextAnimation, folder) {
    if (QZConfigBasedPackage::isValid()) {
        mGroup = std::make_unique<QZEditTextAnimatorGroup>(folder + "/config.json");
    }
}

} // namespace QZEdit
