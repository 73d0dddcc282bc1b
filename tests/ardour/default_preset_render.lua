-- Plays notes through the plug-in in Ardour with the sound it starts with (the factory library's
-- default kick, installed and loaded by its own start-up) and measures what comes out: audible
-- while the notes play, never clipped, decaying while a key is held as a kick does, and silent
-- again after the last note. Two small Lua DSP processors on the instrument track do the work: a
-- note source before the plug-in and a peak meter after it, which keeps one peak per 10 ms in
-- shared memory for this script to read. Both count the samples they have run, so the meter's
-- windows can be placed on the note source's timeline.
local host = dofile(os.getenv("VELMORANT_ARDOUR_COMMON"))
local say, fail, db = host.say, host.fail, host.db

local kKey = 33           -- the default kick's ideal note
local kFirstNote = 1.0    -- seconds on the note source's clock
local kNoteEvery = 0.5
local kNoteLength = 0.3
local kNotes = 4
local kWindows = 1000     -- 10 s of 10 ms peaks

local notes_dsp = string.format([[
ardour { ["type"] = "dsp", name = "VELMORANT test notes", category = "Utility", license = "MIT",
         author = "VELMORANT", description = [=[Plays a fixed note pattern for the host test.]=] }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local rate, pos = 48000, 0
function dsp_init (r) rate = r; self:shmem ():allocate (2); self:shmem ():clear () end
function dsp_run (_, _, n)
  local cnt = 1
  for _, e in ipairs (midiin) do midiout[cnt] = e; cnt = cnt + 1 end
  for k = 0, %d - 1 do
    local on = math.floor ((%f + %f * k) * rate)
    local off = on + math.floor (%f * rate)
    if on >= pos and on < pos + n then midiout[cnt] = { time = on - pos + 1, data = { 0x90, %d, 115 } }; cnt = cnt + 1 end
    if off >= pos and off < pos + n then midiout[cnt] = { time = off - pos + 1, data = { 0x80, %d, 0 } }; cnt = cnt + 1 end
  end
  pos = pos + n
  self:shmem ():atomic_set_int (0, pos)
end
]], kNotes, kFirstNote, kNoteEvery, kNoteLength, kKey, kKey)

