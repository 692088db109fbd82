#pragma once

#include <string>

namespace Orvane {
namespace Core {

// What the GL could not make while a frame was drawn on this thread: a
// render target that stays incomplete, a texture the driver had no memory
// for. Drawing goes on (the frame would only come out with parts missing),
// so whoever asked for the frame takes the record afterwards and fails the
// job with it. A failure noted before the job's first frame (while a
// document loaded and drew its first picture) counts too: what was drawn
// then may be kept and shown in the job's frames. A GL context is current
// on one thread at a time, so the record is the drawing thread's.
namespace GLAllocationFailure {

// Records that `what` ("a 4096x4096 render target") could not be made. The
// first one since the last take is kept; true when this is it, so that the
// caller logs it once.
bool note(const std::string& what);
// `error`, read right after a call that allocates a texture of width x
// height: GL_OUT_OF_MEMORY, or GL_INVALID_VALUE, is noted as no memory for
// "a WxH <kind>", or, for a side past the GL's largest texture side (16384
// in software), as "a WxH <kind> is past the largest texture side, N
// pixels".
void noteTexture(const char* kind, int width, int height, unsigned int error);
// noteTexture with the GL error flag read now. The engine leaves no GL error
// behind its own calls, so the flag read here is the last call's.
void checkTexture(const char* kind, int width, int height);
// The first failure noted since the last take ("" when none; else "no
// memory for <what>" or why the object cannot be made), kept: for a
// preview that stops at it while a later export still fails with it.
std::string peek();
// The first failure noted since the last take ("" when none), cleared.
std::string take();
// The line a job ends with for a failure taken: "the frame could not be
// drawn: no memory for <what>".
std::string message(const std::string& what);

} // namespace GLAllocationFailure
} // namespace Core
} // namespace Orvane
