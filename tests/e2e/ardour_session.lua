-- Run by ardour7-lua (Ardour's headless Lua host, "None (Dummy)" audio backend):
--   ardour7-lua ardour_session.lua <session folder> <session name> <track name> [LV2 URI]
-- Creates a session holding one MIDI track, as a producer would have before dragging
-- a progression in, optionally with an LV2 plug-in on it, and saves it for Ardour's GUI.
local dir, name, track, uri = arg[1], arg[2], arg[3], arg[4]
if not create_session (dir, name, 48000) then
	print ("FAIL: session not created")
	os.exit (1)
end
local tracks = Session:new_midi_track (
	ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	false, ARDOUR.PluginInfo (), nil, nil, 1, track, ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true)
local ok = tracks:size () == 1
if ok and uri then
	local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	ok = not proc:isnil () and tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0
	proc = nil
end
ok = ok and Session:save_state ("", false, false, false, false, false) == 0
tracks = nil
collectgarbage ()
close_session ()
print (ok and "RESULT ok" or "FAIL: track or plug-in not added, or session not saved")
