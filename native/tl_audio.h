#pragma once
// Audio outputs, volume and mute through the sound server (PulseAudio, or
// PipeWire through its PulseAudio service). Calling rules as in tl_core.h.
//
// The outputs are read once and kept current by the server's change events
// on a thread of libpulse; reads answer from that copy, and only the first
// waits (at most about 100 ms) for it. Any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One line per output: id (the server's sink index), tab, name (tabs as
// spaces), tab, kind ("airplay", "bluetooth", "builtin", "display", "usb",
// "other"), tab, 1 for the default output else 0. Empty without a server.
char* tl_audio_outputs(void);
// Makes the output with this id the default; 1 when the server agreed.
int tl_set_audio_output(uint32_t id);
// The default output's volume (0..1, the channels' average); a level of 0 or
// more sets it, clamped to 1. -1 without a server or default output.
float tl_volume(float level);
// The default output's mute switch: -1 reads, 0 unmutes, any other value
// mutes; the state afterwards, -1 when unavailable.
int32_t tl_muted(int32_t request);

#ifdef __cplusplus
}
#endif
