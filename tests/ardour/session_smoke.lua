-- Puts the plug-in on a MIDI track of a fresh session and runs the engine with it for a few seconds.
-- Progress goes to stderr: luasession buffers print and loses it if the process crashes.
local function say(text) io.stderr:write(text .. "\n") end
local function fail(text) say("RESULT FAIL " .. text); os.exit(1) end

local session_dir = arg[1]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no dummy backend") end
backend:set_device_name("Silence")
backend:set_sample_rate(48000)
backend:set_buffer_size(256)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end
if not create_session(session_dir, "smoke", 48000) then fail("no session") end

local function run()
  local info = ARDOUR.LuaAPI.new_plugin_info("VELMORANT", ARDOUR.PluginType.VST3)
  if info:isnil() then fail("Ardour does not list VELMORANT") end
  say("CHECK plugin found: " .. info.name .. " by " .. info.creator)

  local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
  local audio = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
  -- Without strict I/O: with it, track creation sometimes fails in this host ("Port already exists").
  local tracks = Session:new_midi_track(midi, audio, false, info, nil, nil, 1, "synth",
                                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  if tracks:size() ~= 1 then fail("no MIDI track") end
  local track = tracks:front()
  local proc = track:nth_plugin(0)
  if proc:isnil() then fail("the plug-in was not inserted") end
  local insert = proc:to_insert()
  local plugin = insert:plugin(0)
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
