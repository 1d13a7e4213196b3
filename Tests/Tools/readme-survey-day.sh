#!/usr/bin/env bash
# Runs the README's day of a survey as written, on the synthetic day Scripts/survey-example.py
# writes, with the built tolvane-analyze first on PATH, and checks what it promises: the day's
# Lden with every period covered, the three passing vehicles as events with their clips, the
# day's spectrograms, no calibration drift, every file measured and screened clean.
#   Tests/Tools/readme-survey-day.sh REPOSITORY TOLVANE_ANALYZE
set -euo pipefail
repo="$1"
export PATH="$(dirname "$2"):$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 "$repo/Scripts/survey-example.py" day
commands="$(sed -n '/^<!-- survey-day -->$/,/^<!-- \/survey-day -->$/p' "$repo/README.md" | sed '1d;$d' | sed 's/^    //')"
[[ -n "$commands" ]] || { echo "the README has no survey-day block"; exit 1; }
bash -euo pipefail -c "$commands"

fail() { echo "FAIL: $*"; exit 1; }
day="$(grep '^site-12,2026-01-15,' out/lden.csv)" || fail "no rating of 2026-01-15: $(cat out/lden.csv)"
IFS=, read -r _ _ lday levening lnight lden _ _ _ flags <<<"$day"
for level in "$lday" "$levening" "$lnight" "$lden"; do [[ -n "$level" ]] || fail "a level is missing: $day"; done
[[ -z "$flags" ]] || fail "flags: $flags"
# The background is louder by day than in the evening, and in the evening than at night.
awk -v d="$lday" -v e="$levening" -v n="$lnight" 'BEGIN { exit !(d > e && e > n) }' || fail "periods out of order: $day"
events=$(cat out/events/*.csv | grep -vc '^start_s' || true)
[[ "$events" == 3 ]] || fail "$events events, not 3"
[[ $(ls out/clips | wc -l) == 3 ]] || fail "clips: $(ls out/clips)"
[[ -s out/spectrograms/site-12_2026-01-15.png ]] || fail "no spectrogram of the day"
grep -q '"calibration_drift": false' out/summaries/20260115_070000.json || fail "calibration drift"
[[ $(grep -c '"status": "measured"' out/day.jsonl) == 24 ]] || fail "not every file measured"
if grep -q '"quality": \[[^]]' out/day.jsonl; then fail "a file was flagged: $(grep '"quality": \[[^]]' out/day.jsonl)"; fi
[[ $(grep -c ',3300.0000$' out/gaps.csv) == 23 ]] || fail "gaps: $(cat out/gaps.csv)"
echo "the README's day of a survey ran as written"
