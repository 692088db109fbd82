/*
 * Copies a composite's size, length and uuid into the package record once, at construction, so
 * later changes to the composite do not reach the record; a null composite leaves the defaults.
 */
#include "edit/resources/QZCompositePackage.h"

#include "edit/model/QZCompositeImpl.h"

namespace QZEdit {

QZCompositePackage::QZCompositePackage(QZCompositeImpl* composite)
    : QZPackage(QZJWResourceTypeComposite), mComposite(composite) {
    if (composite == nullptr) {
        return;
    }
    QZResourceData& record = data();
    record.width = composite->width();
    record.height = composite->height();
    record.duration = composite->duration();
    record.compositeId = composite->uuid();
}

} // namespace QZEdit
