-- Bounces the session's MIDI track "with processing", as the editor's track bounce does, from the
-- session start for the given number of seconds, and prints the WAV file it wrote:
-- ardour7-lua bounce_track.lua <folder> <name> <seconds>
local folder, name, seconds = arg[1], arg[2], tonumber (arg[3])
assert (folder and name and seconds, "usage: bounce_track.lua <folder> <name> <seconds>")

assert (load_session (folder, name), "could not load the session")
local track = Session:route_by_name ("Velmora"):to_track ()
assert (not track:isnil (), "no track named Velmora")
local rate = Session:nominal_sample_rate ()
local first = Session:current_start_sample ()
local started = ARDOUR.LuaAPI.monotonic_time ()
local region = track:bounce_range (first, first + math.floor (seconds * rate), ARDOUR.InterThreadInfo (),
                                   track:main_outs (), false, "bounce")
assert (not region:isnil (), "the bounce made no region")
print (string.format ("bounce: %.3f s of audio in %.3f s", seconds,
                      (ARDOUR.LuaAPI.monotonic_time () - started) / 1.0e6))
local audio = region:to_audioregion ()
for n = 0, audio:n_channels () - 1 do
    print ("bounce file: " .. audio:source (n):to_filesource ():path ())
end
close_session ()
