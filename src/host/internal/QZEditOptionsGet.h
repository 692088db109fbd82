#pragma once

#include "edit/values/QZJWOptions.h"
#include "host/QZEditOptions.h"

// The engine options built from a host's options.
QZEdit::QZJWOptions getOptions(const QZEditOptions& options);
