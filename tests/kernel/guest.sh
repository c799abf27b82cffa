#!/bin/busybox sh
# The guest's /init for scripts/test-kernel.sh: Linux's parport, parport_pc and ppdev on QEMU's
# two ISA ports, and zelvok-jtag-cli against them as root, as a user, beside other programs
# that hold the port, and without ppdev. No board is on either port: every run that reaches a
# port must find TDO stuck (IDCODE FFFFFFFF). One line per case for the host:
#   result|N|PASS or FAIL|case|way taken|exit status|reason (the first line on stderr)
#   trace|N|claimed, direct or untouched: what QEMU's port trace must show after mark N
# then one line "guest: N passed, N failed", and the guest powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /tmp && mount -t tmpfs tmp /tmp

CLI=/bin/zelvok-jtag-cli
USER_ID=1000                  # any user but root: no lp group, no capability
MARK_BASE=0x378               # the marks go to QEMU's port there, at its EPP data register
PARPORT=/proc/sys/dev/parport
HOLDER_PID=
passed=0
failed=0
number=0

for module in parport parport_pc ppdev; do insmod /lib/modules/$module.ko; done

# The base the kernel lists for parportN, as the tool prints it ("0x278").
listed_base() { printf '0x%03X' "$(cut -f1 $PARPORT/parport$1/base-addr)"; }
range_of() { printf '0x%03X-0x%03X' "$1" $(($1 + 2)); }
P0=$(listed_base 0)
P1=$(listed_base 1)
echo "ports: parport0 at $P0, parport1 at $P1"

# hold MODE DEVICE: another program holds the port (guest-helper hold), until release. Its
# claim is the kernel's work on the port, marked 0: no case's.
hold() {
  guest-helper mark $MARK_BASE 0
  guest-helper hold "$1" "$2" >/tmp/held &
  HOLDER_PID=$!
  tries=0
  until [ -s /tmp/held ] || [ $tries -ge 100 ]; do sleep 0.05; tries=$((tries + 1)); done
}
release() {
  kill -TERM "$HOLDER_PID" && wait "$HOLDER_PID"
  HOLDER_PID=
  rm -f /tmp/held
}

# run NAME WHO TRACE EXIT WAY REASON... -- ARGS...: one run of the CLI. WHO: root, user
# (no privilege) or rawio (a user with CAP_SYS_RAWIO, as setcap gives it). WAY: a piece of
# the -v line naming the way taken ("-": no way was taken). Each REASON must be a piece of
# stderr; a REASON beginning with ! must not be.
run() {
  name=$1 who=$2 trace=$3 want_exit=$4 want_way=$5
  shift 5
  wants=
  while [ "$1" != -- ]; do wants="$wants
$1"; shift; done
  shift
  number=$((number + 1))
  guest-helper mark $MARK_BASE $number
  case $who in
    root) guest-helper as 0 plain $CLI "$@" >/tmp/out 2>/tmp/err ;;
    user) guest-helper as $USER_ID plain $CLI "$@" >/tmp/out 2>/tmp/err ;;
    rawio) guest-helper as $USER_ID rawio $CLI "$@" >/tmp/out 2>/tmp/err ;;
  esac
  code=$?
  check "$name" "$trace" "$want_exit" "$want_way" "$wants"
}

# check NAME TRACE EXIT WAY WANTS: judges the run whose output is in /tmp/out and /tmp/err.
check() {
  verdict=PASS
  [ "$code" = "$3" ] || verdict=FAIL
  way=$(sed -n 's/^zelvok-jtag-cli: LPT[12]: //p' /tmp/err)
  if [ "$4" = - ]; then [ -z "$way" ] || verdict=FAIL; else
    case $way in *"$4"*) ;; *) verdict=FAIL ;; esac
  fi
  saved_ifs=$IFS
  IFS='
'
  for want in $5; do
    case $want in
      !*) grep -qF -- "${want#!}" /tmp/err /tmp/out && verdict=FAIL ;;
      *) grep -qF -- "$want" /tmp/err /tmp/out || verdict=FAIL ;;
    esac
  done
  IFS=$saved_ifs
  # Every run gives the port back: the kernel names no holder but the one the case started.
  if [ -z "$HOLDER_PID" ] && [ -e /dev/parport0 ]; then
    for active in $PARPORT/parport*/devices/active; do
      [ "$(cat "$active")" = none ] || verdict=FAIL
    done
  fi
  reason=$(grep -v '^zelvok-jtag-cli: LPT[12]: ' /tmp/err | head -n 1)
  [ -n "$reason" ] || reason=$(head -n 1 /tmp/out)
  echo "result|$number|$verdict|$1|${way:--}|$code|$reason"
  echo "trace|$number|$2"
  if [ $verdict = PASS ]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    sed 's/^/  stderr: /' /tmp/err
  fi
}

STUCK="IDCODE FFFFFFFF means TDO is stuck"
GROUP="permission missing: join the lp group"
LEFT="which is reached only by claiming that device"
BUSY0="port busy: ppdev0 holds it (another program, through ppdev)"

