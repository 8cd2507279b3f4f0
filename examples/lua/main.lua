-- The LOVE game: `love examples/lua` from the unpacked bundle runs this
-- file, which plays snow.lua in a window.
require("snow")
