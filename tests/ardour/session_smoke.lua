-- Puts the plug-in on a MIDI track of a fresh session and runs the engine with it for a few seconds.
local host = dofile(os.getenv("VELMORANT_ARDOUR_COMMON"))
local say, fail = host.say, host.fail

local session_dir = arg[1]
host.start_engine(48000)
if not create_session(session_dir, "smoke", 48000) then fail("no session") end

local function run()
  local _, proc, info = host.add_synth_track()
  say("CHECK plugin found: " .. info.name .. " by " .. info.creator)
  local plugin = proc:to_insert():plugin(0)
  say("CHECK inserted: " .. plugin:name() .. " latency=" .. tostring(proc:signal_latency()))
  if plugin:get_info().n_inputs:n_midi() ~= 1 then fail("expected one MIDI input") end
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(3000000)
  if not Session:transport_rolling() then fail("the transport did not roll") end
  if Session:transport_sample() < 48000 then fail("the session did not advance") end
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)
  if not AudioEngine:running() then fail("the engine stopped while running the plug-in") end
  say("CHECK ran 3 s at " .. tostring(Session:nominal_sample_rate()) .. " Hz")
end
run()
collectgarbage()
close_session()
say("RESULT OK")
