#!/bin/sh
# Stand-in of the simulated unit. The unit's root is found from where this
# script lies; the call is recorded as one line of var/log/commands.log; from
# here on only the host's own tools are used, never the stand-ins again. It
# starts no process of its own, as a program of the unit would not.
PATH=/usr/bin:/bin
export PATH
case $0 in
    */*) here=${0%/*} ;;
    *) here=. ;;
esac
caller=$PWD
CDPATH= cd -- "$here/@TO_ROOT@" || exit 127
root=$PWD
cd -- "$caller" || exit 127
name=${0##*/}
if [ $# -gt 0 ]; then
    call="$name $*"
else
    call=$name
fi
case $call in
    *'
'*) call=$(printf '%s' "$call" | tr '\n' ' ') ;;
esac
printf '%s\n' "$call" >>"$root/var/log/commands.log"

# Sets the variable $1 to the first line of the file $2, empty without one.
read_value() {
    eval "$1="
    [ -r "$2" ] && IFS= read -r "$1" <"$2"
    return 0
}
