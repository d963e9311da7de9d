"""Independent MIDI reader and fixture writer for the pattern import and export tests.

  midi_fixtures.py dump FILE          print the file as JSON (absolute ticks per track)
  midi_fixtures.py write NAME FILE    write the named fixture
"""
import json
import os
import sys

import mido


def dump(path):
    f = mido.MidiFile(path)
    tracks = []
    for track in f.tracks:
        now = 0
        events = []
        for msg in track:
            now += msg.time
            e = {"type": msg.type, "tick": now}
            for key in ("note", "velocity", "channel", "tempo"):
                if hasattr(msg, key):
                    e[key] = getattr(msg, key)
            events.append(e)
        tracks.append(events)
    print(json.dumps({"format": f.type, "ticks_per_beat": f.ticks_per_beat, "tracks": tracks}))


def track_of(events):
    """events: (absolute tick, message) pairs in time order."""
    track = mido.MidiTrack()
    last = 0
    for tick, msg in events:
        track.append(msg.copy(time=tick - last))
        last = tick
    return track


def on(note, velocity, channel=0):
    return mido.Message("note_on", note=note, velocity=velocity, channel=channel)


def off(note, channel=0):
    return mido.Message("note_off", note=note, velocity=0, channel=channel)


def save(tracks, path, ticks=480):
    f = mido.MidiFile(type=1, ticks_per_beat=ticks)
    f.tracks.extend(tracks)
    f.save(path)


def patch_division(path, high, low):
    with open(path, "r+b") as fh:
        fh.seek(12)
        fh.write(bytes([high, low]))


def lowest38(path):
    save([track_of([
        (0, on(38, 100)), (120, off(38)),
        (480, on(43, 70, channel=9)),  # any channel counts
        (480, on(44, 80)),             # past the eighth pad
        (960, on(40, 0)),              # velocity 0 is no note-on
        (960, on(47, 90)),
        (1440, on(39, 55)),
        (1440, on(38, 20)), (1440, on(38, 30)),  # the later one wins
    ])], path)


def quarters(path):
    # The first event (a controller) sets time zero; a quarter is 480 ticks.
    t0 = 240
    save([track_of([
        (t0, mido.Message("control_change", control=7, value=100)),
        (t0 + 479, on(39, 61)),
        (t0 + 480, on(36, 62)),
        (t0 + 4 * 480, on(37, 63)),
        (t0 + 8 * 480, on(38, 64)),
        (t0 + 9 * 480, on(40, 65)),
    ])], path)


def pairs(note, first_step, count):
    events = []
    for i in range(count):
        events += [((first_step + i) * 120, on(note, 90)), ((first_step + i) * 120 + 60, off(note))]
    return track_of(events)


def two_tracks_10_12(path):
    save([pairs(36, 0, 5), pairs(38, 8, 6)], path)


def two_tracks_12_12(path):
    save([pairs(36, 0, 6), pairs(38, 8, 6)], path)


def smpte(path):
    quarters(path)
    patch_division(path, 0xE7, 0x28)  # -25 frames per second, 40 ticks per frame


def division_zero(path):
    quarters(path)
    patch_division(path, 0, 0)


def zero_tracks(path):
    save([], path)


def garbage(path):
    with open(path, "wb") as fh:
        fh.write(bytes((i * 37 + 11) % 256 for i in range(300)))


def cut_short(path):
    quarters(path)
    size = os.path.getsize(path)
    with open(path, "r+b") as fh:
        fh.truncate(size - 9)


def controllers_only(path):
    save([track_of([(i * 120, mido.Message("control_change", control=1, value=i)) for i in range(8)])], path)


def conductor_and_drums(path):
    # A conductor track (tempo and 20 markers) with more events than the 8-note drum track.
    conductor = [(0, mido.MetaMessage("set_tempo", tempo=500000))]
    conductor += [(i * 480, mido.MetaMessage("marker", text="bar %d" % i)) for i in range(20)]
    save([track_of(conductor), pairs_of([(k, 36 + k) for k in range(8)])], path)


def pairs_of(steps_and_notes):
    events = []
    for step, note in steps_and_notes:
        events += [(step * 120, on(note, 90)), (step * 120 + 60, off(note))]
    return track_of(events)


def unmatched_note_ons(path):
    # Five note-ons of one note without note-offs against four complete notes: no note-offs
    # are made up for the first track, so the second is the fuller one (9 events to 6).
    save([track_of([(i * 120, on(40, 80)) for i in range(5)]), pairs(38, 8, 4)], path)


def kick35_groove(path):
    # A kick on note 35 makes octave 2 the base: every note lies past the eighth pad.
    save([pairs_of([(0, 35), (2, 42), (4, 38), (6, 42), (8, 35), (10, 46), (12, 38)])], path)


def past_the_length(path):
    # The first event sets time zero; every note starts after the longest pattern.
    save([track_of([(0, mido.Message("control_change", control=7, value=100))]
                   + [((64 + i) * 120, on(36 + i, 90)) for i in range(4)])], path)


def humanised(path):
    # Played a few ticks around the sixteenths (120 ticks at 480 per quarter); the last
    # two sit either side of the half step before step 16.
    save([track_of([(0, on(36, 100)), (476, on(37, 101)), (963, on(38, 102)), (1437, on(39, 103)),
                    (1859, on(40, 104)), (1861, on(41, 105))])], path)


def late_notes(path):
    # 16 sixteenth steps are 1920 ticks at 480 per quarter: the note starts past them.
    save([track_of([(0, mido.Message("control_change", control=1, value=0)), (1920, on(36, 90)), (2000, off(36))])],
         path)


FIXTURES = {f.__name__: f for f in (lowest38, quarters, two_tracks_10_12, two_tracks_12_12, smpte,
                                    division_zero, zero_tracks, garbage, cut_short, controllers_only,
                                    conductor_and_drums, unmatched_note_ons, kick35_groove, past_the_length,
                                    late_notes, humanised)}

if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        FIXTURES[sys.argv[2]](sys.argv[3])
