"""snagwell as users get it: its two crates packaged from the tree being measured.

A crate that depends on snagwell by `path` builds it as a local package, with incremental
compilation and the profile of the user's own code; users get it from a registry, built like
any other dependency. `package` runs `cargo package` on snagwell-derive and then on snagwell
(whose lock file needs the derive's package to resolve), unpacks each `.crate` into a directory
with the `.cargo-checksum.json` a directory source needs, and returns that directory, to be
merged with the other registries into the source a workload builds from. It is made afresh on
every run, so the figures measure the tree as it is, committed or not.
"""

import hashlib
import json
import os
import shutil
import subprocess
import tarfile

import peer_crates

# In dependency order: each package resolves its dependencies from the crates unpacked before it.
CRATES = ["snagwell-derive", "snagwell"]


class PackageFailed(Exception):
    pass


def _unpack(crate_file, into):
    """Unpacks `crate_file` into its own directory below `into` and writes the checksum file
    that a directory source reads: no per-file sums, the package's sum for lock files."""
    with open(crate_file, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    top = os.path.basename(crate_file)[:-len(".crate")]
    with tarfile.open(crate_file, "r:gz") as tar:
        outside = [m.name for m in tar.getmembers()
                   if m.name != top and not m.name.startswith(top + "/")]
        if outside:
            raise PackageFailed(f"{crate_file} holds {outside[0]}, outside {top}/")
        tar.extractall(into, filter="data")
    with open(os.path.join(into, top, ".cargo-checksum.json"), "w") as f:
        json.dump({"files": {}, "package": digest}, f)


def package(root, work, log=print):
    """Packages the crates of the tree at `root` into work/snagwell-packages. Returns that
    directory and the version of the `snagwell` crate."""
    target = os.path.join(work, "target-package")
    unpacked = os.path.join(work, "snagwell-packages")
    # What `cargo package` resolves against: the crates unpacked so far, then the system's.
    source = os.path.join(work, "snagwell-package-source")
    shutil.rmtree(unpacked, ignore_errors=True)
    os.makedirs(unpacked)
    env = dict(os.environ)
    for var in ("CARGO_TARGET_DIR", "RUSTFLAGS", "RUSTC_WRAPPER"):
        env.pop(var, None)
    version = None
    for name in CRATES:
        peer_crates.merge([unpacked, peer_crates.SYSTEM_REGISTRY], source)
        out = os.path.join(target, "package")
        shutil.rmtree(out, ignore_errors=True)
        log(f"packaging {name} from {root}")
        p = subprocess.run(["cargo", "package", "-q", "--offline", "--no-verify", "--allow-dirty",
                            "-p", name, "--target-dir", target,
                            "--config", f'source.debian.directory="{source}"'],
                           cwd=root, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
        if p.returncode != 0:
            raise PackageFailed(f"`cargo package -p {name}` failed:\n{p.stderr[-3000:]}")
        made = [f for f in os.listdir(out) if f.endswith(".crate")
                and f.startswith(name + "-") and f[len(name) + 1:][:1].isdigit()]
        if len(made) != 1:
            raise PackageFailed(f"`cargo package -p {name}` left {made or 'no .crate file'} "
                                f"in {out}")
        _unpack(os.path.join(out, made[0]), unpacked)
        version = made[0][len(name) + 1:-len(".crate")]
    return unpacked, version
