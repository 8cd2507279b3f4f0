// The numbers panel: what the live window shows over the snow while tuning,
// in rows of text drawn with a small bitmap font (stb_easy_font's segments)
// on a darkened box in the top-left corner. It goes into the picture the
// window shows, never into the frames the tool writes.
//
//   std::vector<PanelRow> rows = {{{"fall speed", "4", "3"}}, {{"s,4,4,1,3,5"}}};
//   DrawPanel(rows, PanelImage{top, stride, screen, false}, 1);
//
// Rows of more than one cell that follow each other make a table: their
// columns line up. A row of one cell stands alone.
#ifndef FLAKEFALL_TOOLS_PANEL_H
#define FLAKEFALL_TOOLS_PANEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

namespace tools {

struct PanelRow {
  std::vector<std::string> cells;  // UTF-8, shown in ASCII (AsciiSpelling: é as e)
  bool accent = false;             // drawn in the colour that catches the eye
};

// From the panel's corner to its first row's text, in font pixels.
constexpr int kPanelPadding = 6;

// Where to draw: 3 bytes a pixel, rows rowStep bytes apart going down the
// screen (negative for an image stored lowest row first).
struct PanelImage {
  uint8_t *topRow = nullptr;
  ptrdiff_t rowStep = 0;
  Size size;
  bool bgr = false;  // blue, green, red; else red, green, blue
};

// The panel's size in pixels at this scale (each font pixel scale x scale).
Size PanelSize(const std::vector<PanelRow> &rows, int scale);
// Draws the rows, cut to the image.
void DrawPanel(const std::vector<PanelRow> &rows, const PanelImage &image, int scale);

}  // namespace tools

#endif
