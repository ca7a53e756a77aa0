#!/bin/sh
# The monkey soak: starts kolva4 offscreen on a fresh simulated unit in the
# build folder's soak-unit and drives it with `kolva4-sim monkey` for the given
# minutes. The exit status is the monkey's, or a failure when the application
# printed a sanitizer report; the application's own output is kept in
# soak-unit/run/kolva4.log, a failing run's last steps in soak-unit.
set -eu

build=${1:-build}
minutes=${2:-30}
seed=${3:-$(date +%s)}
root=$(cd "$build" && pwd)/soak-unit

rm -rf "$root"
"$build/sim/kolva4-sim" init "$root" >/dev/null
export KOLVA_SIM_ROOT="$root"
QT_QPA_PLATFORM=offscreen "$build/app/kolva4" >"$root/run/kolva4.log" 2>&1 &
application=$!
trap 'kill $application 2>/dev/null || true' EXIT INT TERM

tries=0
until "$build/sim/kolva4-sim" state >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || { echo "kolva4 did not start (see $root/run/kolva4.log)" >&2; exit 1; }
    sleep 0.1
done
"$build/sim/kolva4-sim" wait-state eStateLive 20000 >/dev/null
status=0
"$build/sim/kolva4-sim" monkey --minutes "$minutes" --seed "$seed" --steps "$root/monkey-$seed.steps" || status=$?
"$build/sim/kolva4-sim" quit >/dev/null 2>&1 || true
wait $application || true
trap - EXIT INT TERM
# A sanitizer's report (an ASan build reports leaks only as the process ends)
# fails the soak as a crash would.
if grep -a -q -E "ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer)|WARNING: ThreadSanitizer|runtime error:" "$root/run/kolva4.log"; then
    echo "kolva4 printed a sanitizer report (see $root/run/kolva4.log)" >&2
    status=1
fi
exit $status