# --- the three ways, as root and as a user --------------------------------------------------
run "claimed, direct data path: root" root claimed 1 \
  "/dev/parport0 claimed, base $P0 from $PARPORT/parport0/base-addr, direct I/O (inb/outb, ioperm)" \
  "detect: no CPU on LPT1 ($P0): $STUCK" -- -v detect
run "claimed LPT2, direct data path: root" root claimed 1 \
  "/dev/parport1 claimed, base $P1 from $PARPORT/parport1/base-addr, direct I/O" \
  "detect: no CPU on LPT2 ($P1): $STUCK" -- -v --port lpt2 detect
chmod 666 /dev/parport0
run "claimed, ioctls: user, node 666" user claimed 1 \
  "data through ppdev ioctls (ioperm on $(range_of "$P0") refused: Operation not permitted)" \
  "detect: no CPU on LPT1 ($P0): $STUCK" -- -v detect
run "claimed, direct data path: user with CAP_SYS_RAWIO" rawio claimed 1 \
  "base $P0 from $PARPORT/parport0/base-addr, direct I/O (inb/outb, ioperm)" \
  "detect: no CPU on LPT1 ($P0): $STUCK" -- -v detect
chmod 600 /dev/parport0
run "no permission: user, node 600" user untouched 1 - \
  "cannot open /dev/parport0: Permission denied; $GROUP" \
  "no direct I/O to ports $(range_of "$P0"): the kernel has them as its port /dev/parport0 (LPT1), $LEFT" \
  -- -v detect
run "no permission, CAP_SYS_RAWIO: not driven beside its device" rawio untouched 1 - \
  "cannot open /dev/parport0: Permission denied; $GROUP" "$LEFT" -- -v detect

# --- another program holds the port ---------------------------------------------------------
chmod 666 /dev/parport0
hold exclusive /dev/parport0
run "held exclusively: root" root untouched 1 - \
  "cannot claim /dev/parport0: No such device or address; $BUSY0" "!direct I/O" -- -v detect
run "held exclusively: user" user untouched 1 - "$BUSY0" "!port missing" "!direct I/O" \
  -- -v detect
run "held exclusively: --list-ports" root untouched 0 - \
  "LPT1  /dev/parport0  base $P0  busy: /dev/parport0 is claimed; $BUSY0" -- --list-ports
release
hold claim /dev/parport0
run "claimed without our lock: root, claim bounded" root untouched 1 - \
  "cannot claim /dev/parport0 within 3 s; $BUSY0" "!direct I/O" -- -v detect
# The wait in the claim, broken off by a stop: exit 128 + n, and no other way tried.
for signal in INT TERM; do
  number=$((number + 1))
  guest-helper mark $MARK_BASE $number
  guest-helper as 0 plain $CLI -v detect >/tmp/out 2>/tmp/err &
  cli=$!
  tries=0
  until [ "$(cat /proc/$cli/wchan 2>/dev/null)" = parport_claim_or_block ] ||
    [ $tries -ge 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  kill -$signal $cli
  wait $cli
  code=$?
  check "claimed without our lock: SIG$signal during the claim" untouched \
    $((128 + $(kill -l $signal))) - "cannot claim /dev/parport0: Interrupted system call; \
stopped while waiting for the port, which ppdev0 holds
!direct I/O"
done
run "claimed without our lock: --list-ports" root untouched 0 - \
  "LPT1  /dev/parport0  base $P0  busy: /dev/parport0 is claimed; $BUSY0" -- --list-ports
release
hold lock /dev/parport0
run "locked by another instance" root untouched 1 - \
  "cannot lock /dev/parport0: Resource temporarily unavailable; port busy" "!direct I/O" \
  -- -v detect
release

# --- direct I/O without ppdev ---------------------------------------------------------------
rmmod ppdev
run "direct I/O, no ppdev: root" root direct 1 \
  "direct I/O (inb/outb) on $(range_of "$P0") (base from $PARPORT/parport0/base-addr), port not claimed through ppdev" \
  "detect: no CPU on LPT1 ($P0): $STUCK" -- -v detect
run "direct I/O LPT2, no ppdev: root" root direct 1 \
  "direct I/O (inb/outb) on $(range_of "$P1") (base from $PARPORT/parport1/base-addr)" \
  "detect: no CPU on LPT2 ($P1): $STUCK" -- -v --port lpt2 detect
run "direct I/O, no ppdev: user" user untouched 1 - \
  "port missing: load the ppdev module" \
  "cannot get direct I/O to ports $(range_of "$P0"): Operation not permitted; permission missing: direct I/O needs root or CAP_SYS_RAWIO" \
  -- -v detect
run "no ppdev: --list-ports" root untouched 0 - \
  "LPT1  /dev/parport0  base $P0  missing: cannot open /dev/parport0: No such file or directory" \
  -- --list-ports

number=$((number + 1))
guest-helper mark $MARK_BASE $number  # the end of the last case's trace
echo "guest: $passed passed, $failed failed"
poweroff -f
