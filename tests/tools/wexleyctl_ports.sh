#!/usr/bin/env bash
# wexleyctl ports over a machine of our own (sysfs, /dev with udev's links, /proc) and a
# settings file with a device map, as the program would list them.
#   wexleyctl_ports.sh BUILD_TOOLS_DIR
set -euo pipefail
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
sys=$root/sys
usb=devices/pci0000:00/usb1/1-1
mkdir -p "$sys/$usb/1-1:1.0/ttyUSB0" "$sys/devices/platform/serial8250" \
    "$sys/class/tty/ttyUSB0" "$sys/class/tty/ttyS0" "$sys/class/tty/tty0" \
    "$root/dev/serial/by-id" "$root/dev/serial/by-path" "$root/proc/4242/fd" "$root/lock"
ln -s "../../../$usb/1-1:1.0/ttyUSB0" "$sys/class/tty/ttyUSB0/device"
ln -s ../../../devices/platform/serial8250 "$sys/class/tty/ttyS0/device"
echo 4 > "$sys/class/tty/ttyS0/type"
echo 0403 > "$sys/$usb/idVendor"
echo FTDI > "$sys/$usb/manufacturer"
echo "FT232R USB UART" > "$sys/$usb/product"
echo A1234 > "$sys/$usb/serial"
touch "$root/dev/ttyUSB0" "$root/dev/ttyS0" "$root/proc/locks"
by_id=$root/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0
by_path=$root/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0
ln -s ../../ttyUSB0 "$by_id"
ln -s ../../ttyUSB0 "$by_path"

# The device map: a simulator's bus with a space and a comma in its name, held open by a
# process, and an entry whose device is absent.
bus="$work/my bus, 1"
touch "$bus"
ln -s "$bus" "$root/proc/4242/fd/3"
export XDG_CONFIG_HOME=$work/config
conf="$XDG_CONFIG_HOME/Corvath Terminal/WexleyTerm.conf"
mkdir -p "$(dirname "$conf")"
if [ -x "$tools/wexley-settings" ]; then
    # The program's own settings writer, so the file is escaped exactly as it would be.
    "$tools/wexley-settings" set Devices/COM120 "$bus"
    "$tools/wexley-settings" set Devices/COM121 "$work/absent"
else
    printf '[Devices]\nCOM120="%s"\nCOM121=%s\n' "$bus" "$work/absent" > "$conf"
fi

tab=$'\t'
want="port${tab}device${tab}stable${tab}identity${tab}state
COM1${tab}$root/dev/ttyS0${tab}-${tab}$root/dev/ttyS0${tab}present
COM33${tab}$root/dev/ttyUSB0${tab}$by_id${tab}$by_id${tab}present
COM120${tab}$bus${tab}-${tab}$bus${tab}busy"
got=$(WEXLEYCTL_ROOT=$root "$tools/wexleyctl" ports) || fail "exit $?"
[ "$got" = "$want" ] || fail "printed:
$got
wanted:
$want"

# This machine, for real: the header and five fields a line.
out=$("$tools/wexleyctl" ports) || fail "on this machine: exit $?"
[ "$(head -1 <<<"$out")" = "port${tab}device${tab}stable${tab}identity${tab}state" ] ||
    fail "header: $out"
awk -F'\t' 'NR > 1 && (NF != 5 || $5 !~ /^(present|busy)$/) { exit 1 }' <<<"$out" ||
    fail "fields: $out"
"$tools/wexleyctl" ports extra 2>/dev/null && fail "ports takes no arguments"
echo "wexleyctl ports: all passed"
