#!/usr/bin/env bash
# Starts the Standalone build under Xvfb, checks that its window comes up, then asks it to quit
# (SIGINT, which the framework turns into an orderly quit) and checks that it exits with status 0.
# Run through xvfb-run.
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
