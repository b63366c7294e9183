-- Run by ardour7-lua (Ardour's headless Lua host, "None (Dummy)" audio backend):
--   ardour7-lua ardour_plugin.lua <session folder> <LV2|VST3> <plug-in id>
-- Puts the plug-in on a MIDI track, rolls the transport, saves, closes and reloads the
-- session, and checks the plug-in is still there, active, with no audio input and a
-- stereo output. Every line is flushed at once: a crash must not swallow the report.
local dir, kind, id = arg[1], arg[2], arg[3]
local failures = 0

local function say (...)
	local t = { ... }
	for i = 1, #t do t[i] = tostring (t[i]) end
	io.stdout:write (table.concat (t, " "), "\n")
	io.stdout:flush ()
end

local function check (ok, what)
	if ok then
		say ("ok:", what)
	else
		say ("FAIL:", what)
		failures = failures + 1
	end
	return ok
end

-- Waits up to `seconds` for condition() to hold.
local function wait_for (condition, seconds)
	for _ = 1, seconds * 20 do
		if condition () then return true end
		sleep (0.05)
	end
	return condition ()
end

local function our_plugin (route)
	for i = 0, 15 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		local insert = proc:to_insert ()
		if not insert:isnil () then
			local info = insert:plugin (0):get_info ()
			if info.name == "halvix" then return proc, insert, info end
		end
	end
	return nil
end

local function describe (stage, route)
	local proc, insert, info = our_plugin (route)
	if not check (proc ~= nil, stage .. ": halvix is on the track") then return end
	say (stage .. ":", "type", kind, "id", info.unique_id, "audio in", insert:natural_input_streams ():n_audio (),
	     "audio out", insert:natural_output_streams ():n_audio ())
	check (proc:active (), stage .. ": the plug-in is active")
	check (insert:natural_input_streams ():n_audio () == 0, stage .. ": no audio input")
	check (insert:natural_output_streams ():n_audio () == 2, stage .. ": two audio outputs")
end

local ptype = (kind == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2

if check (create_session (dir, "halvix", 48000) ~= nil, "session created") then
	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, ARDOUR.PluginInfo (), nil, nil, 1, "halvix", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local proc = ARDOUR.LuaAPI.new_plugin (Session, id, ptype, "")
	if check (not proc:isnil (), kind .. " plug-in " .. id .. " found and instantiated") then
		check (track:add_processor_by_index (proc, 0, nil, true) == 0, "plug-in added to the MIDI track")
		describe ("added", track)

		Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		check (wait_for (function () return Session:transport_rolling () end, 10), "transport rolls")
		local start = Session:transport_sample ()
		check (wait_for (function () return Session:transport_sample () > start + 48000 end, 15),
		       "playhead moved a second with the plug-in in the chain")
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		check (wait_for (function () return not Session:transport_rolling () end, 10), "transport stops")
		describe ("after rolling", track)

		check (Session:save_state ("", false, false, false, false, false) == 0, "session saved")
	end
	track = nil
	tracks = nil
	proc = nil
	collectgarbage ()
	close_session ()

	if check (load_session (dir, "halvix") ~= nil, "session reloaded") then
		local route = Session:route_by_name ("halvix")
		if check (not route:isnil (), "reloaded: the track is there") then
			describe ("reloaded", route)
		end
		route = nil
		collectgarbage ()
		close_session ()
	end
end

say (failures == 0 and "RESULT ok" or ("RESULT " .. failures .. " failed"))
