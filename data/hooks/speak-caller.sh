#!/bin/sh
# Speaks who is calling. In the profile:
#   [Hooks]
#   Ring=/usr/share/linovex/hooks/speak-caller.sh
who="${LINOVEX_NAME:-${LINOVEX_REMOTE:-an unknown number}}"
exec espeak-ng -- "Call from $who"
