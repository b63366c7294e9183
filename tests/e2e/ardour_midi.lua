-- Run by ardour7-lua (Ardour's headless Lua host, "None (Dummy)" audio backend).
-- Ardour 7.3's Lua has no file import, so the files are read through sessions:
--   ardour7-lua ardour_midi.lua seed <session folder> <tracks>
--     creates the session with that many MIDI tracks and records one note on each from
--     Ardour's virtual keyboard port; prints "source<tab><track><tab><file>" for each region.
--   ardour7-lua ardour_midi.lua read <session folder>
--     loads the session (whose source files the caller has replaced) and prints
--     "notes<tab><track><tab><count><tab><end>" with the end of the last note in 1/1920 beat,
--     as Ardour's own MIDI file reader found them.
-- Every line is flushed at once: a crash must not swallow the report.
local mode, dir = arg[1], arg[2]
local failures = 0

local function say (...)
	local t = { ... }
	for i = 1, #t do t[i] = tostring (t[i]) end
	io.stdout:write (table.concat (t, " "), "\n")
	io.stdout:flush ()
end

local function fail (what)
	say ("FAIL:", what)
	failures = failures + 1
end

local function wait_for (condition, seconds)
	for _ = 1, seconds * 20 do
		if condition () then return true end
		sleep (0.05)
	end
	return condition ()
end

-- Beats print as "<beats>:<ticks>", 1920 ticks a beat.
local function ticks (beats)
	local b, t = tostring (beats):match ("^(%-?%d+):(%d+)$")
	if not b then error ("unexpected beat time " .. tostring (beats)) end
	return tonumber (b) * 1920 + tonumber (t)
end

local function regions (track)
	local list = {}
	for r in track:to_track ():playlist ():region_list ():iter () do list[#list + 1] = r end
	return list
end

if mode == "seed" then
	local count = tonumber (arg[3])
	if not create_session (dir, "seed", 48000) then
		fail ("session not created")
	else
		local keyboard
		local _, ports = Session:engine ():get_ports (ARDOUR.DataType ("midi"), ARDOUR.PortList ())
		for p in ports[2]:iter () do
			if p:name ():find ("virtual%-keyboard") then keyboard = p:to_asyncmidiport () end
		end
		if not keyboard or keyboard:isnil () then fail ("no virtual keyboard port") end

		local tracks = Session:new_midi_track (
			ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
			true, ARDOUR.PluginInfo (), nil, nil, count, "file", ARDOUR.PresentationInfo.max_order,
			ARDOUR.TrackMode.Normal, true)
		for t in tracks:iter () do
			t:input ():midi (0):connect (keyboard:name ())
			t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
		end
		local function all (condition)
			for t in tracks:iter () do
				if not condition (t) then return false end
			end
			return true
		end
		if not wait_for (function () return all (function (t) return t:rec_enable_control ():get_value () == 1 end) end, 30) then
			fail ("tracks not armed for recording")
		end

		Session:maybe_enable_record (false)
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		if not wait_for (function () return Session:actively_recording () end, 10) then fail ("not recording") end
		local parser = ARDOUR.RawMidiParser ()
		local function send (bytes)
			for _, b in ipairs (bytes) do
				if parser:process_byte (b) then keyboard:write (parser:midi_buffer (), parser:buffer_size (), 0) end
			end
		end
		sleep (0.2)
		send ({ 0x90, 60, 100 })
		sleep (0.3)
		send ({ 0x80, 60, 0 })
		sleep (0.3)
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		if not wait_for (function () return not Session:transport_rolling () end, 10) then fail ("transport does not stop") end
		Session:disable_record (false, false)
		-- Ardour turns what it captured into regions after the transport stops, in the
		-- background; on a busy machine that takes a while.
		wait_for (function () return all (function (t) return #regions (t) > 0 end) end, 60)

		for t in tracks:iter () do
			t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
			local list = regions (t)
			if #list ~= 1 then
				fail (t:name () .. ": " .. #list .. " regions recorded, expected 1")
			else
				say ("source\t" .. t:name () .. "\t" .. list[1]:source (0):to_filesource ():path ())
			end
		end
		if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("session not saved") end
		tracks = nil
		collectgarbage ()
		close_session ()
	end
elseif mode == "read" then
	if not load_session (dir, "seed") then
		fail ("session not loaded")
	else
		for t in Session:get_tracks ():iter () do
			local list = regions (t)
			if #list ~= 1 then
				fail (t:name () .. ": " .. #list .. " regions after reload, expected 1")
			else
				local count, last = 0, 0
				for n in ARDOUR.LuaAPI.note_list (list[1]:to_midiregion ():model ()):iter () do
					count = count + 1
					last = math.max (last, ticks (n:time () + n:length ()))
				end
				say ("notes\t" .. t:name () .. "\t" .. count .. "\t" .. last)
			end
		end
		close_session ()
	end
else
	fail ("unknown mode " .. tostring (mode))
end

say (failures == 0 and "RESULT ok" or ("RESULT " .. failures .. " failed"))
