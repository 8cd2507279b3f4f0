#include "help.h"

#include "keys.h"

namespace preview {

std::string HelpFooter() {
  return R"(SCENES
  A scene is a text file, one step per line, played from top to bottom.
  Blank lines and lines starting with # are skipped; blanks around a line are
  ignored. Picture files are looked up relative to the scene file's folder.

  Command lines go to the plug-in's Message exactly as written, like the
  lines of a game script: a command letter, then a separator (a comma), then
  the arguments, if any.
    s,I,S,W,A,T   parameters of the near layer; the middle and far layers get
                  4/5 and 16/25 of them, so they fall slower, start more often
                  and sway less:
                    I spawn interval, ticks between new flakes     0..319
                    S fall speed, pixels per tick                  0..319
                    W wind step, pixels per tick (< 0 is leftward) -319..319
                    A sway amplitude, pixels                       -319..319
                    T sway step, degrees per tick                  0..359
    i,NEAR,MID,FAR  the three layers' pictures (PNG, BMP, JPEG, GIF, TGA);
                  each picture's bottom-left pixel is its transparent colour
    f             fill: run every layer forward until the screen is full
    h             stop gradually: no new flakes, each leaves at the bottom
    e             empty at once
    p / r         pause / resume the motion (drawing goes on)
    n             ask for the number of live flakes (shown with --verbose)
    x             release the pictures and every flake

  Directive lines are the host's own:
    screen WxH    screen size (default 640x480); before every other line,
                  since the plug-in reads it once, at start
    background FILE | #RRGGBB
                  what the flakes fall over from here on, scaled to cover
                  the screen (default black)
    run N         N ticks, each followed by a drawn frame
    hold N        N frames drawn without ticking
    drain [MAX]   tick and draw until no flake is left, at most MAX frames
                  (default 3000)

  Example:
    screen 640x480
    background night.png
    s,4,5,2,4,6
    i,near.png,mid.png,far.png
    f
    run 240
    h
    drain 200

OUTPUTS (-o, as often as wanted; one rendering feeds them all)
  NAME.webp     animated WebP at --fps, lossless unless --quality
  NAME.png      still of the last frame, or of frame --frame K (from 0)
  DIR/          PNG sequence DIR/frame-0000.png, DIR/frame-0001.png, ...
  NAME-%04d.png PNG sequence with the frame number in place of %04d
  Without -o the scene plays in a window; after its last line the window
  keeps ticking until closed.

WINDOW KEYS
)" + KeyHelp() +
         R"(  A change of the numbers re-sends s (which empties the field, as in a game)
  and then f. The title shows the live flake count and the s line in force;
  on closing, that s line is printed so it can be pasted into a game script.

RANDOMNESS
  The plug-in seeds its generator from the address of the host's FreeDIB,
  which moves from run to run, so every run places the flakes differently.
  To compare two sets of numbers on the same pattern, run the tool with
  address randomisation off: setarch -R flakefall-preview ...

EXAMPLES
  flakefall-preview                          play the built-in scene
  flakefall-preview -o snow.webp -o snow.png --frame 150
  flakefall-preview --write-default myscene/ then edit myscene/default.scene
  flakefall-preview myscene/default.scene --size 800x600 --background '#000000'
)";
}

}  // namespace preview
