#!/usr/bin/env bash
# Runs the agent on the simulated BMC and shows what it does, in one command:
# installs what is missing (scripts/setup.sh), configures and builds, stages the
# installation into a local root with "cmake --install", starts the simulated BMC
# with imbd, cimserver, snmptrapd (on a loopback address of its own) and selwatch
# for that root, and shows the BMC through /dev/imb, an event added to its SEL
# arriving as a Platform Event Trap decoded by FreeIPMI's ipmi-pet, the same BMC
# over its LAN port, the inventory and performance counters through a CIM
# client, and a BMC LAN setting changed through that client. Everything it started is stopped when it ends, also on failure or
# Ctrl-C, unless --keep is given.
#
#   scripts/demo.sh [--build-dir DIR] [--root DIR] [--no-build] [--keep]
#   scripts/demo.sh --stop [--build-dir DIR] [--root DIR]
#
#   --build-dir DIR  build tree (default: build, shared with scripts/test.sh)
#   --root DIR       installation root to stage into (default: BUILD_DIR/demo-root;
#                    cleared first)
#   --no-build       use the build tree as it is (no set-up, configure or build)
#   --keep           leave the services running and print how to reach and stop them
#   --stop           stop the services a "--keep" run left for that root
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/.." && pwd)
bmcsim=$repo/scripts/bmcsim.sh

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
die() { echo "demo: $*" >&2; exit 1; }
step() { printf '\n== %s\n' "$*"; }
note() { printf '   %s\n' "$*"; }

build_dir=$repo/build root='' build=1 keep=0 stop_only=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) [[ $# -ge 2 ]] || usage; build_dir=$2; shift 2 ;;
    --root) [[ $# -ge 2 ]] || usage; root=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --keep) keep=1; shift ;;
    --stop) stop_only=1; shift ;;
    -h|--help) usage ;;
    *) echo "demo: unknown argument: $1" >&2; usage ;;
  esac
