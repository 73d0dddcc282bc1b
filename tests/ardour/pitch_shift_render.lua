-- Plays a held note through the plug-in in Ardour with a tonal start-up patch (one sine through an
-- EQ and a SATURATOR, written by the helper program given as the script's second argument into the
-- place of the library's default preset), turns the master pitch through the host's parameter
-- interface, and measures the fundamental of what the plug-in puts out inside the host.
-- Two small Lua DSP processors on the instrument track do the work: a note source before the
-- plug-in holds one key, and a pitch meter after it counts upward zero crossings (placed between
-- samples by linear interpolation) per 50 ms segment in shared memory, with each segment's first
-- and last crossing and its peak. Every setting is measured over whole segments that start after
-- the change has passed the stage's latency and its smoothing, on the meter's own sample clock.
-- A failing run prints what it measured and writes every segment to "pitch_shift_segments.csv" in
-- the folder given as the third argument.
local host = dofile(os.getenv("VELMORANT_ARDOUR_COMMON"))
local say, fail, db = host.say, host.fail, host.db

local session_dir = arg[1]
local preset_tool = arg[2]
local report_dir = arg[3]
if not session_dir or not preset_tool or not report_dir then
  fail("usage: pitch_shift_render.lua SESSION_DIR PRESET_TOOL REPORT_DIR")
end

local rate = 48000
local kKey = 69                                  -- A4
local kKeyHz = 440 * 2 ^ ((kKey - 69) / 12)
local kNoteOn = 0.2                              -- seconds on the note source's clock
local kSegments = 600                            -- 30 s of 50 ms segments
-- After the plug-in's reported latency: 15 time constants of the stage's 20 ms ratio smoothing,
-- 10 of its 30 ms crossfade between algorithms.
local kSmoothing = 0.3 * rate
local kWindow = 0.6 * rate
local kToleranceCents = 3
-- The granular path's output lies on a comb of lines spaced (ratio - 1) / grain apart around the
-- input frequency. A grain of an even number of the key's periods puts the exact shift on that comb
-- and keeps the two grain taps in phase, so its mean frequency is the exact shift.
local kGrainMs = 1000 * 16 / kKeyHz

-- Each step sets the master pitch and the algorithm through the host; the fundamental expected
-- after it is the key's frequency shifted by the step's semitones.
local steps = {
  { name = "unshifted", semitones = 0, algorithm = 0 },
  { name = "granular +7 st", semitones = 7, algorithm = 0 },
  { name = "granular -5 st", semitones = -5, algorithm = 0 },
  { name = "phase vocoder +7 st", semitones = 7, algorithm = 1 },
  { name = "phase vocoder -5 st", semitones = -5, algorithm = 1 },
  { name = "signalsmith +7 st", semitones = 7, algorithm = 2 },
  { name = "signalsmith -5 st", semitones = -5, algorithm = 2 },
}

local notes_dsp = string.format([[
ardour { ["type"] = "dsp", name = "VELMORANT pitch test note", category = "Utility", license = "MIT",
         author = "VELMORANT", description = [=[Holds one key for the host pitch test.]=] }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local rate, pos = 48000, 0
function dsp_init (r) rate = r; self:shmem ():allocate (1); self:shmem ():clear () end
function dsp_run (_, _, n)
  local cnt = 1
  for _, e in ipairs (midiin) do midiout[cnt] = e; cnt = cnt + 1 end
  local on = math.floor (%f * rate)
  if on >= pos and on < pos + n then midiout[cnt] = { time = on - pos + 1, data = { 0x90, %d, 110 } } end
  pos = pos + n
  self:shmem ():atomic_set_int (0, pos)
end
]], kNoteOn, kKey)

-- Shared memory: int 0 the samples run, int 1 the blocks that held a value that is not a finite
-- number, then per segment 4 floats: upward crossings, first and last crossing (samples from the
-- segment's start) and peak. A crossing counts only after the signal has been below -kArm since the
-- one before, so ripples near zero cannot add crossings.
local meter_dsp = string.format([[
ardour { ["type"] = "dsp", name = "VELMORANT pitch test meter", category = "Utility", license = "MIT",
         author = "VELMORANT", description = [=[Counts zero crossings of its input for the host pitch test.]=] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
local kSegments, kArm = %d, 0.01
local pos, length, armed, prev = 0, 2400, false, 0
function dsp_init (r)
  length = math.floor (r / 20)
  self:shmem ():allocate (4 + 4 * kSegments)
  self:shmem ():clear ()
end
function dsp_run (ins, outs, n)
  local shm = self:shmem ()
  for c = 1, #ins do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n) end
  end
  -- x * 0 is 0 for a finite sample and NaN for any other, and a NaN carries through the sum. The
  -- sum is judged by its text: in the host's Lua a NaN does not compare unequal to itself.
  local sum = 0.0
  for c = 1, #ins do
    local v = ins[c]:array ()
    for i = 1, n do sum = sum + v[i] * 0 end
  end
  local text = tostring (sum)
  local finite = text == "0.0" or text == "-0.0"
  local p = 0
  if finite then
    for c = 1, #ins do p = ARDOUR.DSP.compute_peak (ins[c], n, p) end
  else
    shm:atomic_set_int (1, shm:atomic_get_int (1) + 1)
  end
  local f = shm:to_float (4):array ()
  for _, s in ipairs ({ math.floor (pos / length), math.floor ((pos + n - 1) / length) }) do
    if s < kSegments and p > f[4 * s + 4] then f[4 * s + 4] = p end
  end
  local a = ins[1]:array ()
  for i = 1, n do
    local x = a[i]
    if x < -kArm then
      armed = true
    elseif armed and prev < 0 and x >= 0 then
      local s = math.floor ((pos + i - 1) / length)
      if s < kSegments then
        local at = pos + i - 2 + prev / (prev - x) - s * length
        if f[4 * s + 1] == 0 then f[4 * s + 2] = at end
        f[4 * s + 1] = f[4 * s + 1] + 1
        f[4 * s + 3] = at
      end
      armed = false
    end
    prev = x
  end
  pos = pos + n
  shm:atomic_set_int (0, pos)
end
]], kSegments)

-- The helper writes the start-up patch into this run's configuration folder before the plug-in
-- is created, so its initialize reads it as the default preset.
local tool = io.popen ("'" .. preset_tool .. "' " .. kKey .. " 2>&1")
if not tool then fail("cannot run " .. preset_tool) end
local tool_out = tool:read ("*a")
local tool_ok = tool:close ()
if not tool_ok then fail("the preset helper failed: " .. tool_out) end
say("CHECK start-up patch written: " .. tool_out:gsub ("%s+$", ""))

host.install_scripts({ ["velmorant_pitch_note.lua"] = notes_dsp, ["velmorant_pitch_meter.lua"] = meter_dsp })
host.start_engine(rate)
if not create_session(session_dir, "pitch_shift", rate) then fail("no session") end

local function cents(hz, want) return 1200 * math.log (hz / want) / math.log (2) end

local function run()
  local track, synth = host.add_synth_track()

  local meter = ARDOUR.LuaAPI.new_luaproc(Session, "VELMORANT pitch test meter")
  local source = ARDOUR.LuaAPI.new_luaproc(Session, "VELMORANT pitch test note")
  if meter:isnil() or source:isnil() then fail("the test's Lua processors were not found") end
  -- Index 1 is right after the plug-in; the note source then goes in front of it.
  if track:add_processor_by_index(meter, 1, nil, true) ~= 0 then fail("cannot add the meter") end
  if track:add_processor_by_index(source, 0, nil, true) ~= 0 then fail("cannot add the note source") end
  local meter_shm = meter:to_insert():plugin(0):to_luaproc():shmem()
  local source_shm = source:to_insert():plugin(0):to_luaproc():shmem()
  local segments = meter_shm:to_float(4):array()
  local length = math.floor (rate / 20)

  local map = host.controls(synth)
  local function set(title, normalised)
    local c = map[title]
    if not c then fail("no host parameter \"" .. title .. "\"") end
    if not ARDOUR.LuaAPI.set_processor_param(synth, c.index, c.lower + normalised * (c.upper - c.lower)) then
      fail("could not set \"" .. title .. "\"")
    end
  end
  set("Master Pitch Grain", (kGrainMs - 10) / 30)

  -- Waits until the processor behind `shm` has run `samples` samples.
  local function wait_for(shm, samples)
    for _ = 1, 400 do
      if shm:atomic_get_int(0) >= samples then return end
      ARDOUR.LuaAPI.usleep(25000)
    end
    fail("the host stopped running the track (at sample " .. shm:atomic_get_int(0) .. " of " .. samples .. ")")
  end

  -- Fundamental and peak over the whole segments inside [from, to) on the meter's clock.
  local function measure(from, to)
    local count, first, last, peak = 0, nil, nil, 0
    local trace = {}
    for s = math.ceil (from / length), math.floor (to / length) - 1 do
      if s >= kSegments then fail("the run outlasted the meter's memory") end
      local n = segments[4 * s + 1]
      if n > 0 then
        first = first or s * length + segments[4 * s + 2]
        last = s * length + segments[4 * s + 3]
        count = count + n
        if n > 1 then
          trace[#trace + 1] = string.format("%.2f", (n - 1) * rate / (segments[4 * s + 3] - segments[4 * s + 2]))
        end
      end
      if segments[4 * s + 4] > peak then peak = segments[4 * s + 4] end
    end
    local hz = (count > 1 and last > first) and (count - 1) * rate / (last - first) or 0
    return hz, peak, count, table.concat (trace, " ")
  end

  local latency = synth:signal_latency()
  say("CHECK the plug-in reports a latency of " .. latency .. " samples")
  if latency <= 0 then fail("the plug-in reports no latency, though its master pitch stage has one") end

  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  wait_for(source_shm, kNoteOn * rate)

  local failures = {}
  for _, step in ipairs(steps) do
    set("Pitch Algorithm", step.algorithm / 2)
    set("Master Pitch", (step.semitones + 24) / 48)
    local from = meter_shm:atomic_get_int(0) + latency + kSmoothing
    local to = from + kWindow
    wait_for(meter_shm, to + length)
    local want = kKeyHz * 2 ^ (step.semitones / 12)
    local hz, peak, count, trace = measure(from, to)
    local off = hz > 0 and cents(hz, want) or 0
    say(string.format("CHECK %s: %.3f Hz (expected %.3f Hz, %+.2f cents) from %d crossings, peak %.1f dBFS",
                      step.name, hz, want, off, count, db(peak)))
    if peak < 0.01 then
      failures[#failures + 1] = step.name .. " is not audible (" .. string.format("%.1f", db(peak)) .. " dBFS)"
    elseif hz == 0 or math.abs(off) > kToleranceCents then
      failures[#failures + 1] = string.format("%s measured %.3f Hz instead of %.3f Hz", step.name, hz, want)
      say("  per-segment Hz: " .. trace)
    end
  end

  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)
  if not AudioEngine:running() then fail("the engine stopped while running the plug-in") end
  local bad = meter_shm:atomic_get_int(1)
  if bad ~= 0 then failures[#failures + 1] = bad .. " blocks of output held values that are not finite" end
  if #failures > 0 then
    local csv_path = report_dir .. "/pitch_shift_segments.csv"
    local csv = io.open (csv_path, "w")
    if csv then
      csv:write ("segment,start_s,crossings,first_crossing,last_crossing,peak\n")
      for s = 0, math.min (kSegments, math.floor (meter_shm:atomic_get_int(0) / length)) - 1 do
        csv:write (string.format ("%d,%.3f,%d,%.4f,%.4f,%.6f\n", s, s * length / rate, segments[4 * s + 1],
                                  segments[4 * s + 2], segments[4 * s + 3], segments[4 * s + 4]))
      end
      csv:close ()
      say("  segments written to " .. csv_path)
    end
    fail(table.concat (failures, "; "))
  end
end
run()
collectgarbage()
close_session()
say("RESULT OK")
