#pragma once

#include "edit/values/QZJWTypes.h"

namespace QZEdit {

// Reports an edit operation's result to a caller that asked for it (error
// may be null).
inline void setErrorCode(QZJW_ERROR_CODE* error, QZJW_ERROR_CODE code) {
    if (error != nullptr) {
        *error = code;
    }
}

} // namespace QZEdit
