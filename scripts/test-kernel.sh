#!/usr/bin/env bash
# The port layer against a real Linux kernel: Debian's own kernel boots in QEMU (software
# emulation, no network) with two ISA parallel ports, loads parport, parport_pc and ppdev, and
# tests/kernel/guest.sh runs zelvok-jtag-cli there in every way it can reach a port. QEMU's
# port trace then shows, per case, what reached the ports' registers.
#   scripts/test-kernel.sh
# Installs what it needs when run as root (otherwise prints the one apt-get line). Builds the
# command-line program alone in build-kernel/ (ZELVOK_KERNEL_BUILD overrides). Runs under
# software emulation (TCG), which every machine has; ZELVOK_KERNEL_ACCEL=kvm:tcg tries KVM
# first. Ends with one line "kernel: N passed, N failed"; exit 0 only when none failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
build=${ZELVOK_KERNEL_BUILD:-$root/build-kernel}
accel=${ZELVOK_KERNEL_ACCEL:-tcg}
# Time the guest is given: far more than it needs under software emulation on two cores.
guest_limit=180
packages=(qemu-system-x86 linux-image-amd64 busybox-static g++ cmake ninja-build cpio)
modules=(kernel/drivers/parport/parport.ko kernel/drivers/parport/parport_pc.ko
  kernel/drivers/char/ppdev.ko)

# INITRD=No: the guest boots from an initramfs of its own; the host's is not needed.
INITRD=No zelvok_install_missing --no-recommends "${packages[@]}" || exit 1

# The kernel linux-image-amd64 stands for, and its modules.
kernel=$(dpkg-query -W -f='${Depends}' linux-image-amd64 | sed -n 's/^linux-image-\([^ ,]*\).*/\1/p')
vmlinuz=/boot/vmlinuz-$kernel
[ -r "$vmlinuz" ] || { echo "test-kernel: cannot read $vmlinuz" >&2; exit 1; }

# The command-line program alone: no window, no tests, no benchmarks.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELVOK_BUILD_GUI=OFF -DZELVOK_BUILD_TESTS=OFF -DZELVOK_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target zelvok-jtag-cli
g++ -std=c++20 -O2 -Wall -Wextra -static -o "$build/guest-helper" \
  "$root/tests/kernel/guest_helper.cpp"

# The initramfs: busybox, the modules, the program with its libraries, the helper, the script.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root
mkdir -p "$stage/bin" "$stage/lib/modules" "$stage/proc" "$stage/sys" "$stage/dev"
cp /bin/busybox "$build/guest-helper" "$stage/bin/"
strip -o "$stage/bin/zelvok-jtag-cli" "$build/bin/zelvok-jtag-cli"
for module in "${modules[@]}"; do cp "/lib/modules/$kernel/$module" "$stage/lib/modules/"; done
for library in $(ldd "$build/bin/zelvok-jtag-cli" | grep -o '/[^ ]*'); do
  mkdir -p "$stage$(dirname "$library")"
  cp -L "$library" "$stage$library"
done
cp "$root/tests/kernel/guest.sh" "$stage/init"
chmod 755 "$stage/init"
(cd "$stage" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

# Two ISA ports, as a PC's LPT1 and LPT2; nothing behind either. The trace names the register
# by its offset only, so the guest marks each case with a write to a register no cable uses.
started=$SECONDS
timeout "$guest_limit" qemu-system-x86_64 -machine accel="$accel" -m 256 -smp 1 -nographic \
  -no-reboot -nic none -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 quiet loglevel=1 panic=-1" \
  -chardev null,id=lpt1 -device isa-parallel,chardev=lpt1,iobase=0x378,irq=7 \
  -chardev null,id=lpt2 -device isa-parallel,chardev=lpt2,iobase=0x278,irq=5 \
  -trace 'parallel_ioport_*',file="$work/trace.log" </dev/null >"$work/console.log" 2>&1 || true
echo "guest ran $((SECONDS - started)) s"
tr -d '\r' <"$work/console.log" >"$work/guest.log"

# Per case, from the trace: data register writes, the last one, and control register accesses
# before and after the first data write. A claimed way may find the kernel's own control
# writes of the claim before its first data write, nothing after it; direct I/O, none at all;
# a case that reached no port, no access at all.
awk -F'|' '
  function hex(text,   i, value) {
    value = 0
    text = tolower(substr(text, 3))
    for (i = 1; i <= length(text); i++)
      value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return value
  }
  FILENAME == ARGV[1] && $1 == "trace" { kind[$2] = $3; next }
  FILENAME == ARGV[1] { next }
  /parallel_ioport/ {
    fields = split($0, f, " ")
    for (i = 1; i < fields; i++) {
      if (f[i] == "addr") addr = hex(f[i + 1])
      if (f[i] == "val") val = f[i + 1]
    }
    write = $0 ~ /parallel_ioport_write/
    if (write && addr == 4) { section = hex(val); next }
    if (section == "") next
    if (addr == 0 && write) { writes[section]++; last[section] = val }
    else if (addr == 2 && writes[section] == 0) before[section]++
    else if (addr == 2) after[section]++
    else if (addr != 1) other[section]++
    if (addr == 1) reads[section]++
  }
  END {
    for (n = 1; n in kind; n++) {
      k = kind[n]; ok = 1
      if (k == "untouched") ok = writes[n] == 0 && before[n] + after[n] + reads[n] + other[n] == 0
      else ok = writes[n] > 0 && last[n] == "0x00" && after[n] + other[n] == 0 &&
                (k == "claimed" || before[n] == 0)
      printf "trace|%d|%s|%s|%d data writes, last %s, status reads %d, control before/after %d/%d\n", \
        n, ok ? "PASS" : "FAIL", k, writes[n], n in last ? last[n] : "-", reads[n], before[n], after[n]
    }
  }' "$work/guest.log" "$work/trace.log" >"$work/trace-checks.log"

grep -v '^result|\|^trace|' "$work/guest.log" | grep -v '^$' | sed 's/^/  | /' | tail -n 40
echo
printf '%-3s %-5s %-58s %-6s %s\n' "#" "" "case" "exit" "way taken / reason"
while IFS='|' read -r _ n verdict name way code reason; do
  printf '%-3s %-5s %-58s %-6s %s\n' "$n" "$verdict" "$name" "$code" "$way"
  printf '%-3s %-5s %-58s %-6s %s\n' "" "" "" "" "$reason"
done < <(grep '^result|' "$work/guest.log")
echo
while IFS='|' read -r _ n verdict kind detail; do
  printf 'trace %-3s %-5s %-10s %s\n' "$n" "$verdict" "$kind" "$detail"
done <"$work/trace-checks.log"

guest_line=$(grep -E '^guest: [0-9]+ passed, [0-9]+ failed$' "$work/guest.log" || true)
echo "${guest_line:-guest: no result line (it did not finish within $guest_limit s)}"
passed=$(grep -c '^result|[0-9]*|PASS' "$work/guest.log" || true)
failed=$(grep -c '^result|[0-9]*|FAIL' "$work/guest.log" || true)
passed=$((passed + $(grep -c '|PASS|' "$work/trace-checks.log" || true)))
failed=$((failed + $(grep -c '|FAIL|' "$work/trace-checks.log" || true)))
[ -n "$guest_line" ] || failed=$((failed + 1))
echo "kernel: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
