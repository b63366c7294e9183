-- Run by ardour7-lua (Ardour's headless Lua host, "None (Dummy)" audio backend):
--   ardour7-lua ardour_session.lua <session folder> <session name> <track name>
-- Creates a session holding one MIDI track, as a producer would have before dragging
-- a progression in, and saves it for Ardour's GUI to open.
local dir, name, track = arg[1], arg[2], arg[3]
if not create_session (dir, name, 48000) then
	print ("FAIL: session not created")
	os.exit (1)
end
local tracks = Session:new_midi_track (
	ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	false, ARDOUR.PluginInfo (), nil, nil, 1, track, ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true)
local ok = tracks:size () == 1 and Session:save_state ("", false, false, false, false, false) == 0
tracks = nil
collectgarbage ()
close_session ()
print (ok and "RESULT ok" or "FAIL: track not made or session not saved")
