-- snow.lua - flakefall in a Lua game, through LuaJIT's FFI and nothing else.
--
--     luajit examples/lua/snow.lua FRAME.ppm   60 frames over a plain
--                                              background; the last one into
--                                              FRAME.ppm (binary PPM)
--     love examples/lua                        the same snow in a LOVE window
--                                              (LOVE runs examples/lua/conf.lua
--                                              and main.lua, which loads this
--                                              file as the game)
--
-- Run it from the unpacked Linux bundle: it finds lib/ and samples/ from
-- where it lies. Copy its shape into a game:
--
-- 1. ffi.load("lib/libflakefall-host.so", true): true loads it RTLD_GLOBAL.
--    The plug-in looks its three services up by name among the process's
--    global symbols; Lua callbacks have no names, so this small library
--    defines the names and forwards each call to the callback it is handed.
-- 2. Hand it the three callbacks (FlakefallHostSetServices), then load
--    lib/libflakefall.so and call Initialize: the seed it returns is not 0
--    when it found the services.
-- 3. Send the script's commands as writable buffers ("i" writes into its
--    text), then every tick: Timer, repaint the frame, Draw.
-- 4. Finalize, and only after it let go of the two libraries (ffi.load's
--    result unloads its library when collected) and free the callbacks:
--    the plug-in keeps their addresses until Finalize. Each picture's
--    pixels stay referenced from AllocDIB until FreeDIB gets the same record.
local ffi = require("ffi")

ffi.cdef [[
typedef struct DIBInfo { int32_t width; int32_t height; uint32_t hostWord; uint8_t *bits; } DIBInfo;
typedef struct DrawRect { int32_t left, top, right, bottom; } DrawRect;
typedef void (*VelmGetWindowSizeFn)(int32_t *width, int32_t *height);
typedef void (*AllocDIBFn)(DIBInfo *info, const char *name);
typedef void (*FreeDIBFn)(DIBInfo *info);
void FlakefallHostSetServices(VelmGetWindowSizeFn getWindowSize, AllocDIBFn allocDIB, FreeDIBFn freeDIB);
uint32_t Initialize(void);
void Finalize(void);
void Draw(uint8_t *frame, const DrawRect *rect);
void Message(char *text, int32_t *result);
int32_t Timer(void);
]]

local WIDTH, HEIGHT = 640, 480
local BACKGROUND = { 0x20, 0x30, 0x50 } -- red, green, blue: a plain night sky
local FRAMES = 60
local TICKS_PER_SECOND = 30
local SCRIPT = { "s,4,4,1,3,5", "i,near.bmp,mid.bmp,far.bmp", "f" }

local function fail(message)
  io.stderr:write("snow.lua: ", message, "\n")
  os.exit(1)
end

-- The bundle is two folders up from this file: LOVE names its game folder,
-- plain LuaJIT the script.
local function bundle_folder()
  local here
  if love then
    here = love.filesystem.getSource()
  else
    here = (arg and arg[0] or ""):match("^(.*)/[^/]*$") or "."
  end
  return here .. "/../.."
end
local BUNDLE = bundle_folder()

local function u16(data, at) return data:byte(at + 1) + data:byte(at + 2) * 256 end
local function u32(data, at) return u16(data, at) + u16(data, at + 2) * 65536 end
local function i32(data, at)
  local value = u32(data, at)
  return value >= 2 ^ 31 and value - 2 ^ 32 or value
end

-- A 24-bit uncompressed bottom-up BMP as width, height and its pixel rows,
-- which are already what the plug-in takes (3 bytes a pixel, padded to 4);
-- or nil and what is wrong.
local function read_bmp(path)
  local file, why = io.open(path, "rb")
  if not file then return nil, why end
  local data = file:read("*a")
  file:close()
  if #data < 54 or data:sub(1, 2) ~= "BM" then return nil, path .. ": not a BMP file" end
  local offset, width, height = u32(data, 10), i32(data, 18), i32(data, 22)
  local bits, compression = u16(data, 28), u32(data, 30)
  if bits ~= 24 or compression ~= 0 then
    return nil, ("%s: %d-bit, compression %d; save it as a 24-bit BMP"):format(path, bits, compression)
  end
  if width <= 0 or height <= 0 then return nil, ("%s: size %dx%d"):format(path, width, height) end
  local size = bit.band(3 * width + 3, bit.bnot(3)) * height
  if offset + size > #data then return nil, path .. ": cut short" end
  return width, height, data:sub(offset + 1, offset + size)
end

local Snow = {}

