#!/bin/sh
# Pauses the music player when the phone rings (any player with MPRIS on D-Bus). In the profile:
#   [Hooks]
#   Ring=/usr/share/linovex/hooks/pause-music.sh
if command -v playerctl >/dev/null 2>&1; then
  exec playerctl --all-players pause
fi
# Without playerctl: each MPRIS player on the session bus by hand.
for player in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                  org.freedesktop.DBus.ListNames | grep -o 'org\.mpris\.MediaPlayer2\.[^"]*'); do
  dbus-send --session --type=method_call --dest="$player" /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Player.Pause
done
