#!/bin/sh
# Exit status 0 when this machine runs 32-bit x86 programs natively, 1 when it does not (the
# kernel's IA-32 emulation is off: every i386 program fails with "Exec format error").
# The probe is a 126-byte i386 program: it asks uname() through int 0x80 and exits 0 when the
# machine field starts with "x" (x86_64: a real 32-bit process under a 64-bit kernel), 1
# otherwise (a user-mode emulator reports "i686", and Wine cannot run under one).
probe="$(mktemp /tmp/vantor-ia32.XXXXXX)"
trap 'rm -f "$probe"' EXIT
{
  # ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054, one program header.
  printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
  printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000'
  printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000'
  # PT_LOAD of the whole file at 0x08048000, read + execute.
  printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
  printf '\176\000\000\000\176\000\000\000\005\000\000\000\000\020\000\000'
  # sub esp,400; mov ebx,esp; mov eax,122 (uname); int 0x80; xor ebx,ebx;
  # cmp byte [esp+260],'x'; je +2; mov bl,1; mov eax,1 (exit); int 0x80
  printf '\201\354\220\001\000\000\211\343\270\172\000\000\000\315\200\061\333'
  printf '\200\274\044\004\001\000\000\170\164\002\263\001\270\001\000\000\000\315\200'
  printf '\000\000\000\000\000\000'
} > "$probe"
chmod +x "$probe"
"$probe" 2>/dev/null || exit 1