done
[[ $build_dir == /* ]] || build_dir=$(pwd)/$build_dir
root=${root:-$build_dir/demo-root}
[[ $root == /* ]] || root=$(pwd)/$root
[[ $root != / ]] || die "refusing to use / as the demo root"
run=$root/run/demo
prefix=/usr/local
sbin=$root$prefix/sbin

# ---------------------------------------------------------------- services

# Is PID alive and running the program NAME? Guards against signalling a reused pid.
alive() {
  local pid=$1 name=$2
  [[ -n $pid && -r /proc/$pid/cmdline ]] || return 1
  tr '\0' ' ' </proc/"$pid"/cmdline | grep -q -- "$name"
}

# stop_service NAME [REPEAT]: stops the process of run/demo/NAME.pid. With
# REPEAT the signal is sent again every second (selwatch lingers up to 10
# seconds after one stop signal; a second one cuts that short).
stop_service() {
  local name=$1 repeat=${2:-0} file=$run/$1.pid pid
  [[ -f $file ]] || return 0
  pid=$(cat "$file")
  if alive "$pid" "$name"; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 150); do
      alive "$pid" "$name" || break
      if ((repeat && i % 10 == 0)); then kill -TERM "$pid" 2>/dev/null || true; fi
      sleep 0.1
    done
    if alive "$pid" "$name"; then kill -KILL "$pid" 2>/dev/null || true; fi
  fi
  rm -f "$file"
}

stop_all() {
  stop_service selwatch 1
  stop_service snmptrapd
  stop_service cimserver
  if [[ -d $root/run/bmcsim ]]; then "$bmcsim" stop "$root" || true; fi
}

if ((stop_only)); then
  stop_all
  echo "demo: stopped the services of $root"
  exit 0
fi

cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if ((keep)) && ((rc == 0)); then return; fi
  stop_all 2>/dev/null
  ((rc == 0)) || echo "demo: failed (exit $rc); logs were in $root/run" >&2
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---------------------------------------------------------------- build and stage

if ((build)); then
  step "Set-up, configure and build ($build_dir)"
  "$repo/scripts/setup.sh"
  mkdir -p "$build_dir"
  note "configuring"
  cmake -S "$repo" -B "$build_dir" -DMGMT_WERROR=ON >"$build_dir/demo-configure.log" 2>&1 ||
    { tail -20 "$build_dir/demo-configure.log" >&2; die "configure failed"; }
  note "building with $(nproc) jobs (the first build takes several minutes; log: $build_dir/demo-build.log)"
  # Every tenth percent of the build as a progress line; the whole output goes to the log.
  cmake --build "$build_dir" -j "$(nproc)" 2>&1 | tee "$build_dir/demo-build.log" |
    awk -v last=-1 'match($0, /^\[ *[0-9]+%\]/) {
        p = substr($0, 2, RLENGTH - 3) + 0
        if (int(p / 10) > last) { last = int(p / 10); printf "   build %3d%%\n", p; fflush() }
      }' ||
    { grep -m 20 -E 'error|Error' "$build_dir/demo-build.log" >&2 || true; die "build failed"; }
fi
[[ -f $build_dir/CMakeCache.txt ]] || die "no build in $build_dir (leave out --no-build)"

step "Staging the installation into $root"
# A --keep run may still be serving this root: stop it before replacing its files.
stop_all 2>/dev/null
rm -rf "$root"
mkdir -p "$root"
DESTDIR=$root cmake --install "$build_dir" --prefix "$prefix" >"$build_dir/demo-install.log" 2>&1 ||
  { tail -20 "$build_dir/demo-install.log" >&2; die "cmake --install failed"; }
mkdir -p "$run"
# The staged files, the simulated BMC's /dev/imb and the demo's run files live in
# the root; what the providers inventory (/proc, /sys) is this machine's own.
ln -s /proc "$root/proc"
ln -s /sys "$root/sys"
# selwatch runs /bin/date (through the root) for the time fields of its traps.
mkdir -p "$root/bin"
ln -s /bin/date "$root/bin/date"
for f in sbin/imbd sbin/imbraw sbin/cimserver sbin/cimuser lib/mgmtagent/providers/libPerfCounters.so \
         share/mgmtagent/cimom/cimserver.conf share/mgmtagent/mof/classes \
         share/mgmtagent/hmon/selwatch/selwatch share/mgmtagent/agentconf/trap.conf \
         share/mgmtagent/mibs/MGMTAGENT-PET-MIB.txt; do
  [[ -e $root$prefix/$f ]] || die "not installed: $prefix/$f (is the build complete?)"
done
(cd "$root" && find . -path ./run -prune -o -path ./proc -prune -o -path ./sys -prune -o -type f -print | grep -v '/include/' | sort | sed 's|^\.|   |')

# The staged programs run against the staged tree: MGMTAGENT_ROOT puts every path
# they open below it, and the loader finds the staged shared libraries.
export MGMTAGENT_ROOT=$root
export LD_LIBRARY_PATH=$root$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

# ---------------------------------------------------------------- start

step "Starting the simulated BMC (ipmi_sim) and imbd"
bmcsim_logs() {
  local log
  for log in "$root"/run/bmcsim/*.log; do
    if [[ -s $log ]]; then echo "--- $log" >&2; tail -n 20 "$log" >&2; fi
  done
}
# The simulator's ports are picked at random among those free a moment before;
# another program may take one first, so a failed start is tried again.
for attempt in 1 2 3; do
  "$bmcsim" start "$root" --imbd "$sbin/imbd" >"$run/bmcsim.ports" && break
  if ((attempt == 3)); then bmcsim_logs; die "the simulated BMC did not start"; fi
  "$bmcsim" stop "$root" || true
  note "the simulated BMC did not start; trying again on other ports"
done
# shellcheck source=/dev/null
source "$run/bmcsim.ports"
note "ipmi_sim: VM port $VM_PORT, LAN port $LAN_PORT, console $CONSOLE_PORT"
note "imbd:     $root/dev/imb -> vm:127.0.0.1:$VM_PORT"

step "Starting cimserver"
user=demo
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$password" | "$sbin/cimuser" add "$user" >/dev/null ||
  die "cimuser could not add the demo user"
# The port file exists before the server starts, so reading it never races
# with the redirection in the background child.
: >"$run/cimserver.port"
# An interrupt between starting the server and recording its pid would leave it
# running: hold signals back until the pid file is written.
pending_signal=''
trap 'pending_signal=130' INT
trap 'pending_signal=143' TERM
"$sbin/cimserver" --port 0 --print-port \
  --classes "$prefix/share/mgmtagent/mof/classes" \
  --registrations "$prefix/share/mgmtagent/mof/registrations" \
  --modules "$prefix/lib/mgmtagent/providers" \
  >"$run/cimserver.port" 2>"$run/cimserver.log" </dev/null &
echo $! >"$run/cimserver.pid"
trap 'exit 130' INT
trap 'exit 143' TERM
[[ -z $pending_signal ]] || exit "$pending_signal"
cim_port=
for _ in $(seq 100); do
  cim_port=$(head -n 1 "$run/cimserver.port")
  [[ -n $cim_port ]] && break
  alive "$(cat "$run/cimserver.pid")" cimserver || break
  sleep 0.1
done
[[ $cim_port =~ ^[0-9]+$ ]] || { cat "$run/cimserver.log" >&2; die "cimserver did not start"; }
note "cimserver: http://127.0.0.1:$cim_port (user \"$user\", added with cimuser)"

step "Starting snmptrapd and selwatch"
# snmptrapd receives on port 162 of a loopback address of its own, picked at
# random among those where the port is free; selwatch sends there (trap.conf).
trap_conf=$root$prefix/share/mgmtagent/agentconf/trap.conf
mibs=$root$prefix/share/mgmtagent/mibs
printf 'authCommunity log tarpon\n' >"$run/snmptrapd.conf"
: >"$run/snmptrapd.log"
trap_addr=
for attempt in 1 2 3 4 5; do
  addr=127.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
  [[ -z $(ss -Hlun "src $addr:162" 2>/dev/null) ]] || continue
  pending_signal=''
  trap 'pending_signal=130' INT
  trap 'pending_signal=143' TERM
  snmptrapd -f -Lf "$run/snmptrapd.log" -C -c "$run/snmptrapd.conf" -n \
    -M "$mibs" -m MGMTAGENT-PET-MIB "udp:$addr:162" </dev/null >/dev/null 2>&1 &
  echo $! >"$run/snmptrapd.pid"
  trap 'exit 130' INT
  trap 'exit 143' TERM
  [[ -z $pending_signal ]] || exit "$pending_signal"
  for _ in $(seq 50); do
    grep -q 'NET-SNMP version' "$run/snmptrapd.log" && break
    alive "$(cat "$run/snmptrapd.pid")" snmptrapd || break
    sleep 0.1
  done
  if alive "$(cat "$run/snmptrapd.pid")" snmptrapd; then trap_addr=$addr; break; fi
  rm -f "$run/snmptrapd.pid"
done
[[ -n $trap_addr ]] || { cat "$run/snmptrapd.log" >&2; die "snmptrapd did not start"; }
printf '\ntrapsink %s\n' "$trap_addr" >>"$trap_conf"
note "snmptrapd: udp:$trap_addr:162, community \"tarpon\", log $run/snmptrapd.log"
note "trap.conf: $(grep -v '^#' "$trap_conf" | grep trapsink)"

# The demo's event is a critical over-temperature: should ipmi.conf ask for a
# shutdown, wall and poweroff are stand-ins that only write a line.
mkdir -p "$run/standins" "$run/selwatch"
for cmd in wall poweroff; do
  printf '#!/bin/sh\necho "%s $*" >>%q\n' "$cmd" "$run/standins.log" >"$run/standins/$cmd"
  chmod 755 "$run/standins/$cmd"
done
selwatch=$root$prefix/share/mgmtagent/hmon/selwatch/selwatch
pending_signal=''
trap 'pending_signal=130' INT
trap 'pending_signal=143' TERM
# Its working directory holds event.idx, the SEL position it keeps.
(cd "$run/selwatch" && PATH=$run/standins:$PATH exec "$selwatch") \
  </dev/null >/dev/null 2>"$run/selwatch.log" &
echo $! >"$run/selwatch.pid"
trap 'exit 130' INT
trap 'exit 143' TERM
[[ -z $pending_signal ]] || exit "$pending_signal"
note "selwatch:  $prefix/share/mgmtagent/hmon/selwatch/selwatch (pid $(cat "$run/selwatch.pid")), working directory $run/selwatch"

# traps_received: how many traps snmptrapd has logged.
traps_received() { grep -c 'Enterprise Specific Trap' "$run/snmptrapd.log" || true; }
# wait_traps N: waits until N traps have arrived (selwatch polls at once when
# it starts, then every 30 seconds, or at once on SIGUSR1).
wait_traps() {
  local n=$1
  for _ in $(seq 300); do
    (($(traps_received) >= n)) && return 0
    alive "$(cat "$run/selwatch.pid")" selwatch || break
    sleep 0.1
  done
  sed 's/^/   selwatch: /' "$run/selwatch.log" >&2
  die "expected $n traps at $trap_addr, got $(traps_received)"
}
# show_trap N: the N-th trap as snmptrapd logged it, and decoded by ipmi-pet
# with the BMC's sensor names read over its LAN port.
pet=(ipmi-pet -D LAN_2_0 -h "127.0.0.1:$LAN_PORT" -u admin -p password -I 3 -W opensesspriv
     --quiet-cache --sdr-cache-directory="$run/sdr-cache" --output-event-severity -v)
mkdir -p "$run/sdr-cache" && chmod 700 "$run/sdr-cache"
show_trap() {
  local n=$1 record specific hex
  record=$(awk -v n="$n" '/TRAP, SNMP v1/ { k++ } k == n' "$run/snmptrapd.log")
  sed 's/^[[:space:]]*/     /' <<<"$record"
  specific=$(sed -n 's/.*Enterprise Specific Trap (\([0-9]*\)).*/\1/p' <<<"$record")
  hex=$(tr '\n' ' ' <<<"$record" | sed -n 's/.*Hex-STRING: \([0-9A-Fa-f ]*\).*/\1/p')
  echo "   \$ ipmi-pet -h 127.0.0.1:$LAN_PORT ... $specific <the $(wc -w <<<"$hex")-byte event block>"
  "${pet[@]}" "$specific" $hex 2>&1 | sed 's/^/     /'
}

# ---------------------------------------------------------------- show

# imb NETFN CMD [DATA...]: one request through /dev/imb with imbraw; the answer
# lands in CC (completion code) and RESP (response bytes, hex).
CC='' RESP=()
imb() {
  local out rc=0
  out=$("$sbin/imbraw" "$@") || rc=$?
  ((rc == 0 || rc == 3)) || { bmcsim_logs; die "imbraw $* failed (exit $rc)"; }
  CC=$(sed -n 's/^completion code: 0x//p' <<<"$out")
  read -r -a RESP <<<"$(sed -n 's/^response ([0-9]* bytes)://p' <<<"$out")"
}

hexle() { local v=0 i; for ((i = $# ; i >= 1; i--)); do v=$((v * 256 + 0x${!i})); done; echo $v; }

sensor_type() {
  case $((0x$1)) in
    1) echo temperature ;; 2) echo voltage ;; 4) echo fan ;; 7) echo processor ;;
    8) echo "power supply" ;; 12) echo memory ;; 16) echo "event logging" ;;
    18) echo "system event" ;; 35) echo watchdog ;; *) echo "type 0x$1" ;;
  esac
}

