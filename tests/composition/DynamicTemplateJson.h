#pragma once

// Dynamic templates shared by the composition, effects and player tests.

#include <string>

namespace Orvane {
namespace Test {

// The fill fixture: main 64 x 64 on black at 25 fps; one segment of 10
// frames showing the 64 x 64 source composition "src", whose
// "_dynamic_img_" layer is authored at half scale over a green placeholder.
inline std::string fillTemplate(int expand) {
    return std::string(R"({"type":2,"fps":25,"size":[64,64],"bg":"#FF000000","expand":)") +
           std::to_string(expand) + R"(,
      "sources":[{"name":"src","size":[64,64],"duration":10,"fps":25,"layers":[
          {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,10],
           "transform":{"a":[32,32],"p":[32,32],"s":[0.5,0.5]}}]}],
      "segments":[{"name":"seg","size":[64,64],"duration":10,"fps":25,"layers":[
          {"type":1,"uuid":"slot","source":"s1","range":[0,0,10]}]}],
      "assets":[{"key":"s1","type":3,"name":"src"},
                {"key":"ph","type":4,"name":"#FF00FF00","size":[64,64]}]})";
}

} // namespace Test
} // namespace Orvane