local meter_dsp = string.format([[
ardour { ["type"] = "dsp", name = "VELMORANT test meter", category = "Utility", license = "MIT",
         author = "VELMORANT", description = [=[Keeps 10 ms peaks of its input for the host test.]=] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
local pos, window = 0, 480
function dsp_init (r)
  window = math.floor (r / 100)
  self:shmem ():allocate (4 + %d)
  self:shmem ():clear ()
end
function dsp_run (ins, outs, n)
  local shm = self:shmem ()
  local p = 0
  local sum = 0.0
  for c = 1, #ins do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n) end
    p = ARDOUR.DSP.compute_peak (ins[c], n, p)
    local v = ins[c]:array ()
    for i = 1, n do sum = sum + v[i] * 0 end
  end
  -- x * 0 is 0 for a finite sample and NaN for any other, and a NaN carries through the sum. The
  -- sum is judged by its text: in the host's Lua a NaN does not compare unequal to itself.
  local text = tostring (sum)
  if text ~= "0.0" and text ~= "-0.0" then shm:atomic_set_int (1, shm:atomic_get_int (1) + 1); p = 0 end
  local w = math.floor (pos / window)
  if w < %d then
    local f = shm:to_float (4):array ()
    if p > f[w + 1] then f[w + 1] = p end
  end
  pos = pos + n
  shm:atomic_set_int (0, pos)
end
]], kWindows, kWindows)

host.install_scripts({ ["velmorant_test_notes.lua"] = notes_dsp, ["velmorant_test_meter.lua"] = meter_dsp })

local session_dir = arg[1]
local rate = 48000
host.start_engine(rate)
if not create_session(session_dir, "default_preset", rate) then fail("no session") end

local function run()
  local track = host.add_synth_track()

  local meter = ARDOUR.LuaAPI.new_luaproc(Session, "VELMORANT test meter")
  local source = ARDOUR.LuaAPI.new_luaproc(Session, "VELMORANT test notes")
  if meter:isnil() or source:isnil() then fail("the test's Lua processors were not found") end
  -- Index 1 is right after the plug-in; the note source then goes in front of it.
  if track:add_processor_by_index(meter, 1, nil, true) ~= 0 then fail("cannot add the meter") end
  if track:add_processor_by_index(source, 0, nil, true) ~= 0 then fail("cannot add the note source") end
  local meter_shm = meter:to_insert():plugin(0):to_luaproc():shmem()
  local source_shm = source:to_insert():plugin(0):to_luaproc():shmem()

  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  local last_off = kFirstNote + kNoteEvery * (kNotes - 1) + kNoteLength
  -- The dummy engine falls behind the wall clock on a busy machine: wait for the samples the
  -- notes need, up to four times their length, rather than for a fixed time.
  local needed = (last_off + 2) * rate
  ARDOUR.LuaAPI.usleep(math.floor ((last_off + 2.5) * 1000000))
  for _ = 1, math.floor ((last_off + 2.5) * 3 * 10) do
    if source_shm:atomic_get_int(0) >= needed then break end
    ARDOUR.LuaAPI.usleep(100000)
  end
  -- Both counters read together give the meter's lag behind the note source.
  local source_pos = source_shm:atomic_get_int(0)
  local meter_pos = meter_shm:atomic_get_int(0)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(200000)
  if not AudioEngine:running() then fail("the engine stopped while running the plug-in") end
  if source_pos < needed then fail("the note source ran only " .. source_pos .. " samples") end
  if meter_shm:atomic_get_int(1) ~= 0 then fail("the output held values that are not numbers") end

  local peaks = meter_shm:to_float(4):array()
  local lag = (source_pos - meter_pos) / rate
  local function window_peak(from_s, to_s) -- seconds on the note source's clock
    local p = 0
    for w = math.max (0, math.floor ((from_s - lag) * 100)), math.min (kWindows - 1, math.floor ((to_s - lag) * 100)) do
      if peaks[w + 1] > p then p = peaks[w + 1] end
    end
    return p
  end
  local function onset_after(t)
    for w = math.max (0, math.floor ((t - lag) * 100)), kWindows - 1 do
      if peaks[w + 1] > 0.01 then return w / 100 + lag end
    end
    return nil
  end

  local before = window_peak(0, kFirstNote - 0.1)
  local playing = window_peak(kFirstNote, last_off)
  local overall = window_peak(0, kWindows / 100)
  local after = window_peak(last_off + 1.2, last_off + 2.0)
  say(string.format("CHECK lag %.3f s; before %.1f dBFS, playing %.1f dBFS, top %.1f dBFS, after %.1f dBFS",
                    lag, db(before), db(playing), db(overall), db(after)))
  if playing < 0.01 then fail("the notes are not audible (" .. db(playing) .. " dBFS)") end
  if overall >= 1.0 then fail("the output clips (" .. db(overall) .. " dBFS)") end
  if after > 0.001 then fail("still sounding after the notes (" .. db(after) .. " dBFS)") end
  if before > 0.001 then fail("sound before the first note (" .. db(before) .. " dBFS)") end

  -- A kick: its body decays while the key is still down.
  local onset = onset_after(kFirstNote - 0.05)
  if not onset then fail("no onset found") end
  local attack = window_peak(onset, onset + 0.08)
  local late = window_peak(onset + 0.24, onset + 0.28)
  say(string.format("CHECK first note: onset %.3f s, attack %.1f dBFS, 0.24 s later %.1f dBFS", onset, db(attack), db(late)))
  if late > 0.5 * attack then fail("the start-up sound does not decay like the default kick") end
end
run()
collectgarbage()
close_session()
say("RESULT OK")
