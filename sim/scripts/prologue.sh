#!/bin/sh
# Stand-in of the simulated unit. The unit's root is found from where this
# script lies; the call is recorded as one line of var/log/commands.log; from
# here on only the host's own tools are used, never the stand-ins again.
PATH=/usr/bin:/bin
export PATH
root=$(CDPATH= cd -- "$(dirname -- "$0")/@TO_ROOT@" && pwd) || exit 127
name=$(basename -- "$0")
if [ $# -gt 0 ]; then
    call="$name $*"
else
    call=$name
fi
printf '%s\n' "$(printf '%s' "$call" | tr '\n' ' ')" >>"$root/var/log/commands.log"
