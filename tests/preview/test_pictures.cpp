/*
 * Turns 0xRRGGBB pixels into image files held in memory, and image files back into such pixels,
 * through stb and zlib. Encoding and reading use the same channel order, so a picture stored
 * without loss comes back equal. The hand-built PNG path bypasses stb's encoder, so its header and
 * pixel data need not agree.
 */
#include "test_pictures.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace previewtest {

// Each pixel becomes three bytes, red first: 0x102040 gives 0x10, 0x20, 0x40. Bits above the lower
// 24 are dropped.
std::vector<uint8_t> EncodePicture(const TestPicture &picture, FileFormat format) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : picture.pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  std::vector<uint8_t> file;
  // Captures nothing, so that it converts to the plain function pointer stb takes; the vector
  // travels through `context`. It appends because stb may hand over a file in several pieces.
  auto append = [](void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  };
  switch (format) {
    case FileFormat::kPng:
      // The last argument is the distance between rows in bytes: rows are packed with no padding.
      stbi_write_png_to_func(append, &file, picture.width, picture.height, 3, rgb.data(), picture.width * 3);
      break;
    case FileFormat::kBmp:
      stbi_write_bmp_to_func(append, &file, picture.width, picture.height, 3, rgb.data());
      break;
    case FileFormat::kTga:
      stbi_write_tga_to_func(append, &file, picture.width, picture.height, 3, rgb.data());
      break;
  }
  return file;
}

void WritePicture(const std::filesystem::path &path, const TestPicture &picture) {
  const std::vector<uint8_t> file = EncodePicture(picture, FileFormat::kPng);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::vector<uint8_t> PngWithData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                                 uint8_t interlace, std::vector<uint8_t> deflated) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto big32 = [&png](uint32_t value) {
    for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(value >> shift));
  };
  const auto chunk = [&](const char *type, const std::vector<uint8_t> &data) {
    big32(static_cast<uint32_t>(data.size()));
    // Marks the type's first byte, after the length: a PNG checksum covers type and data but not
    // the length.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    big32(static_cast<uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
  };
  std::vector<uint8_t> header;
  for (uint32_t value : {width, height}) {
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<uint8_t>(value >> shift));
  }
  // The two zeros are the compression and filter methods, for which PNG defines no other value.
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  chunk("IHDR", header);
  chunk("IDAT", deflated);
  chunk("IEND", {});
  return png;
}

std::vector<uint8_t> DeflatedZeros(size_t size) {
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  const std::vector<uint8_t> zeros(std::min<size_t>(size, 1 << 20), 0);
  std::vector<uint8_t> out, chunk(1 << 16);
  // For 2.5 MiB the rounds take 1, 1 and 0.5 MiB; the third leaves nothing, so it passes Z_FINISH
  // and ends the stream. A size of 0 finishes in the first round.
  for (size_t left = size;;) {
    const size_t now = std::min(left, zeros.size());
    left -= now;
    stream.next_in = const_cast<uint8_t *>(zeros.data());
    stream.avail_in = static_cast<uInt>(now);
    int result = Z_OK;
    // A completely filled output buffer may mean that more is waiting, so deflate runs again until
    // it leaves room.
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    if (result == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

TestPicture ReadPicture(const std::filesystem::path &path) {
  int w = 0, h = 0, channels = 0;
  // The 3 makes stb deliver RGB whatever the file holds, so the loop below can step by three
  // bytes.
  stbi_uc *data = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (data == nullptr) throw std::runtime_error("cannot read " + path.string());
  TestPicture picture{w, h, {}};
  for (int i = 0; i < w * h; ++i) {
    picture.pixels.push_back(static_cast<uint32_t>(data[3 * i]) << 16 |
                             static_cast<uint32_t>(data[3 * i + 1]) << 8 | data[3 * i + 2]);
  }
  stbi_image_free(data);
  return picture;
}

}  // namespace previewtest
