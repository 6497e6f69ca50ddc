#!/bin/sh
# Reads the DLL's registry entries back with the platform's own reg.exe, in the
# registry view of the DLL's bitness (reg.exe started by name is the 32-bit
# one, whose view of HKEY_CLASSES_ROOT\CLSID is not the 64-bit DLL's: /reg:64
# asks for the 64-bit view).
#
#   registry_keys.sh <wine_run.sh> <prefix> <32|64> registered|unregistered
#
# registered: every key and value that registration writes, with its data;
# unregistered: none of them left, the CLSID key itself still there.
run=$1 prefix=$2 view=/reg:$3 state=$4
failures=0
clsid='{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}'
libid='{6F1B5C2E-9A47-4D3B-8E21-5C07A93D61F4}'
iid='{DB8CBF1A-D6D3-11D4-AA51-00A024EE30BD}'
system=win$3

# query_value <key> <value name, or "" for the default> -> the data, or nothing
query_value() {
  key=$1 name=$2
  if [ -z "$name" ]; then
    out=$(sh "$run" "$prefix" reg.exe query "HKCR\\$key" /ve "$view" 2>/dev/null)
  else
    out=$(sh "$run" "$prefix" reg.exe query "HKCR\\$key" /v "$name" "$view" 2>/dev/null)
  fi
  printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^ *[^ ].*  *REG_SZ  *//p' | head -n 1
}
key_exists() {
  sh "$run" "$prefix" reg.exe query "HKCR\\$1" "$view" >/dev/null 2>&1
}
fail() {
  echo "registry_keys: $*"
  failures=$((failures + 1))
}
# expect <key> <value name> <data>; data "*X" means "ends with X"
expect() {
  got=$(query_value "$1" "$2")
  case $3 in
    \**) case $got in *"${3#?}") ;; *) fail "HKCR\\$1 [$2]: '$got', expected ending '${3#?}'" ;; esac ;;
    *) [ "$got" = "$3" ] || fail "HKCR\\$1 [$2]: '$got', expected '$3'" ;;
  esac
}

if [ "$state" = registered ]; then
  expect 'Instr.Quillform.1' '' 'Instrument COM I/O Quillform Class'
  expect 'Instr.Quillform.1\CLSID' '' "$clsid"
  expect 'Instr.Quillform' '' '488.2-Style Formatted I/O Class'
  expect 'Instr.Quillform\CLSID' '' "$clsid"
  expect 'Instr.Quillform\CurVer' '' 'Instr.Quillform.1'
  expect "CLSID\\$clsid" '' 'Instrument COM I/O Quillform Class'
  expect "CLSID\\$clsid\\ProgID" '' 'Instr.Quillform.1'
  expect "CLSID\\$clsid\\VersionIndependentProgID" '' 'Instr.Quillform'
  key_exists "CLSID\\$clsid\\Programmable" || fail "HKCR\\CLSID\\$clsid\\Programmable is missing"
  expect "CLSID\\$clsid\\InprocServer32" '' '*\Quillform.dll'
  expect "CLSID\\$clsid\\InprocServer32" ThreadingModel 'Both'
  expect "TypeLib\\$libid\\1.0" '' 'Instrument COM 488.2 Formatted I/O 1.0'
  expect "TypeLib\\$libid\\1.0\\409\\$system" '' '*\Quillform.dll'
elif [ "$state" = unregistered ]; then
  for key in 'Instr.Quillform.1' 'Instr.Quillform' "CLSID\\$clsid" "TypeLib\\$libid" \
      "Interface\\$iid"; do
    key_exists "$key" && fail "HKCR\\$key is left after unregistration"
  done
  key_exists CLSID || fail "HKCR\\CLSID itself was removed"
else
  echo "usage: registry_keys.sh <wine_run.sh> <prefix> <32|64> registered|unregistered" >&2
  exit 2
fi
[ "$failures" -eq 0 ] && echo "registry_keys: all $state entries as expected"
[ "$failures" -eq 0 ]
