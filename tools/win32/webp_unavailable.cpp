// Animated WebP on Windows: libwebp is not in the MinGW build's reach, so
// this output is refused when it is asked for, before anything is rendered.
#include <stdexcept>

#include "platform_words.h"
#include "webp.h"

namespace preview {

std::unique_ptr<FrameSink> MakeWebPSink(const std::string &path, Size /*screen*/,
                                        const OutputOptions & /*options*/) {
  throw std::invalid_argument(path +
                              ": animated WebP is an output of the Linux preview only; here write a .png "
                              "still or a PNG sequence such as " +
                              NativePath("frames/snow-%04d.png"));
}

}  // namespace preview
