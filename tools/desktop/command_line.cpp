/*
 * Turns argv into Settings in two stages. DefineOptions tells CLI11 where each value goes: names
 * and flags straight into settings, while sizes, numbers and the seed stay text in TypedValues.
 * Once the parse has succeeded, ReadValues converts and range-checks that text, so a bad value is
 * refused in the tool's words and not CLI11's. Problems leave as a thrown Failure; --help and
 * --version leave as a returned exit status.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include "app.h"
#include "failure.h"
#include "help.h"
#include "keys.h"
#include "platform_words.h"
#include "seed.h"
#include "shown_text.h"
#include "values.h"

namespace tools::desktop {
namespace {

// The options' values as typed; ReadValues reads them with the same code the
// scene files' values go through.
struct TypedValues {
  std::string size, rect, fps, quality, frame, exitAfter, seed;
  // The app owns the options, so these pointers hold only while it lives. ReadValues asks them
  // whether an option was given at all, which the text alone cannot tell.
  CLI::Option *seedOption = nullptr;
  CLI::Option *sizeOption = nullptr;
  CLI::Option *rectOption = nullptr;
  CLI::Option *fpsOption = nullptr;
  CLI::Option *qualityOption = nullptr;
  CLI::Option *frameOption = nullptr;
  CLI::Option *exitAfterOption = nullptr;
};

// CLI11 keeps references to the members bound here and writes to them during the parse, so
// settings and typed must stay in place until it is over.
void DefineOptions(CLI::App &app, Settings &settings, TypedValues &typed) {
  app.footer(HelpFooter());
  app.get_formatter()->column_width(34);
  // The same options on every platform: on Windows CLI11 would take /x as an
  // option, and a scene named /path/to/x.scene with it.
  app.allow_windows_style_options(false);

  auto *scene =
      app.add_option("scene", settings.scenePath, "scene file to play (default: the built-in scene)");
  app.add_option("--preset", settings.preset,
                 "play a built-in preset instead of a scene file; 'list' shows them with their s lines")
      ->excludes(scene)
      ->type_name("NAME");
  app.set_version_flag("--version", std::string(kToolName) + " " + FLAKEFALL_VERSION);
  // Each -o takes exactly one target; without this limit a list option would also take the words
  // after it, and in "-o a.png my.scene" the scene would become a target.
  auto *output = app.add_option("-o,--output", settings.outputs, OutputOptionHelp())
                     ->allow_extra_args(false)
                     ->type_name("TARGET");
  // Bound to no variable: the window is the default anyway, so the flag's one effect here is that
  // CLI11 refuses it together with -o.
  app.add_flag("--window", "play in a live window (the default without -o)")->excludes(output);
  app.add_option("--plugin", settings.plugin, PluginOptionHelp())->type_name("PATH");
  typed.sizeOption = app.add_option("--size", typed.size, "screen size, overriding the scene's screen line")
                         ->type_name("WxH");
  app.add_option("--background", settings.background,
                 "picture or colour, overriding the scene's background lines")
      ->type_name("FILE|#RRGGBB");
  typed.rectOption =
      app.add_option("--rect", typed.rect, "the part of the screen Draw may paint (default: all)")
          ->type_name("L,T,R,B");
  typed.fpsOption = app.add_option("--fps", typed.fps,
                                   "frames (ticks) per second of the animation and the window (default 30)")
                        ->type_name("N");
  // An empty group hides the option from the help but does not remove it: without WebP, --quality
  // is still parsed and its range checked.
  typed.qualityOption =
      app.add_option(
             "--quality", typed.quality,
             "lossy WebP at this quality, 0 to 100 (default: lossless, smaller for snow; see OUTPUTS)")
          ->type_name("Q")
          ->group(Words().webp ? "Options" : "");  // not in the help of a build without WebP
  typed.frameOption =
      app.add_option("--frame", typed.frame, "the frame a .png still shows, from 0 (default: the last)")
          ->type_name("K");
  app.add_option("--last-frame", settings.lastFrame,
                 "window: when it closes, write the frame it showed last (FILE.png)")
      ->excludes(output)
      ->type_name("FILE");
  typed.exitAfterOption = app.add_option("--exit-after", typed.exitAfter, "window: close after N frames")
                              ->excludes(output)
                              ->type_name("N");
  // A list option that goes on taking words up to the next option, so a scene file named right
  // after the keys would be read as a key.
  app.add_option("--keys", settings.keys,
                 "window: press these keys once the scene has played (like: right right h)")
      ->excludes(output)
      ->type_name("KEY");
  app.add_option("--write-default", settings.writeDefault,
                 "write the built-in scene, the presets and their pictures into DIR, to start a scene of "
                 "your own")
      ->type_name("DIR");
  app.add_option("--save-flakes", settings.saveFlakes,
                 "write the scene's flake pictures as the engine loads them (24-bit BMP, transparency in "
                 "the key colour) to " +
                     NativePath("DIR/near.bmp") + ", mid.bmp, far.bmp, and exit")
      ->excludes(output)
      ->type_name("DIR");
  typed.seedOption = app.add_option("--seed", typed.seed, SeedOptionHelp())->type_name("N");
  app.add_flag("--force", settings.force,
               "let --write-default and --save-flakes replace files that are there already");
  app.add_flag("-q,--quiet", settings.quiet, "no progress and no summary");
  app.add_flag("-v,--verbose", settings.verbose,
               "say which plug-in was loaded, its seed, what n lines report and what was done to pictures");
}

// The typed values into settings, each refused in the tool's words.
void ReadValues(const TypedValues &typed, Settings &settings) {
  std::string why;
  // Counts uses, not characters: an option given an empty value is still read and refused, and
  // does not pass for one left out.
  const auto given = [](const CLI::Option *option) { return option->count() > 0; };
  if (given(typed.sizeOption)) {
    settings.size = ReadSize(typed.size, why);
    if (!settings.size) throw UsageError("--size", why);
  }
  // This value went straight into settings with no option pointer kept, so here an empty text does
  // count as not given.
  if (!settings.background.empty()) {
    if (std::string problem = BackgroundProblem(settings.background); !problem.empty()) {
      throw UsageError("--background", problem);
    }
  }
  if (given(typed.rectOption)) {
    const std::vector<std::string_view> parts = Split(typed.rect, ',');
    std::optional<int64_t> sides[4];
    // The size test in the loop condition keeps parts[k] within bounds: "1,2,3" has three parts,
    // so no round runs and the check below refuses it.
    for (size_t k = 0; k < 4 && parts.size() == 4; ++k) {
      // The why written here is not used; the message below quotes the whole rectangle instead of
      // one side. "0,0,320,9000" fails on its last side, above 8192.
      sides[k] = ReadWhole(parts[k], 0, kMaxScreenSide, "pixels", why);
    }
    if (parts.size() != 4 || !sides[0] || !sides[1] || !sides[2] || !sides[3]) {
      throw UsageError("--rect",
                       "expected four whole numbers L,T,R,B (like 0,0,320,240), not " + Quote(typed.rect));
    }
    settings.rect = DrawRect{static_cast<int32_t>(*sides[0]), static_cast<int32_t>(*sides[1]),
                             static_cast<int32_t>(*sides[2]), static_cast<int32_t>(*sides[3])};
  }
  if (given(typed.fpsOption)) {
    // With "--fps 0" why becomes "expected frames a second: a whole number 1 to 120, not '0'", and
    // the example is added behind it.
    const std::optional<int64_t> fps = ReadWhole(typed.fps, 1, 120, "frames a second", why);
    if (!fps) throw UsageError("--fps", why + " (like --fps 30)");
    settings.fps = static_cast<int>(*fps);
  }
  if (given(typed.qualityOption)) {
    // Read as a whole number, so "75.5" is refused, and only then turned into the float that
    // settings holds.
    const std::optional<int64_t> quality = ReadWhole(typed.quality, 0, 100, "a quality", why);
    if (!quality) throw UsageError("--quality", why + " (like --quality 75)");
    settings.quality = static_cast<float>(*quality);
  }
  if (given(typed.frameOption)) {
    // No upper end is set, as the scene's number of frames plays no part in reading the command
    // line.
    settings.frame = ReadWhole(typed.frame, 0, kNoHigh, "a frame number (frames count from 0)", why);
    if (!settings.frame) throw UsageError("--frame", why);
  }
  if (given(typed.seedOption)) {
    settings.seed = ReadSeed(typed.seed, why);
    if (!settings.seed) throw UsageError("--seed", why);
  }
  // Needs no test for being given, since an empty list runs no round. The first unknown name ends
  // the run.
  for (const std::string &key : settings.keys) {
    if (!FindKeyName(key)) {
      throw UsageError("--keys", "unknown key name " + Quote(key) + "; the keys are " + KnownKeyNames());
    }
  }
  if (given(typed.exitAfterOption)) {
    // Starts at 1, unlike --frame: this is a count of frames, not the number of one.
    settings.exitAfter = ReadWhole(typed.exitAfter, 1, kNoHigh, "a number of frames", why);
    if (!settings.exitAfter) throw UsageError("--exit-after", why + " (like --exit-after 300)");
  }
}

// CLI11's own complaints, said the tool's way: what was wrong and where to
// read more.
Failure CommandLineError(const CLI::App &app, const CLI::ParseError &error) {
  const std::string hint = " (flakefall-preview --help lists the options)";
  // CLI11 throws ExtrasError for words left over once the options and the one scene file have been
  // matched.
  if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
    const std::vector<std::string> extra = app.remaining();
    const std::string first = extra.empty() ? std::string() : extra[0];
    // A leading dash tells a mistyped option from a surplus file: after "a.scene b.scene" the word
    // left over is b.scene, reported as a second scene.
    if (!first.empty() && first[0] == '-') return UsageError(ShownName(first), "no such option" + hint);
    return UsageError(ShownName(first), "one scene file is played at a time; this is a second one" + hint);
  }
  // Other parse errors, such as a missing value or two options that exclude each other, keep
  // CLI11's text and get the hint added.
  return UsageError(kToolName, std::string(error.what()) + hint);
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char **argv, Settings &settings) {
  // Declared before app so that it outlives it: app holds references to these strings.
  TypedValues typed;
  CLI::App app{HelpDescription()};
  DefineOptions(app, settings, typed);
  // The help and version exceptions are ParseErrors as well, so their handlers must stand before
  // the general one, or --help would be reported as a usage error. For them app.exit prints the
  // text and returns 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    throw CommandLineError(app, e);
  }
  // Runs only after a clean parse, so --help still shows the help when a value beside it, like
  // "--fps abc", would be refused here.
  ReadValues(typed, settings);
  return std::nullopt;
}

}  // namespace tools::desktop
