-- Makes a session of one MIDI track that plays Velmora, and saves it: ardour7-lua make_session.lua <folder> <name>
-- The plug-in starts empty; session_tool.py patch then gives it its instrument and the track its MIDI region.
local folder, name = arg[1], arg[2]
assert (folder and name, "usage: make_session.lua <folder> <name>")

assert (create_session (folder, name, 48000), "could not create the session")
local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local tracks = Session:new_midi_track (midi, stereo, true, ARDOUR.PluginInfo (), nil, nil, 1, "Velmora",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for track in tracks:iter () do
    local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Velmora", ARDOUR.PluginType.VST3, "")
    assert (not plugin:isnil (), "Ardour does not know the Velmora VST3: scan it first")
    track:add_processor_by_index (plugin, 0, nil, true)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
