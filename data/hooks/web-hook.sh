#!/bin/sh
# Hands the event to a web hook as a form POST. In the profile:
#   [Hooks]
#   Ring=/usr/share/linovex/hooks/web-hook.sh https://example.org/hooks/phone
#   Disconnect=/usr/share/linovex/hooks/web-hook.sh https://example.org/hooks/phone
#   Timeout=10
# curl encodes each value, so that nothing from the line can break out of its field.
url="$1"
[ -n "$url" ] || { echo "usage: web-hook.sh URL" >&2; exit 2; }
exec curl --silent --show-error --fail --max-time 8 \
  --data-urlencode "event=$LINOVEX_EVENT" --data-urlencode "id=$LINOVEX_ID" \
  --data-urlencode "own=$LINOVEX_OWN" --data-urlencode "remote=$LINOVEX_REMOTE" \
  --data-urlencode "e164=$LINOVEX_REMOTE_E164" --data-urlencode "name=$LINOVEX_NAME" \
  --data-urlencode "direction=$LINOVEX_DIRECTION" --data-urlencode "seconds=$LINOVEX_DURATION" \
  --data-urlencode "time=$LINOVEX_TIME" -- "$url"