-- Loads both libraries, hands over the services and sends the script.
function Snow.start()
  local host_path, plugin_path = BUNDLE .. "/lib/libflakefall-host.so", BUNDLE .. "/lib/libflakefall.so"
  local ok, host = pcall(ffi.load, host_path, true) -- true: RTLD_GLOBAL, first
  if not ok then
    fail(("cannot load %s: %s\n  Run this file from the unpacked bundle (examples/lua/ beside lib/)."):format(
      host_path, tostring(host)))
  end
  local pictures = {} -- address of each picture's pixels -> its buffer, until FreeDIB
  local services = {
    ffi.cast("VelmGetWindowSizeFn", function(width, height)
      width[0], height[0] = WIDTH, HEIGHT
    end),
    ffi.cast("AllocDIBFn", function(info, name)
      -- An error cannot cross back into C: a picture that cannot be read
      -- leaves the record as it came (that layer has no picture).
      local width, height, rows = read_bmp(BUNDLE .. "/samples/" .. ffi.string(name))
      if not width then
        io.stderr:write("snow.lua: ", height, "\n")
        return
      end
      local pixels = ffi.new("uint8_t[?]", #rows)
      ffi.copy(pixels, rows, #rows)
      pictures[tonumber(ffi.cast("uintptr_t", pixels))] = pixels
      info.width, info.height, info.bits = width, height, pixels
    end),
    ffi.cast("FreeDIBFn", function(info)
      if info.bits ~= nil then pictures[tonumber(ffi.cast("uintptr_t", info.bits))] = nil end
      info.bits = nil
    end),
  }
  host.FlakefallHostSetServices(services[1], services[2], services[3])
  local loaded, plugin = pcall(ffi.load, plugin_path)
  if not loaded then fail("cannot load " .. plugin_path .. ": " .. tostring(plugin)) end

  local snow = {
    host = host, services = services, pictures = pictures, plugin = plugin,
    frame = ffi.new("uint8_t[?]", WIDTH * HEIGHT * 3),
    background = ffi.new("uint8_t[?]", WIDTH * HEIGHT * 3),
    screen = ffi.new("DrawRect", { 0, 0, WIDTH, HEIGHT }),
  }
  -- The frame is 24-bit, lowest row first, in the pictures' channel order:
  -- BMP's blue, green, red.
  for p = 0, WIDTH * HEIGHT - 1 do
    snow.background[3 * p], snow.background[3 * p + 1], snow.background[3 * p + 2] =
      BACKGROUND[3], BACKGROUND[2], BACKGROUND[1]
  end
  snow.seed = plugin.Initialize()
  if snow.seed == 0 then
    fail("the plug-in did not find the services: " .. host_path .. " must be loaded global before Initialize")
  end
  for _, line in ipairs(SCRIPT) do Snow.send(snow, line) end
  return snow
end

-- One command; returns what "n" answers (0 for the others). Not compiled:
-- a compiled FFI call may not call back into Lua, and "i" calls AllocDIB.
function Snow.send(snow, line)
  local text = ffi.new("char[?]", #line + 1, line) -- writable: "i" splits it in place
  local result = ffi.new("int32_t[1]")
  snow.plugin.Message(text, result)
  return result[0]
end
jit.off(Snow.send)

-- One tick and one frame: the scene repainted, the snow over it.
function Snow.step(snow)
  snow.plugin.Timer()
  ffi.copy(snow.frame, snow.background, WIDTH * HEIGHT * 3)
  snow.plugin.Draw(snow.frame, snow.screen)
end

-- The frame as top-down rows of red, green, blue (and alpha when four
-- channels), into out.
function Snow.top_down(snow, out, channels)
  local frame = snow.frame
  for y = 0, HEIGHT - 1 do
    local from, to = (HEIGHT - 1 - y) * WIDTH * 3, y * WIDTH * channels
    for x = 0, WIDTH - 1 do
      local f, t = from + 3 * x, to + channels * x
      out[t], out[t + 1], out[t + 2] = frame[f + 2], frame[f + 1], frame[f]
      if channels == 4 then out[t + 3] = 255 end
    end
  end
end

-- Finalize first; then the callbacks may be freed and the libraries go.
function Snow.finish(snow)
  snow.plugin.Finalize()
  for _, callback in ipairs(snow.services) do callback:free() end
  snow.services, snow.pictures = nil, nil
end

-- The frame as a binary PPM, under a temporary name until complete.
local function write_ppm(path, snow)
  local rgb = ffi.new("uint8_t[?]", WIDTH * HEIGHT * 3)
  Snow.top_down(snow, rgb, 3)
  local part = path .. ".part"
  local file, why = io.open(part, "wb")
  if not file then fail(("cannot write %s: %s"):format(path, (why:gsub("^.-: ", "")))) end
  file:write(("P6\n%d %d\n255\n"):format(WIDTH, HEIGHT), ffi.string(rgb, WIDTH * HEIGHT * 3))
  file:close()
  local moved, error = os.rename(part, path)
  if not moved then fail(error) end
end

if love then
  -- As a LOVE game: a tick every 1/30 s, the frame shown through an image.
  local snow, pixels, image
  local pending = 0
  function love.load()
    snow = Snow.start()
    pixels = love.image.newImageData(WIDTH, HEIGHT, "rgba8")
    image = love.graphics.newImage(pixels)
  end
  function love.update(dt)
    pending = pending + dt * TICKS_PER_SECOND
    while pending >= 1 do
      Snow.step(snow)
      pending = pending - 1
    end
  end
  function love.draw()
    Snow.top_down(snow, ffi.cast("uint8_t *", pixels:getFFIPointer()), 4)
    image:replacePixels(pixels)
    love.graphics.draw(image, 0, 0)
  end
  function love.keypressed(key)
    if key == "q" or key == "escape" then love.event.quit() end
  end
  function love.quit()
    Snow.finish(snow)
    return false
  end
else
  local path = arg[1]
  if path == nil or path == "--help" or path == "-h" then
    io.write("usage: luajit examples/lua/snow.lua FRAME.ppm\n",
      "  60 frames of snow over a plain background; the last one into FRAME.ppm.\n",
      "  In a window: love examples/lua (LOVE runs examples/lua/main.lua, which loads this file).\n")
    os.exit(path == nil and 2 or 0)
  end
  local snow = Snow.start()
  for _ = 1, FRAMES do Snow.step(snow) end
  local flakes = Snow.send(snow, "n")
  write_ppm(path, snow)
  print(("snow.lua: seed 0x%08x, %d flakes; frame %d written to %s"):format(snow.seed, flakes, FRAMES, path))
  Snow.finish(snow)
end
