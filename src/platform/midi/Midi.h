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

// Nothing here waits for the synthesiser: the SoundFont (megabytes), a
// song's reading and its synthesiser are made on threads of the MIDI
// music's own, and the audio thread plays what is ready. The calls answer
// at once and as the song will go: a song asked for plays as soon as it is
// ready, and is playing from the ask on.

// Joins the mixer; false when the mixer is not started or the SoundFont's
// file cannot be one (missing, a folder, no regular file, empty or
// unreadable: one log line says which). Nothing is opened yet: the first
// song opened starts the SoundFont's load, so a game without MIDI music
// never loads it; one that then fails to load (one log line) leaves every
// song unable to play.
bool StartMidi();
// Gives up a SoundFont load in hand; leaves no thread, file or log line of
// it behind.
void EndMidi();
// The SoundFont StartMidi looks for (tests point it elsewhere; kept by EndMidi).
void SetMidiSoundFont(const std::string& path);
bool IsMidiSoundFontLoaded();

// Where the synthesiser's troubles are told, one line each (UTF-8, no line
// end), always on the game's thread at its next call here: a song refused
// (at open, or once its tracks are read), a song stopped because its events
// asked more of the synthesiser than it can play (nothing of the render
// that stopped it is heard), a SoundFont that cannot be used or failed to
// load. Nothing of the synthesiser's goes to stderr.
void SetMidiLogSink(std::function<void(const std::string&)> sink);

// The largest song file taken; no game's music comes near it. A song costs
// a few times its file's size from its open to its close.
constexpr size_t kMaxMidiFileBytes = size_t{16} << 20;

// Songs are indices; -1 for data that is too large or has no MIDI file
// header (told to the log sink). A song whose tracks do not read whole is
// refused once they are read: it never plays.
int OpenMidiSong(const uint8_t* data, size_t size);
void CloseMidiSong(int song);
// One song plays at a time, each on a synthesiser as fresh as the first:
// what songs before it set is not heard, and it sounds the same at every
// play. The one playing stops at once (IsMidiSongPlaying) and is heard
// until this one is, from its first sample: once the SoundFont is loaded,
// a song read whole and played from its start is heard from the next
// render on. False when the song cannot play: no such song, or one
// refused, or no SoundFont.
bool PlayMidiSong(int song, bool looping);  // from the start
// From `startMs` milliseconds into the song at its own tempo map: the
// synthesiser gets the state the events before it leave (MidiStateBefore),
// then the song plays on from there. Looping starts it again from its start.
bool PlayMidiSongFrom(int song, bool looping, int64_t startMs);
void StopMidiSong(int song);  // stops at once, every note silenced
// From its play until it is stopped, ends (not looping) or is refused.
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
