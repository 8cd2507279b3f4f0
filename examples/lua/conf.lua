-- LOVE reads this before main.lua: the window snow.lua paints, and none of
-- the modules it does not use (no sound device needed).
function love.conf(t)
  t.window.title = "flakefall from Lua"
  t.window.width, t.window.height = 640, 480
  t.modules.audio, t.modules.sound, t.modules.physics, t.modules.joystick = false, false, false, false
end
