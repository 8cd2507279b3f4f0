// The stb decoders and the resizer for the page's core module, which reads
// pictures from memory only (the previews take the same code from Debian's
// libstb, or from tools/win32/stb.cpp).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS  // one thread, and wasm has no thread-local storage
#include <stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
