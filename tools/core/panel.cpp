#include "panel.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <array>

#include "encoding.h"

namespace tools {
namespace {

constexpr int kLineHeight = 12;  // the font's own line advance
constexpr int kPadding = kPanelPadding;
constexpr int kColumnGap = 10;
constexpr std::array<uint8_t, 3> kText{232, 238, 255};
constexpr std::array<uint8_t, 3> kAccent{255, 214, 110};

constexpr int kQuadBytes = 64;  // four vertices of x, y, z (floats) and a colour

int TextWidth(const std::string &text) {
  std::string shown = AsciiSpelling(text);
  return stb_easy_font_width(shown.data());
}

// The bytes of quads the font writes for this text at most: one quad a
// segment, counted from the font's own tables (what it says of 270 bytes a
// character is an average; "20" takes 12 quads).
size_t QuadBytesFor(const std::string &shown) {
  size_t segments = 0;
  for (const char c : shown) {
    const auto &glyph = stb_easy_font_charinfo[c - ' '];
    const auto &next = stb_easy_font_charinfo[c - ' ' + 1];
    segments += static_cast<size_t>(next.h_seg - glyph.h_seg) + static_cast<size_t>(next.v_seg - glyph.v_seg);
  }
  return segments * kQuadBytes;
}

// For each row, where each cell starts, in font pixels from the panel's
// left edge; and the panel's width.
struct Layout {
  std::vector<std::vector<int>> starts;
  int width = 0;
};

Layout LayOut(const std::vector<PanelRow> &rows) {
  Layout layout;
  layout.starts.resize(rows.size());
  for (size_t first = 0; first < rows.size();) {
    size_t end = first + 1;
    if (rows[first].cells.size() > 1) {
      while (end < rows.size() && rows[end].cells.size() > 1) ++end;
    }
    // One table: every column as wide as its widest cell.
    std::vector<int> widths;
    for (size_t r = first; r < end; ++r) {
      const std::vector<std::string> &cells = rows[r].cells;
      if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
      for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], TextWidth(cells[c]));
    }
    for (size_t r = first; r < end; ++r) {
      int x = 0;
      for (size_t c = 0; c < rows[r].cells.size(); ++c) {
        layout.starts[r].push_back(x);
        x += widths[c] + kColumnGap;
      }
      if (!rows[r].cells.empty()) layout.width = std::max(layout.width, x - kColumnGap);
    }
    first = end;
  }
  return layout;
}

class Painter {
 public:
  Painter(const PanelImage &image, int scale) : image_(image), scale_(scale) {}

  // A rectangle in font pixels, from the panel's corner.
  template <typename Change>
  void Rect(int left, int top, int right, int bottom, Change change) const {
    const int x0 = std::max(0, left * scale_);
    const int y0 = std::max(0, top * scale_);
    const int x1 = std::min(image_.size.width, right * scale_);
    const int y1 = std::min(image_.size.height, bottom * scale_);
    for (int y = y0; y < y1; ++y) {
      uint8_t *pixel = image_.topRow + y * image_.rowStep + x0 * 3;
      for (int x = x0; x < x1; ++x, pixel += 3) change(pixel);
    }
  }

  void Text(int left, int top, const std::string &text, const std::array<uint8_t, 3> &colour) const {
    std::string shown = AsciiSpelling(text);
    std::vector<char> quads(QuadBytesFor(shown));
    const int count = stb_easy_font_print(static_cast<float>(left), static_cast<float>(top), shown.data(),
                                          nullptr, quads.data(), static_cast<int>(quads.size()));
    // The segments are whole font pixels, corners 0 and 2 opposite.
    const uint8_t red = colour[image_.bgr ? 2 : 0];
    const uint8_t blue = colour[image_.bgr ? 0 : 2];
    for (int q = 0; q < count; ++q) {
      const auto *vertex = reinterpret_cast<const float *>(quads.data() + q * kQuadBytes);
      const int x0 = static_cast<int>(vertex[0]);
      const int y0 = static_cast<int>(vertex[1]);
      const int x1 = static_cast<int>(vertex[8]);
      const int y1 = static_cast<int>(vertex[9]);
      Rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), [&](uint8_t *pixel) {
        pixel[0] = red;
        pixel[1] = colour[1];
        pixel[2] = blue;
      });
    }
  }

 private:
  const PanelImage &image_;
  int scale_;
};

}  // namespace

Size PanelSize(const std::vector<PanelRow> &rows, int scale) {
  const Layout layout = LayOut(rows);
  return Size{(layout.width + 2 * kPadding) * scale,
              (static_cast<int>(rows.size()) * kLineHeight + 2 * kPadding - 3) * scale};
}

void DrawPanel(const std::vector<PanelRow> &rows, const PanelImage &image, int scale) {
  if (rows.empty() || image.topRow == nullptr) return;
  const Layout layout = LayOut(rows);
  const Painter painter(image, scale);
  const Size size = PanelSize(rows, scale);
  // The snow shows through, dimmed to a quarter and tinted towards the night
  // sky, so that the text reads over any picture.
  painter.Rect(0, 0, size.width / scale, size.height / scale, [&](uint8_t *pixel) {
    pixel[0] = static_cast<uint8_t>(pixel[0] / 4 + (image.bgr ? 24 : 6));
    pixel[1] = static_cast<uint8_t>(pixel[1] / 4 + 10);
    pixel[2] = static_cast<uint8_t>(pixel[2] / 4 + (image.bgr ? 6 : 24));
  });
  for (size_t r = 0; r < rows.size(); ++r) {
    const int top = kPadding + static_cast<int>(r) * kLineHeight;
    for (size_t c = 0; c < rows[r].cells.size(); ++c) {
      painter.Text(kPadding + layout.starts[r][c], top, rows[r].cells[c], rows[r].accent ? kAccent : kText);
    }
  }
}

}  // namespace tools
