#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// MIDI files rendered by a software synthesiser with the system's General
// MIDI SoundFont, straight into the audio mixer (platform/audio).
constexpr const char* kGeneralMidiSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
// The synthesiser's gain, kept whatever the volume. Its own default, 0.2,
// leaves MIDI music some 20 dB under wave music. At 0.55 a piano chord at
// velocity 100 peaks near -17 dBFS with Debian's General MIDI SoundFonts,
// and eight instruments playing chords at once stay under full scale. The
// volume is not a gain of the synthesiser: at a gain of 0 it ends the voices
// that start, and they stay unheard when the gain rises.
constexpr float kMidiSynthGain = 0.55f;

// Joins the mixer once the SoundFont is found readable; false without one or
// when the mixer is not started. The synthesiser and the SoundFont load on
// the first play: a SoundFont that then fails to load leaves every song
// unable to play.
bool StartMidi();
void EndMidi();
// The SoundFont StartMidi looks for (tests point it elsewhere; kept by EndMidi).
void SetMidiSoundFont(const std::string& path);
bool IsMidiSoundFontLoaded();

// Where the synthesiser's troubles are told, one line each (UTF-8, no line
// end), always on the main thread: a song refused at open, a song stopped
// because its player kept failing or its events asked more of the
// synthesiser than it can play (told at the next call here; nothing of the
// render that stopped it is heard), a SoundFont that failed to load.
// Nothing of the synthesiser's goes to stderr.
void SetMidiLogSink(std::function<void(const std::string&)> sink);

// Songs are indices; -1 when the data is not a MIDI file the synthesiser's
// player reads whole (told to the log sink).
int OpenMidiSong(const uint8_t* data, size_t size);
void CloseMidiSong(int song);
// A song that plays alone starts on a synthesiser as fresh as the first:
// what songs before it set is not heard, and it sounds the same at every
// play. A song started beside another keeps the synthesiser as it is.
bool PlayMidiSong(int song, bool looping);  // from the start; false when the song cannot play
// From `startTick` (a position MidiTickAtMs found): the synthesiser gets
// the state the events before it leave (MidiStateBefore), then the song
// plays on from there. Looping starts it again from its start.
bool PlayMidiSongFrom(int song, bool looping, int startTick);
void StopMidiSong(int song);  // stops at once, every note silenced
bool IsMidiSongPlaying(int song);
// Level of the music as a factor on what the synthesiser renders (1.0 its
// usual level, 0 silent) and tempo of every song as a multiple of its own.
// The level scales the output, not the voices: a note struck while the
// level is 0 is heard once it rises.
void SetMidiVolume(double level);
void SetMidiTempo(double multiplier);

// The tick a standard MIDI file reaches after `ms` milliseconds at its own
// tempo map; 0 for data that OpenMidiSong refuses, the last event's tick past
// the end. Reads the untrusted file defensively.
int MidiTickAtMs(const uint8_t* data, size_t size, int64_t ms);

}  // namespace platform
