-- What our instrument costs in Ardour 7 beside two other software instruments, as Ardour itself
-- measures it: the average time of each plug-in's run() per 256-frame cycle at 48 kHz, divided by
-- 256. Three MIDI tracks play side by side in one session, each with a small Lua note source in
-- front of its instrument; every round measures no note, one held note and eight held notes on all
-- three at once, and three rounds take turns so that a passing load on the machine spreads over
-- them. Prints one CHECK line per measurement and a summary of the medians and ratios.
local host = dofile(os.getenv("VELMORANT_ARDOUR_COMMON"))
local say, fail = host.say, host.fail

local kRate = 48000
local kFrames = 256
-- Options from the environment (scripts/host-cost.sh sets them): a number of rounds, seconds per
-- measurement, and the scenes and instruments to keep, for a longer run of one case under a profiler.
local function option(name, default) local v = os.getenv(name); return (v and v ~= "") and v or default end
local kRounds = tonumber(option("VELMORANT_COST_ROUNDS", "3"))
local kQuietSettle = 10.0 -- seconds after the last note, past every release and reset
local kNoteSettle = 2.0   -- seconds after the notes start, past their attack
local kMeasure = tonumber(option("VELMORANT_COST_SECONDS", "5"))
local kScenes = {}
for _, scene in ipairs({ { name = "no note", notes = 0 }, { name = "one note", notes = 1 }, { name = "eight notes", notes = 8 } }) do
  if option("VELMORANT_COST_SCENES", "all") == "all" or string.find(option("VELMORANT_COST_SCENES", ""), scene.name, 1, true) then
    table.insert(kScenes, scene)
  end
end

-- Holds the first `notes` keys of a chord, as its control asks; a change lets go of the old ones.
local notes_dsp = [[
ardour { ["type"] = "dsp", name = "VELMORANT cost notes", category = "Utility", license = "MIT",
         author = "VELMORANT", description = [=[Holds a number of notes for the cost measurement.]=] }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
function dsp_params () return { { ["type"] = "input", name = "Notes", min = 0, max = 8, default = 0, integer = true } } end
local keys = { 60, 64, 67, 72, 48, 55, 76, 79 }
local held = 0
function dsp_run (_, _, n)
  local cnt = 1
  for _, e in ipairs (midiin) do midiout[cnt] = e; cnt = cnt + 1 end
  local want = math.floor (CtrlPorts:array ()[1] + 0.5)
  if want ~= held then
    for k = 1, held do midiout[cnt] = { time = 1, data = { 0x80, keys[k], 0 } }; cnt = cnt + 1 end
    for k = 1, want do midiout[cnt] = { time = 1, data = { 0x90, keys[k], 100 } }; cnt = cnt + 1 end
    held = want
  end
end
]]
host.install_scripts({ ["velmorant_cost_notes.lua"] = notes_dsp })

local all_synths = {
  { label = "VELMORANT", name = "VELMORANT", type = ARDOUR.PluginType.VST3 },
  { label = "synthv1", name = "synthv1", type = ARDOUR.PluginType.LV2 },
  { label = "ACE Reasonable Synth", name = "ACE Reasonable Synth", type = ARDOUR.PluginType.LV2 },
}
-- Ours always comes first; the others only while VELMORANT_COST_ALONE is unset.
local synths = {}
for i, s in ipairs(all_synths) do
  if i == 1 or option("VELMORANT_COST_ALONE", "") == "" then table.insert(synths, s) end
end

host.start_engine(kRate)
if not create_session(arg[1], "host_cost", kRate) then fail("no session") end

local function median(values)
  local sorted = {}
  for i, v in ipairs(values) do sorted[i] = v end
  table.sort(sorted)
  local n = #sorted
  if n == 0 then return 0 end
  if n % 2 == 1 then return sorted[(n + 1) / 2] end
  return 0.5 * (sorted[n / 2] + sorted[n / 2 + 1])
end

local function run()
  local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
  local audio = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
  for _, s in ipairs(synths) do
    local info = ARDOUR.LuaAPI.new_plugin_info(s.name, s.type)
    if info:isnil() then fail("Ardour does not list " .. s.name) end
    -- Without strict I/O: with it, track creation sometimes fails in this host ("Port already exists").
    local tracks = Session:new_midi_track(midi, audio, false, info, nil, nil, 1, s.label,
                                          ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
    if tracks:size() ~= 1 then fail("no MIDI track for " .. s.label) end
    s.track = tracks:front()
    s.synth = s.track:nth_plugin(0)
    if s.synth:isnil() then fail(s.label .. " was not inserted") end
    s.notes = ARDOUR.LuaAPI.new_luaproc(Session, "VELMORANT cost notes")
    if s.notes:isnil() then fail("the note source was not found") end
    if s.track:add_processor_by_index(s.notes, 0, nil, true) ~= 0 then fail("cannot add the note source") end
    s.cost = {}
  end
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)

  for round = 1, kRounds do
    for _, scene in ipairs(kScenes) do
      for _, s in ipairs(synths) do ARDOUR.LuaAPI.set_processor_param(s.notes, 0, scene.notes) end
      ARDOUR.LuaAPI.usleep(math.floor((scene.notes == 0 and kQuietSettle or kNoteSettle) * 1000000))
      for _, s in ipairs(synths) do s.synth:to_plugininsert():clear_stats() end
      ARDOUR.LuaAPI.usleep(math.floor(kMeasure * 1000000))
      if not AudioEngine:running() then fail("the engine stopped") end
      for _, s in ipairs(synths) do
        local ok, stats = s.synth:to_plugininsert():get_stats(0, 0, 0, 0)
        if not ok then fail("no run() times for " .. s.label) end
        local per_frame = stats[3] / kFrames -- stats are microseconds per cycle
        s.cost[scene.name] = s.cost[scene.name] or {}
        table.insert(s.cost[scene.name], per_frame)
        say(string.format("CHECK round %d, %-11s %-20s %.3f us per frame", round, scene.name, s.label, per_frame))
      end
    end
  end
  for _, s in ipairs(synths) do ARDOUR.LuaAPI.set_processor_param(s.notes, 0, 0) end
  ARDOUR.LuaAPI.usleep(200000)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)

  say("CHECK medians in us per frame (ratio = VELMORANT / other):")
  for _, scene in ipairs(kScenes) do
    local ours = median(synths[1].cost[scene.name])
    local line = string.format("CHECK %-11s VELMORANT %.3f", scene.name, ours)
    for i = 2, #synths do
      local other = median(synths[i].cost[scene.name])
      line = line .. string.format(" | %s %.3f (ratio %.2f)", synths[i].label, other, other > 0 and ours / other or 0)
    end
    say(line)
  end
  for _, s in ipairs(synths) do s.track, s.synth, s.notes = nil, nil, nil end
end
run()
collectgarbage()
close_session()
say("RESULT OK")
