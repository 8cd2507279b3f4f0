/*
 * Encodes RGB frames into one animated WebP through libwebp. Add hands each frame to the encoder,
 * which gathers them in memory; Finish closes the timeline, assembles the animation and writes it
 * to the pending file, which Commit then completes. Summary reports the frame count that Finish
 * stores, so it belongs after Finish. Encoder failures are thrown as std::runtime_error.
 */
#include "webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <stdexcept>

#include "pending_file.h"

namespace tools::desktop {
namespace {

class WebPSink : public FrameSink {
 public:
  WebPSink(std::string path, Size screen, const OutputOptions &options)
      : path_(std::move(path)), file_(path_), screen_(screen), fps_(options.fps) {
    WebPAnimEncoderOptions animation;
    if (!WebPAnimEncoderOptionsInit(&animation) || !WebPConfigInit(&config_)) {
      throw std::runtime_error("libwebp version mismatch");
    }
    animation.anim_params.loop_count = 0;  // loop forever
    if (options.quality) {
      config_.lossless = 0;
      config_.quality = *options.quality;
    } else {
      // Lossless; a middling effort keeps long scenes quick to encode.
      config_.lossless = 1;
      // In lossless mode libwebp reads quality as compression effort, so a lower value costs file
      // size, not picture detail.
      config_.quality = 40;
      config_.method = 2;
    }
    config_.thread_level = 1;
    if (!WebPValidateConfig(&config_)) throw std::runtime_error("bad WebP settings");
    // Created last: a constructor that throws never runs ~WebPSink, so nothing may throw once an
    // encoder exists.
    encoder_ = WebPAnimEncoderNew(screen.width, screen.height, &animation);
    if (encoder_ == nullptr) throw std::runtime_error("cannot start WebP encoder for " + path_);
  }
  ~WebPSink() override { WebPAnimEncoderDelete(encoder_); }

  void Add(const std::vector<uint8_t> &rgb, int64_t index) override {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = screen_.width;
    picture.height = screen_.height;
    // Imports as ARGB; going through YUV would lose colour before the lossless encoder saw it.
    picture.use_argb = 1;
    const bool imported = WebPPictureImportRGB(&picture, rgb.data(), screen_.width * 3) != 0;
    const bool added = imported && WebPAnimEncoderAdd(encoder_, &picture, Timestamp(index), &config_) != 0;
    WebPPictureFree(&picture);
    if (!added) throw std::runtime_error(path_ + ": " + WebPAnimEncoderGetError(encoder_));
  }

  void Finish(int64_t frameCount) override {
    if (frameCount == 0) throw std::runtime_error(path_ + ": the scene draws no frames");
    frames_ = frameCount;
    WebPData data;
    WebPDataInit(&data);
    // The null frame marks the end, and its time gives the last frame its length. For 90 frames at
    // 30 fps the last starts at 2967 ms and the end is 3000 ms, so it shows for 33 ms.
    const bool ok = WebPAnimEncoderAdd(encoder_, nullptr, Timestamp(frameCount), nullptr) != 0 &&
                    WebPAnimEncoderAssemble(encoder_, &data) != 0;
    if (!ok) {
      WebPDataClear(&data);
      throw std::runtime_error(path_ + ": " + WebPAnimEncoderGetError(encoder_));
    }
    try {
      file_.WriteAndClose(data.bytes, data.size);
    } catch (...) {
      // WebPData has no destructor, so the buffer is released on this path too.
      WebPDataClear(&data);
      throw;
    }
    WebPDataClear(&data);
  }

  void Commit() override { file_.Commit(); }

  std::string Summary() const override {
    return "wrote " + path_ + ": " + std::to_string(frames_) + " frames at " + std::to_string(fps_) +
           " fps, " + Megabytes(file_.Size());
  }

 private:
  // Frame times in whole milliseconds, rounded from the exact time, so the
  // pace does not drift.
  int Timestamp(int64_t index) const { return static_cast<int>((index * 1000 + fps_ / 2) / fps_); }

  std::string path_;
  // Built from path_, so it must stay declared after it.
  PendingFile file_;
  Size screen_;
  int fps_;
  WebPConfig config_;
  WebPAnimEncoder *encoder_ = nullptr;
  int64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> MakeWebPSink(const std::string &path, Size screen, const OutputOptions &options) {
  return std::make_unique<WebPSink>(path, screen, options);
}

}  // namespace tools::desktop
