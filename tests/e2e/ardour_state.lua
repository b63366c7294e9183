-- Run by ardour7-lua (Ardour's headless Lua host, "None (Dummy)" audio backend):
--   ardour7-lua ardour_state.lua make <session folder>
--     a session with the LV2 plug-in on a MIDI track, saved
--   ardour7-lua ardour_state.lua resave <session folder>
--     the session loaded (Ardour hands the plug-in its saved state) and saved again
--     (Ardour asks the plug-in for its state and keeps it)
local mode, dir = arg[1], arg[2]
local failures = 0

local function say (...)
	local t = { ... }
	for i = 1, #t do t[i] = tostring (t[i]) end
	io.stdout:write (table.concat (t, " "), "\n")
	io.stdout:flush ()
end

local function check (ok, what)
	say (ok and "ok:" or "FAIL:", what)
	if not ok then failures = failures + 1 end
	return ok
end

local function has_halvix (route)
	for i = 0, 15 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		local insert = proc:to_insert ()
		if not insert:isnil () and insert:plugin (0):get_info ().name == "halvix" then return true end
	end
	return false
end

local function save ()
	return check (Session:save_state ("", false, false, false, false, false) == 0, "session saved")
end

if mode == "make" then
	if check (create_session (dir, "halvix", 48000) ~= nil, "session created") then
		local tracks = Session:new_midi_track (
			ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
			false, ARDOUR.PluginInfo (), nil, nil, 1, "halvix", ARDOUR.PresentationInfo.max_order,
			ARDOUR.TrackMode.Normal, true)
		local proc = ARDOUR.LuaAPI.new_plugin (Session, "urn:halvix:plugins:halvix", ARDOUR.PluginType.LV2, "")
		if check (not proc:isnil (), "LV2 plug-in found") then
			check (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "plug-in added to the MIDI track")
			save ()
		end
		tracks = nil
		proc = nil
		collectgarbage ()
		close_session ()
	end
elseif mode == "resave" then
	if check (load_session (dir, "halvix") ~= nil, "session loaded") then
		local route = Session:route_by_name ("halvix")
		if check (not route:isnil () and has_halvix (route), "halvix is on the track") then
			save ()
		end
		route = nil
		collectgarbage ()
		close_session ()
	end
else
	check (false, "mode make or resave, not " .. tostring (mode))
end

say (failures == 0 and "RESULT ok" or ("RESULT " .. failures .. " failed"))
