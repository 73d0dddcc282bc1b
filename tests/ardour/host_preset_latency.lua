-- Loads a state whose latency differs through the host's own preset path: "Drone" (two PITCH
-- SHIFT modules) is saved as a host preset from one instance and loaded into another that plays
-- the default patch. The host holds its locks around that load; a plug-in that calls the host's
-- handler from inside setState hangs it here, and the harness's time limit ends the run.
local host = dofile(os.getenv("VELMORANT_ARDOUR_COMMON"))
local say, fail = host.say, host.fail

local session_dir = arg[1]
host.start_engine(48000)
if not create_session(session_dir, "host_preset", 48000) then fail("no session") end

local function found(pattern)
  local roots = "'" .. os.getenv("XDG_CONFIG_HOME") .. "'"
  local p = io.popen("find " .. roots .. " -path '" .. pattern .. "' | head -n 1")
  local out = p:read("*a")
  p:close()
  return (out:gsub("%s+$", ""))
end

local function run()
  local _, plain = host.add_synth_track()
  local before = plain:signal_latency()
  -- The first instance installed the factory library; the next one starts from "Drone".
  local drone = found("*/FX/Drone.vlmrt")
  local start = found("*/KICKS A/Kick.vlmrt")
  if drone == "" or start == "" then fail("the factory library is not installed") end
  os.execute("cp '" .. start .. "' '" .. start .. ".kept' && cp '" .. drone .. "' '" .. start .. "'")
  local _, shifted = host.add_synth_track()
  os.execute("mv '" .. start .. ".kept' '" .. start .. "'")
  if shifted:signal_latency() <= before then fail("Drone does not change the latency here") end
  say("CHECK latency default " .. tostring(before) .. ", Drone " .. tostring(shifted:signal_latency()))

  local record = shifted:to_insert():plugin(0):save_preset("Drone host")
  if not record.valid then fail("the host saved no preset") end
  say("CHECK loading the host preset")
  if not plain:to_insert():plugin(0):load_preset(record) then fail("the host preset did not load") end
  say("CHECK loaded; host's latency now " .. tostring(plain:signal_latency()))
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(500000)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)
  if not AudioEngine:running() then fail("the engine stopped") end
end
run()
collectgarbage()
close_session()
say("RESULT OK")
