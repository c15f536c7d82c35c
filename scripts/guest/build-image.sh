#!/usr/bin/env bash
# The test guest's recipe: builds the image into the folder $1 (root.img, vmlinuz, initrd.img).
# Called by image.sh, which keeps one image per version of this recipe.
#
# The guest: Debian 12 (amd64 with i386 multiarch, minbase, no recommends), the packages of
# packages.txt, a stock kernel booted straight from its kernel and initrd, init as its first
# process, and a 32-bit Wine prefix made at build time in /root/.wine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$1"; mirror="$2"; debs="$3"
mapfile -t packages < <(grep -v '^#' "$here/packages.txt" | grep .)
root="$out/rootfs"
log="$out/build.log"
say() { echo "guest image: $*" >&2; }
unmount_all() {
  for m in var/cache/apt/archives dev/pts dev proc sys; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  return 0
}
trap 'unmount_all' EXIT
fail() { say "$1 failed; the end of $log:"; tail -25 "$log" >&2; exit 1; }
start=$(date +%s)
mkdir -p "$debs/debootstrap" "$debs/apt"

say "building a Debian 12 guest from $mirror (a few minutes; once per machine and recipe)"
debootstrap --variant=minbase --arch=amd64 --cache-dir="$debs/debootstrap" \
  bookworm "$root" "$mirror" >> "$log" 2>&1 || fail "debootstrap"

# Small and quick: no documentation or translations, no recommends, no fsync in dpkg.
cat > "$root/etc/dpkg/dpkg.cfg.d/01-guest" <<'CFG'
force-unsafe-io
path-exclude /usr/share/doc/*
path-include /usr/share/doc/*/copyright
path-exclude /usr/share/man/*
path-exclude /usr/share/info/*
path-exclude /usr/share/locale/*
path-include /usr/share/locale/locale.alias
CFG
printf 'APT::Install-Recommends "0";\nAPT::Install-Suggests "0";\n' > "$root/etc/apt/apt.conf.d/01-guest"
# An initramfs with just what mounts the root disk and the shares; no boot loader.
mkdir -p "$root/etc/initramfs-tools/conf.d"
printf 'MODULES=list\nBUSYBOX=n\nCOMPRESS=zstd\n' > "$root/etc/initramfs-tools/conf.d/guest.conf"
printf 'virtio_pci\nvirtio_blk\next4\n9pnet_virtio\n9p\noverlay\n' > "$root/etc/initramfs-tools/modules"
printf 'do_symlinks = no\ndo_bootloader = no\n' > "$root/etc/kernel-img.conf"

mount --bind /proc "$root/proc"; mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"; mount --bind /dev/pts "$root/dev/pts"
mount --bind "$debs/apt" "$root/var/cache/apt/archives"
say "installing ${packages[*]}"
chroot "$root" /bin/bash -ec "
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq ${packages[*]}
" >> "$log" 2>&1 || fail "installing the packages"
unmount_all

install -m 755 "$here/init" "$root/usr/local/sbin/vantor-init"
echo vantor-guest > "$root/etc/hostname"
rm -rf "$root/var/lib/apt/lists/"* "$root/var/cache/apt/"*.bin "$root/var/log/"*.log
cp "$(ls "$root"/boot/vmlinuz-* | tail -1)" "$out/vmlinuz"
cp "$(ls "$root"/boot/initrd.img-* | tail -1)" "$out/initrd.img"

used_mb=$(du -sm "$root" | cut -f1)
# Room for the Wine prefix and what the tests write on the guest's own disk.
mkfs.ext4 -q -F -L guest -E lazy_itable_init=1 -d "$root" "$out/root.img" "$((used_mb + 1536))M" \
  >> "$log" 2>&1 || fail "mkfs.ext4"
rm -rf "$root"
say "root file system ready ($used_mb MB) after $(($(date +%s) - start)) s; creating the Wine prefix in the guest"

# Made once here: creating a prefix takes minutes under emulation.
"$here/run.sh" --image "$out" --persist --timeout 1800 -- \
  'export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
   wineboot -i && wineserver -w && test -f /root/.wine/system.reg' >> "$log" 2>&1 ||
  fail "creating the Wine prefix"
say "built in $(($(date +%s) - start)) s: $(du -sh "$out" | cut -f1) on disk"
