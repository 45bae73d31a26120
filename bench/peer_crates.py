"""The peer derives' crates, fetched from Debian's archive into the benchmarks' own directory.

derive_more 0.99 and snafu 0.7 are not among the crates the project installs. Their packages,
and whatever those depend on that the machine lacks, are downloaded with `apt-get download`
and unpacked with `dpkg-deb -x` under bench/work; nothing is installed. A directory of symbolic
links to every crate of the system's registry and every unpacked crate then serves cargo as one
directory source. Debian ships each crate with its `.cargo-checksum.json`, which such a source
needs.
"""

import glob
import os
import re
import shutil
import subprocess

PACKAGES = ["librust-derive-more-dev", "librust-snafu-dev", "librust-snafu-derive-dev"]
SYSTEM_REGISTRY = "/usr/share/cargo/registry"
# Where a librust-*-dev package puts its crate, below the root it is unpacked into.
PACKAGE_REGISTRY = os.path.join("usr", "share", "cargo", "registry")

INST = re.compile(r"^Inst (\S+) \((\S+)", re.M)


class FetchFailed(Exception):
    pass


def _run(cmd, cwd=None):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        raise FetchFailed(f"`{' '.join(cmd)}` failed:\n{p.stderr[-3000:]}{p.stdout[-1000:]}")
    return p.stdout


def missing_packages(packages=PACKAGES):
    """(package, version) for each package an install of `packages` would bring onto the
    machine, from a simulated install: the packages themselves and their missing dependencies."""
    out = _run(["apt-get", "install", "-s", "--no-install-recommends", *packages])
    return INST.findall(out)


def _deb_identity(path):
    fields = _run(["dpkg-deb", "-f", path, "Package", "Version"])
    got = dict(line.split(": ", 1) for line in fields.splitlines() if ": " in line)
    return got.get("Package"), got.get("Version")


def fetch(work, packages=PACKAGES, log=print):
    """Downloads the missing packages into work/peer-debs (once: a package whose file is there
    is not fetched again) and unpacks them into work/peer-root. Returns the unpacked registry."""
    debs = os.path.join(work, "peer-debs")
    root = os.path.join(work, "peer-root")
    os.makedirs(debs, exist_ok=True)
    wanted = missing_packages(packages)
    have = {_deb_identity(p): p for p in glob.glob(os.path.join(debs, "*.deb"))}
    fetch_now = [f"{name}={version}" for name, version in wanted if (name, version) not in have]
    if fetch_now:
        log(f"peers: apt-get download {len(fetch_now)} packages into {debs}")
        _run(["apt-get", "download", *fetch_now], cwd=debs)
        have = {_deb_identity(p): p for p in glob.glob(os.path.join(debs, "*.deb"))}
    for name, version in wanted:
        deb = have.get((name, version))
        if deb is None:
            raise FetchFailed(f"apt-get download left no package file for {name} {version}")
        _run(["dpkg-deb", "-x", deb, root])
    return os.path.join(root, PACKAGE_REGISTRY)


def merge(registries, merged):
    """Makes `merged` a directory of links to every crate of `registries`; the first registry
    that holds a crate wins. Returns the number of crates linked."""
    if os.path.isdir(merged):
        shutil.rmtree(merged)
    os.makedirs(merged)
    linked = set()
    for registry in registries:
        if not os.path.isdir(registry):
            continue
        for entry in sorted(os.listdir(registry)):
            source = os.path.join(registry, entry)
            if entry in linked or not os.path.isdir(source):
                continue
            if not os.path.isfile(os.path.join(source, ".cargo-checksum.json")):
                raise FetchFailed(f"{source} has no .cargo-checksum.json; a directory source "
                                  "needs one in every crate")
            os.symlink(os.path.realpath(source), os.path.join(merged, entry))
            linked.add(entry)
    return len(linked)


def prepare(work, log=print, first=()):
    """Fetches and merges; returns the merged directory source. The registries `first` names
    come before the system's: a crate of theirs wins over one of the same name and version
    there."""
    unpacked = fetch(work, log=log)
    merged = os.path.join(work, "peer-registry")
    count = merge([*first, SYSTEM_REGISTRY, unpacked], merged)
    for crate in ("derive_more-0.99", "snafu-0.7", "snafu-derive-0.7"):
        if not glob.glob(os.path.join(merged, crate + ".*")):
            raise FetchFailed(f"no {crate}.* crate in {merged} after fetching {PACKAGES}")
    log(f"peers: {count} crates in {merged}")
    return merged
