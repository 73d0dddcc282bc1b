-- Saves a session after changing the plug-in's sound through host parameters, closes it, reopens
-- it, and checks that the restored plug-in reports the same parameter values and renders the same
-- audio. A small note generator before the plug-in plays one note a second; a level meter after it
-- measures what the plug-in renders (the host runs plug-ins while the transport is stopped).
local host = dofile(os.getenv("VELMORANT_ARDOUR_COMMON"))
local say, fail = host.say, host.fail

local session_dir = arg[1]
local session_name = "roundtrip"

local NOTES = [[
ardour { ["type"] = "dsp", name = "Test Note Pattern", category = "Utility", license = "MIT",
         author = "tests", description = [=[Key 48 for half a second in every second.]=] }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local rate = 48000
local position = 0
function dsp_init (r) rate = r end
function dsp_run (_, _, n_samples)
  local period = math.floor (rate)
  local half = math.floor (rate / 2)
  local count = 1
  for i = 0, n_samples - 1 do
    local p = (position + i) % period
    if p == 0 then
      midiout[count] = { time = i + 1, data = { 0x90, 48, 100 } }; count = count + 1
    elseif p == half then
      midiout[count] = { time = i + 1, data = { 0x80, 48, 0 } }; count = count + 1
    end
  end
  position = position + n_samples
end
]]

local METER = [[
ardour { ["type"] = "dsp", name = "Test Level Meter", category = "Utility", license = "MIT",
         author = "tests", description = [=[Sums the squares and the count of what passes.]=] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_init (r) self:shmem ():allocate (4); self:shmem ():clear () end
function dsp_run (ins, outs, n_samples)
  local totals = self:shmem ():to_float (0):array ()
  for c = 1, 2 do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
    local a = ins[c]:array ()
    local sum = 0
    for i = 1, n_samples do sum = sum + a[i] * a[i] end
    totals[1] = totals[1] + sum
  end
  totals[2] = totals[2] + 2 * n_samples
end
]]

-- The normalised values this test gives the host parameters before saving.
local changes = {
  ["Master"] = 0.5,
  ["Master Pitch"] = 0.625,
  ["Key Tracking Glide"] = 0.1,
  ["Master Pitch Grain"] = 0.5,
  ["Master Pitch Formants"] = 0.75,
  ["Key Tracking Legato"] = 1.0,
}

host.install_scripts ({ ["test_note_pattern.lua"] = NOTES, ["test_level_meter.lua"] = METER })
host.start_engine (48000)

-- The plug-in and the meter on the track, by name.
local function find (route)
  local synth, meter = nil, nil
  local i = 0
  while true do
    local proc = route:nth_plugin (i)
    if proc:isnil () then break end
    if proc:name () == "VELMORANT" then synth = proc end
    if proc:name () == "Test Level Meter" then meter = proc end
    i = i + 1
  end
  if not synth then fail ("the plug-in is not on the track") end
  if not meter then fail ("the meter is not on the track") end
  return synth, meter
end

-- Mean square of the plug-in's output over `seconds` of the running engine.
local function measure (meter, seconds)
  local totals = meter:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
  local sum0, count0 = totals[1], totals[2]
  ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
  local count = totals[2] - count0
  if count <= 0 then fail ("the meter saw no audio") end
  return (totals[1] - sum0) / count
end

local function values (proc, map)
  local out = {}
  for title, _ in pairs (changes) do
    local c = map[title]
    if not c then fail ("no host parameter \"" .. title .. "\"") end
    local v = ARDOUR.LuaAPI.get_processor_param (proc, c.index, true)
    out[title] = (v - c.lower) / (c.upper - c.lower)
  end
  return out
end

local saved_values, saved_level

local function first_run ()
  if not create_session (session_dir, session_name, 48000) then fail ("no session") end
  local track = host.add_synth_track ()
  local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Test Note Pattern")
  local meter = ARDOUR.LuaAPI.new_luaproc (Session, "Test Level Meter")
  if notes:isnil () or meter:isnil () then fail ("the test processors did not build") end
  track:add_processor_by_index (notes, 0, nil, true)
  track:add_processor_by_index (meter, 2, nil, true)
  local synth = find (track)

  local map = host.controls (synth)
  for title, normalised in pairs (changes) do
    local c = map[title]
    if not c then fail ("no host parameter \"" .. title .. "\"") end
    if not ARDOUR.LuaAPI.set_processor_param (synth, c.index, c.lower + normalised * (c.upper - c.lower)) then
      fail ("could not set \"" .. title .. "\"")
    end
  end
  ARDOUR.LuaAPI.usleep (1500000)
  saved_level = measure (meter, 4.0)
  saved_values = values (synth, map)
  for title, v in pairs (saved_values) do
    say (string.format ("CHECK before saving: %s = %.4f", title, v))
    if math.abs (v - changes[title]) > 1e-3 then fail ("the host does not keep \"" .. title .. "\"") end
  end
  say (string.format ("CHECK before saving: output %.1f dBFS (mean square %.3g)", 10 * math.log (saved_level + 1e-30, 10), saved_level))
  if Session:save_state ("", false, false, false) ~= 0 then fail ("the session was not saved") end
  -- The project holds the component state itself: its header tag "0LVC" in the host's base64.
  local file = io.open (session_dir .. "/" .. session_name .. ".ardour", "r")
  if not file then fail ("no session file") end
  local text = file:read ("*a")
  file:close ()
  if not text:find ("MExWQw", 1, true) then fail ("the session file holds no component state") end
  say ("CHECK the session file holds the component state")
end

local function second_run ()
  if not load_session (session_dir, session_name) then fail ("the session did not reopen") end
  local route = Session:route_by_name ("synth")
  if route:isnil () then fail ("the track is gone") end
  local synth, meter = find (route)
  local map = host.controls (synth)
  ARDOUR.LuaAPI.usleep (1500000)
  local level = measure (meter, 4.0)
  local restored = values (synth, map)
  for title, v in pairs (restored) do
    say (string.format ("CHECK after reopening: %s = %.4f", title, v))
    if math.abs (v - saved_values[title]) > 1e-3 then fail ("\"" .. title .. "\" came back as " .. v) end
  end
  local db = 10 * math.log (level + 1e-30, 10)
  local saved_db = 10 * math.log (saved_level + 1e-30, 10)
  say (string.format ("CHECK after reopening: output %.1f dBFS (before %.1f dBFS)", db, saved_db))
  if saved_db < -60 then fail ("the plug-in rendered silence, so its sound cannot be compared") end
  if math.abs (db - saved_db) > 1.5 then fail ("the reopened plug-in renders another level") end
end

first_run ()
collectgarbage ()
close_session ()
second_run ()
collectgarbage ()
close_session ()
say ("RESULT OK")
