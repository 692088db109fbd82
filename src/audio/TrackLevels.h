#pragma once

#include <string>

namespace Orvane {
namespace Audio {

// A track's gain, a factor of its source's level: 0 is silent, 16 is
// +24 dB. Louder, a single full-scale track would only be clipped at the
// end of the mix, which holds the mixed sound to full scale.
constexpr double kMinTrackVolume = 0.0;
constexpr double kMaxTrackVolume = 16.0;

// Holds `volume` to kMinTrackVolume..kMaxTrackVolume for an entry point that
// keeps what it is given: a value outside is logged as "<subject>: <name>
// <value> held to <bound>". Answers false, changing nothing, for a value
// that is not a finite number, logged as "<subject>: <name> <value>
// refused, not a finite number".
bool holdTrackVolume(double& volume, const std::string& subject, const char* name);

// Holds a fade's length to 0..`length` (the track's own timeline seconds):
// a fade cannot outlast the track it fades. Logged and refused as above.
bool holdTrackFade(double& seconds, double length, const std::string& subject, const char* name);

} // namespace Audio
} // namespace Orvane
