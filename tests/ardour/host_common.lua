-- What every session script of the host tests does the same way: progress and failure lines, the
-- test's Lua processors in this run's script folder, the dummy audio engine, the plug-in on a MIDI
-- track, and the plug-in's controls by title. Loaded with dofile from the path the harness gives in
-- VELMORANT_ARDOUR_COMMON.
-- Progress goes to stderr: luasession buffers print and loses it if the process crashes.
local host = {}

function host.say(text) io.stderr:write(text .. "\n") end
function host.fail(text) host.say("RESULT FAIL " .. text); os.exit(1) end

-- The host builds Lua processors only from its script folder: they go into this run's own one.
function host.install_scripts(files)
  local config = os.getenv("XDG_CONFIG_HOME")
  if not config then host.fail("no XDG_CONFIG_HOME") end
  local dir = config .. "/ardour7/scripts"
  os.execute("mkdir -p '" .. dir .. "'")
  for name, text in pairs(files) do
    local out = io.open(dir .. "/" .. name, "w")
    if not out then host.fail("cannot write " .. dir .. "/" .. name) end
    out:write(text)
    out:close()
  end
end

-- The dummy backend, silent, in 256-sample periods.
function host.start_engine(rate)
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  if not backend then host.fail("no dummy backend") end
  backend:set_device_name("Silence")
  backend:set_sample_rate(rate)
  backend:set_buffer_size(256)
  if AudioEngine:start(false) ~= 0 then host.fail("the audio engine did not start") end
end

-- A MIDI track with the plug-in as its instrument: the track and the plug-in's processor.
function host.add_synth_track()
  local info = ARDOUR.LuaAPI.new_plugin_info("VELMORANT", ARDOUR.PluginType.VST3)
  if info:isnil() then host.fail("Ardour does not list VELMORANT") end
  local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
  local audio = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
  -- Without strict I/O: with it, track creation sometimes fails in this host ("Port already exists").
  local tracks = Session:new_midi_track(midi, audio, false, info, nil, nil, 1, "synth",
                                        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  if tracks:size() ~= 1 then host.fail("no MIDI track") end
  local track = tracks:front()
  local synth = track:nth_plugin(0)
  if synth:isnil() then host.fail("the plug-in was not inserted") end
  return track, synth, info
end

-- Control index and range of every input parameter, by its title.
function host.controls(proc)
  local plug = proc:to_insert():plugin(0)
  local map = {}
  local n = 0
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) then
      if plug:parameter_is_input(j) then
        local _, _, pd = ARDOUR.LuaAPI.plugin_automation(proc, n)
        map[plug:parameter_label(j)] = { index = n, lower = pd.lower, upper = pd.upper }
      end
      n = n + 1
    end
  end
  return map
end

function host.db(x) return x > 0 and 20 * math.log(x) / math.log(10) or -999 end

return host
