// The animated WebP output, kept apart from the other outputs because its
// code (webp.cpp) needs libwebp, which the Windows build has not got: that
// build links a MakeWebPSink that refuses at once, before anything is
// rendered or written (tools/win32/webp_unavailable.cpp).
#ifndef FLAKEFALL_TOOLS_WEBP_H
#define FLAKEFALL_TOOLS_WEBP_H

#include <memory>
#include <string>

#include "outputs.h"

namespace tools::desktop {

// Throws std::invalid_argument where WebP cannot be written.
std::unique_ptr<FrameSink> MakeWebPSink(const std::string &path, Size screen, const OutputOptions &options);

}  // namespace tools::desktop

#endif
