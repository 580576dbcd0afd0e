"""Installing the build as a user would (cmake --install) and removing it again (the build's
uninstall target), for the tests that check the installed tree, and the tests' way of failing a
check. The build folder's own install records (a user's install of this build) are put back as
they were afterwards."""
import contextlib
import hashlib
import os
import shutil
import subprocess
import tempfile

# The checks that failed, each said as it fails; a test ends with them.
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


# What an install leaves in the build folder: CMake's manifest and our record of the folders made.
RECORDS = ("install_manifest.txt", "install_folders.txt")


def snapshot(root):
    """Every entry under root: its kind, mode, link target and content digest."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if os.path.islink(path):
                what = ("link", os.readlink(path))
            elif os.path.isdir(path):
                what = ("folder", oct(st.st_mode))
            else:
                with open(path, "rb") as f:
                    what = ("file", oct(st.st_mode), hashlib.sha256(f.read()).hexdigest())
            entries[os.path.relpath(path, root)] = what
    return entries


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def _environment():
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    return env


@contextlib.contextmanager
def installed(cmake, build, prefix):
    """Installs into prefix and yields the installed files; uninstalls on the way out, also when
    the body fails. Raises SystemExit when either step fails."""
    with tempfile.TemporaryDirectory(prefix="yarrowfen-install-records-") as keep:
        saved = []
        for name in RECORDS:
            path = os.path.join(build, name)
            if os.path.exists(path):
                shutil.copy2(path, os.path.join(keep, name))
                saved.append(name)
                os.remove(path)
        try:
            result = run([cmake, "--install", build, "--prefix", prefix], env=_environment())
            if result.returncode != 0:
                raise SystemExit("cmake --install failed:\n" + result.stdout + result.stderr)
            with open(os.path.join(build, RECORDS[0])) as f:
                files = [line.rstrip("\n") for line in f if line.strip()]
            try:
                yield files
            finally:
                result = run([cmake, "--build", build, "--target", "uninstall"], env=_environment())
                if result.returncode != 0:
                    raise SystemExit("the uninstall target failed:\n" + result.stdout + result.stderr)
        finally:
            for name in RECORDS:
                path = os.path.join(build, name)
                if name in saved:
                    shutil.copy2(os.path.join(keep, name), path)
                elif os.path.exists(path):
                    os.remove(path)
