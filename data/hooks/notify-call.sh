#!/bin/sh
# A desktop notification for a call. In the profile:
#   [Hooks]
#   Ring=/usr/share/linovex/hooks/notify-call.sh
# The values come in the environment; they are text from the line, never run.
title="Call from ${LINOVEX_NAME:-${LINOVEX_REMOTE:-unknown}}"
body="to ${LINOVEX_OWN} (${LINOVEX_TIME})"
[ -n "$LINOVEX_PLACE" ] && body="$LINOVEX_PLACE, $body"
exec notify-send --app-name=Linovex -- "$title" "$body"