# Prints one SEL record (16 bytes, hex) as a line.
print_sel_record() {
  local r=("$@") id ts when dir
  id=$(hexle "${r[0]}" "${r[1]}")
  if [[ ${r[2]} != 02 ]]; then
    note "$(printf '#%-4d record type 0x%s: %s' "$id" "${r[2]}" "${r[*]:3}")"
    return
  fi
  ts=$(hexle "${r[3]}" "${r[4]}" "${r[5]}" "${r[6]}")
  # Times below 0x20000000 count from the BMC's start (its clock was never set).
  if ((ts < 0x20000000)); then when=$(printf 'pre-init +%-8s' "${ts}s")
  else when=$(date -u -d "@$ts" '+%Y-%m-%d %H:%M:%S'); fi
  dir=asserted
  (((0x${r[12]} & 0x80) == 0)) || dir=deasserted
  note "$(printf '#%-4d %s  generator 0x%s  %s sensor 0x%s  event type 0x%02x %s  data %s %s %s' \
    "$id" "$when" "${r[7]}" "$(sensor_type "${r[10]}")" "${r[11]}" $((0x${r[12]} & 0x7f)) \
    "$dir" "${r[13]}" "${r[14]}" "${r[15]}")"
}

# Walks the SEL from the first record and prints each.
walk_sel() {
  local id=0 next n=0
  while ((id != 0xFFFF && n < 256)); do
    imb 0a 43 00 00 "$(printf %02x $((id & 255)))" "$(printf %02x $((id >> 8)))" 00 ff
    [[ $CC == 00 ]] || { note "(Get SEL Entry: completion code 0x$CC)"; break; }
    next=$(hexle "${RESP[0]}" "${RESP[1]}")
    print_sel_record "${RESP[@]:2:16}"
    id=$next n=$((n + 1))
  done
}

