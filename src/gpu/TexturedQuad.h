#pragma once

namespace Orvane {
namespace Core {

class GLShader;

// The quads of the passes that draw a whole texture: four (x, y, u, v) float
// vertices in one array buffer, read through attribute 0 ("position") and
// attribute 1 ("inCoords").

// Binds the two attribute names to their locations; call before the
// shader's first use.
void bindQuadAttributes(GLShader* shader);

// Draws the quad in vertexBuffer as mode (a GL primitive) with the shader in
// use, then unbinds the program, the buffer and unit 0's 2D texture, leaving
// unit 0 active.
void drawTexturedQuad(GLShader* shader, unsigned int vertexBuffer, unsigned int mode);

} // namespace Core
} // namespace Orvane
