#pragma once

// Reporting of broken preconditions. A failed check prints the function, the
// source file, the line and the condition text through the logger (at the
// error level, whatever the threshold; see Log.cpp) and lets the process go
// on, because host calls can reach such checks.
//
//     if (!QZ_ASSERT(ptr != nullptr)) return false;

namespace Orvane {
namespace Core {

// Writes "Assertion failed: (<condition>), function <function>, file <file>, line <line>."
void ReportBrokenPrecondition(const char* function, const char* file, int line, const char* condition);

} // namespace Core
} // namespace Orvane

// Evaluates to true when the condition holds; otherwise reports it and
// evaluates to false.
#define QZ_ASSERT(condition)                                                                      \
    (static_cast<bool>(condition)                                                                 \
         ? true                                                                                   \
         : (::Orvane::Core::ReportBrokenPrecondition(__func__, __FILE__, __LINE__, #condition), false))