step "The BMC through /dev/imb (imbraw, the IMB driver interface, imbd)"
echo "   \$ imbraw 06 01     # Get Device ID"
imb 06 01
[[ $CC == 00 && ${#RESP[@]} -ge 11 ]] || die "Get Device ID: completion code 0x$CC"
note "raw answer:        ${RESP[*]}"
note "$(printf 'device id:         0x%s, revision %d%s' "${RESP[0]}" $((0x${RESP[1]} & 15)) \
  "$( (((0x${RESP[1]} & 0x80) == 0)) || echo ', provides device SDRs')")"
note "$(printf 'firmware:          %d.%02x' $((0x${RESP[2]} & 0x7f)) $((0x${RESP[3]})))"
note "$(printf 'IPMI version:      %d.%d' $((0x${RESP[4]} & 15)) $((0x${RESP[4]} >> 4)))"
note "$(printf 'manufacturer id:   %d (0x%06x)' "$(hexle "${RESP[6]}" "${RESP[7]}" "${RESP[8]}")" \
  "$(hexle "${RESP[6]}" "${RESP[7]}" "${RESP[8]}")")"
note "$(printf 'product id:        0x%04x' "$(hexle "${RESP[9]}" "${RESP[10]}")")"

echo
echo "   \$ imbraw 0a 40     # Get SEL Info"
imb 0a 40
[[ $CC == 00 ]] || die "Get SEL Info: completion code 0x$CC"
sel_entries=$(hexle "${RESP[1]}" "${RESP[2]}")
note "SEL version $((0x${RESP[0]} & 15)).$((0x${RESP[0]} >> 4)), $sel_entries entries:"
walk_sel

step "An event added to the BMC's SEL, read back through /dev/imb"
# The simulator's SEL clock starts at zero: set it to now through /dev/imb, so the
# new record carries a real time stamp.
now=$(date +%s)
set_time=()
for shift in 0 8 16 24; do set_time+=("$(printf %02x $(((now >> shift) & 255)))"); done
echo "   \$ imbraw 0a 49 ${set_time[*]}     # Set SEL Time to $(date -u -d "@$now" '+%Y-%m-%d %H:%M:%S') UTC"
imb 0a 49 "${set_time[@]}"
note "completion code 0x$CC"
# CPU1 Temp (sensor 1) crossing its upper critical threshold going high:
# reading 0x5a (90 C), threshold 0x55 (85 C).
event='sel_add 0x20 0x02 0 0 0 0 0x20 0 0x04 0x01 0x01 0x01 0x59 0x5a 0x55'
echo "   \$ bmcsim.sh cmd ROOT '$event'"
added=$("$bmcsim" cmd "$root" "$event")
note "simulator: $(tr '\n' ' ' <<<"$added")"
new_id=$(sed -n 's/.*Added record \([0-9]*\).*/\1/p' <<<"$added" | head -n 1)
[[ -n $new_id ]] || die "the simulator did not add the record"
lo=$(printf %02x $((new_id & 255))) hi=$(printf %02x $((new_id >> 8)))
echo "   \$ imbraw 0a 43 00 00 $lo $hi 00 ff     # Get SEL Entry $new_id"
imb 0a 43 00 00 "$lo" "$hi" 00 ff
[[ $CC == 00 ]] || die "Get SEL Entry $new_id: completion code 0x$CC"
note "raw answer: ${RESP[*]}"
print_sel_record "${RESP[@]:2:16}"

step "The event as a Platform Event Trap: selwatch -> snmptrapd, decoded by ipmi-pet"
# The first poll, at selwatch's start, sent the events already in the SEL.
wait_traps "$sel_entries"
note "at its start selwatch sent the $sel_entries events that were in the SEL; ipmi-pet reads them as:"
for ((i = 1; i <= sel_entries; i++)); do
  record=$(awk -v n="$i" '/TRAP, SNMP v1/ { k++ } k == n' "$run/snmptrapd.log")
  specific=$(sed -n 's/.*Enterprise Specific Trap (\([0-9]*\)).*/\1/p' <<<"$record")
  hex=$(tr '\n' ' ' <<<"$record" | sed -n 's/.*Hex-STRING: \([0-9A-Fa-f ]*\).*/\1/p')
  "${pet[@]}" --no-header-output "$specific" $hex 2>&1 | sed 's/^/     /'
done
echo "   \$ kill -USR1 $(cat "$run/selwatch.pid")     # selwatch: poll the SEL now, not in up to 30 seconds"
kill -USR1 "$(cat "$run/selwatch.pid")"
wait_traps $((sel_entries + 1))
note "snmptrapd received:"
show_trap $((sel_entries + 1))

step "The same BMC over its LAN port (ipmitool -I lanplus -C 3)"
lan=(ipmitool -I lanplus -C 3 -H 127.0.0.1 -p "$LAN_PORT" -U admin -P password)
echo "   \$ ipmitool -I lanplus -C 3 -H 127.0.0.1 -p $LAN_PORT -U admin -P password mc info"
"${lan[@]}" mc info 2>&1 | sed -n '1,8p' | sed 's/^/   /'
echo "   \$ ipmitool ... sel list"
"${lan[@]}" sel list 2>&1 | sed 's/^/   /'

step "Inventory and performance counters through a CIM client (wbemcli, CIM-XML)"
url="http://$user:$password@127.0.0.1:$cim_port/root/cimv2"
# Shows how many instances a class has and the first ones, one property a line.
show_class() {
  local class=$1 max=$2 out count
  out=$(wbemcli -nl ei "$url:$class" 2>&1) || { note "$out"; die "wbemcli ei $class failed"; }
  count=$(grep -c "^127.0.0.1:$cim_port/root/cimv2:$class\\." <<<"$out" || true)
  echo "   \$ wbemcli -nl ei 'http://$user:***@127.0.0.1:$cim_port/root/cimv2:$class'"
  if ((count > max)); then note "$count instance(s) of $class; the first $max:"
  else note "$count instance(s) of $class:"; fi
  awk -v max="$max" -v props=8 '
    /^$/ { next }
    /^[^-]/ { n++; shown = 0; if (n <= max) print "     " $0; next }
    n <= max && shown < props { print "       " substr($0, 2); shown++ }
    n <= max && shown == props { print "       ..."; shown++ }' <<<"$out"
}
show_class CIM_NetworkAdapter 3
show_class SM_PerfCounters_Memory 1
show_class SM_PerfCounters_Processor 1
show_class SM_PerfCounters_LogicalDisk 1
show_class SM_PerfCounters_NetworkInterface 1

step "A BMC setting changed through the CIM client, applied to the BMC by bmcsetup"
show_class HM_BMCChannelConfiguration 1
echo "   \$ wbemcli mi '...:HM_BMCChannelConfiguration.BMC_Channel=1' 'BMC_GatewayIp=192.0.2.254'"
out=$(wbemcli mi "$url:HM_BMCChannelConfiguration.BMC_Channel=1" 'BMC_GatewayIp=192.0.2.254' 2>&1) ||
  { note "$out"; die "wbemcli mi failed"; }
# bmcsetup runs detached: the BMC has the new value a moment after the answer.
for _ in $(seq 60); do
  gateway=$("${lan[@]}" lan print 1 2>/dev/null | sed -n 's/^Default Gateway IP *: *//p')
  [[ $gateway == 192.0.2.254 ]] && break
  sleep 0.5
done
echo "   \$ ipmitool ... lan print 1"
"${lan[@]}" lan print 1 2>&1 | grep -E '^(IP Address  |Subnet Mask|Default Gateway IP)' | sed 's/^/   /'
[[ $gateway == 192.0.2.254 ]] || die "the BMC did not take the new gateway"

step "Automatic server restart switched on through the CIM client; selwatch arms the BMC watchdog"
settings="$url:HM_IPMIConfiguration.Name=\"The Single Instance\""
echo "   \$ wbemcli mi '...:HM_IPMIConfiguration.Name=\"The Single Instance\"' 'ASR_Enabled=true,ASR_WatchdogTimeOut=600'"
out=$(wbemcli mi "$settings" 'ASR_Enabled=true,ASR_WatchdogTimeOut=600' 2>&1) ||
  { note "$out"; die "wbemcli mi failed"; }
note "ipmi.conf now says:"
sed -n '/^\[Watchdog\]/,/^$/{/^$/!p}' "$root$prefix/share/mgmtagent/hmon/hmconfig/ipmi.conf" | sed 's/^/     /'
# selwatch's watchdog worker reads ipmi.conf every 10 seconds and arms the timer.
for _ in $(seq 60); do
  watchdog=$("${lan[@]}" mc watchdog get 2>/dev/null)
  grep -Eq 'Initial Countdown: +600(\.0)? sec' <<<"$watchdog" && break
  sleep 0.5
done
echo "   \$ ipmitool ... mc watchdog get"
# The simulator answers Get Watchdog Timer with the six-byte short form (no
# running flag, no present countdown): ipmitool's "Timer Is" and "Present
# Countdown" lines mean nothing there and are left out.
grep -E '^(Watchdog Timer Use|Watchdog Timer Action|Initial Countdown)' <<<"$watchdog" | sed 's/^/   /'
grep -Eq 'Initial Countdown: +600(\.0)? sec' <<<"$watchdog" || die "selwatch did not arm the BMC watchdog"
note "selwatch feeds it every 10 seconds and disarms it when it stops"

step "Done"
if ((keep)); then
  note "still running for $root:"
  note "  /dev/imb:  MGMTAGENT_ROOT=$root $sbin/imbraw 06 01"
  note "  LAN:       ipmitool -I lanplus -C 3 -H 127.0.0.1 -p $LAN_PORT -U admin -P password sel list"
  note "  CIM:       wbemcli ei '$url:CIM_NetworkAdapter'"
  note "  traps:     tail -f $run/snmptrapd.log   (add an event: $bmcsim cmd $root '$event')"
  note "stop them with: $0 --stop --root $root"
else
  note "stopping selwatch, snmptrapd, cimserver, imbd and the simulated BMC"
fi
