#!/usr/bin/env bash
# Starts the Standalone build under Xvfb, checks that its window comes up and that the framework's
# "Audio input is muted" banner keeps its "Settings..." button readable (a dark button with light
# text on the pale banner, not white on pale yellow), then asks it to quit (SIGINT, which the
# framework turns into an orderly quit) and checks that it exits with status 0. Run through
# xvfb-run.
set -euo pipefail
app="$1"

"$app" &
pid=$!
for _ in $(seq 1 40); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Tolvane"'; then
        break
    fi
    sleep 0.25
done

if ! xwininfo -root -tree | grep -q '"Tolvane"'; then
    echo "no Tolvane window appeared"
    kill -KILL "$pid" 2>/dev/null || true
    exit 1
fi
echo "Tolvane window is up"
sleep 2

# The banner: the pale rows under the window's title bar, found down a column near its left edge.
capture="$(mktemp --suffix=.png)"
trap 'rm -f "$capture"' EXIT
import -window root "$capture"
window="$(xwininfo -root -tree | awk '/"Tolvane":/ {print $1; exit}')"
info="$(xwininfo -id "$window")"
left="$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")"
top="$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")"
width="$(awk '/Width:/ {print $NF}' <<<"$info")"
pale_rows="$(convert "$capture" -crop "1x120+$((left + 20))+$top" +repage txt:- |
    awk -F'[(),]' 'NR > 1 && $3 > 230 && $4 > 230 && $5 < 225 {print $2 + 0}')"
if [[ -z "$pale_rows" ]]; then
    echo "no input-muted banner found"
    kill -KILL "$pid"
    exit 1
fi
banner_top=$((top + $(head -n1 <<<"$pale_rows")))
banner_bottom=$((top + $(tail -n1 <<<"$pale_rows")))
read -r mean minimum maximum < <(convert "$capture" \
    -crop "70x$((banner_bottom - banner_top - 7))+$((left + width - 80))+$((banner_top + 4))" +repage \
    -colorspace Gray -format '%[fx:mean] %[fx:minima] %[fx:maxima]\n' info:)
echo "banner rows $banner_top to $banner_bottom; its button: mean $mean, darkest $minimum, lightest $maximum"
if ! awk -v mean="$mean" -v low="$minimum" -v high="$maximum" 'BEGIN {exit !(mean < 0.6 && low < 0.35 && high > 0.8)}'; then
    echo "the banner's Settings button is not readable"
    kill -KILL "$pid"
    exit 1
fi

kill -INT "$pid"
for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
    echo "Tolvane did not quit"
    kill -KILL "$pid"
    exit 1
fi
wait "$pid" && status=0 || status=$?
echo "exit status $status"
[[ $status -eq 0 ]]
